// disctool ini: configuration files (Tessor.ini and the files it includes).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/stream.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/arguments.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/input_file.h"

using nlohmann::ordered_json;

namespace disctool {

namespace {

// Implements "disctool ini" with two subcommands. Dump reads a file's bytes, parses them with
// core::IniFile over an in-memory stream, and prints the group tree as JSON: entries with their
// attributes, macros, then child groups recursively. Compile passes the text to core::CompileIni
// and writes the result through a temporary file. Both read their input through ReadAll, which
// reports its own failure.
const char kIniUsage[] =
    "usage: disctool ini dump FILE\n"
    "       disctool ini compile IN.ini OUT\n"
    "\n"
    "  dump     print the parsed file (text or compiled form) as JSON: its entries with\n"
    "           their attributes, its macros and its groups, in file order\n"
    "  compile  write the compiled (enciphered) form of a text file, which the runtime\n"
    "           reads like the text; \"~\" escapes cannot be carried in it\n"
    "\n"
    "Files included with \"Group NAME from FILE\" are opened relative to the current folder.\n";

// Each byte is taken as a Latin-1 character and turned into UTF-8, since nlohmann::json refuses to
// dump text that is not valid UTF-8.
std::string Latin1(const std::string& bytes) { return BytesToLatin1Utf8(bytes); }

// ordered_json keeps insertion order, so entries, macros and groups appear in the order the group
// yields them. The root call passes false because the file itself has no group name.
ordered_json GroupJson(const core::IniGroup& g, bool withName) {
    ordered_json j;
    if (withName) j["name"] = Latin1(g.Name());
    ordered_json entries = ordered_json::array();
    for (const auto& e : g.Entries()) {
        ordered_json attributes = ordered_json::array();
        for (const auto& [k, v] : e->Attributes()) attributes.push_back({Latin1(k), Latin1(v)});
        entries.push_back({{"name", Latin1(e->Name())}, {"value", Latin1(e->Value())}, {"attributes", attributes}});
    }
    j["entries"] = std::move(entries);
    ordered_json macros = ordered_json::array();
    for (const auto& [k, v] : g.Macros()) macros.push_back({Latin1(k), Latin1(v)});
    j["macros"] = std::move(macros);
    ordered_json groups = ordered_json::array();
    for (const auto& c : g.Children()) groups.push_back(GroupJson(*c, true));
    j["groups"] = std::move(groups);
    return j;
}

// False after saying why.
bool ReadAll(const char* path, std::string* bytes) {
    // A missing file is left to the open below, whose message then carries the system's reason;
    // folders and other non-files are refused here.
    if (std::string why = NotAFile(path); !why.empty() && why != kNoSuchFile) return Fail("%s: %s", path, why.c_str()), false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("%s: cannot be opened: %s", path, std::strerror(errno)), false;
    // Binary mode hands the bytes to the parser unchanged.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Dump(const char* path) {
    std::string bytes;
    if (!ReadAll(path, &bytes)) return 1;
    core::ResourceStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    core::IniFile ini;
    ini.Parse(path, &stream);
    // dump(1, '\t') indents each level by one tab character.
    std::string text = GroupJson(ini, false).dump(1, '\t') + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Compile(const char* in, const char* out) {
    std::string text;
    if (!ReadAll(in, &text)) return 1;
    std::vector<uint8_t> compiled;
    std::string error;
    if (!core::CompileIni(text, &compiled, &error)) return Fail("%s: %s", in, error.c_str());
    // Writing to OUT.tmp and then renaming means OUT is replaced only by a complete file; on any
    // failure the temporary is removed.
    std::string temp = std::string(out) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return Fail("%s: cannot be written: %s", out, std::strerror(errno));
    bool ok = std::fwrite(compiled.data(), 1, compiled.size(), f) == compiled.size();
    // fclose is checked too, since buffered data can fail to reach the file only when it is
    // flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), out) != 0) {
        std::remove(temp.c_str());
        return Fail("%s: cannot be written", out);
    }
    return 0;
}

}  // namespace

int RunIni(int argc, char** argv) {
    // argv[0] here is "ini", so "ini dump FILE" has argc 3 and "ini compile IN OUT" argc 4.
    // Anything else prints the usage to stderr and returns 2.
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kIniUsage, stdout), 0;
    if (argc == 3 && !std::strcmp(argv[1], "dump")) return Dump(argv[2]);
    if (argc == 4 && !std::strcmp(argv[1], "compile")) return Compile(argv[2], argv[3]);
    std::fputs(kIniUsage, stderr);
    return 2;
}

}  // namespace disctool
