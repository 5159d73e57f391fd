// Compiling a project source (YAML) into the project tree and the package entries.
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <set>
#include <tuple>
#include <cctype>

#include "core/text.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/builtin_texts.h"
#include "tools/disctool/code_page.h"
#include "tools/disctool/input_file.h"
#include "tools/disctool/png_io.h"
#include "tools/disctool/program_resources.h"
#include "tools/disctool/project.h"
#include "tools/disctool/project_register.h"
#include "installer/operation_list.h"

namespace fs = std::filesystem;
using core::DataGroup;
using core::DataValue;

namespace disctool {

std::string ProjectSourcePath(const std::string& project) {
    std::error_code ec;
    if (fs::is_directory(project, ec)) {
        for (const char* name : {"project.yaml", "project.yml"})
            if (fs::exists(fs::path(project) / name, ec)) return (fs::path(project) / name).string();
        return (fs::path(project) / "project.yaml").string();
    }
    return project;
}

namespace {

const int32_t kMaxSide = 8192;
// Far more than any menu needs; long texts belong in files ({File: ...}).
const uintmax_t kMaxSourceBytes = 16u << 20;

struct Where {
    int line = 0, column = 0;  // 1-based; 0 when unknown
};

Where At(const YAML::Node& node) {
    if (!node.IsDefined()) return {};
    YAML::Mark m = node.Mark();
    return {m.line + 1, m.column + 1};
}

// Empty when the chunks of a RIFF/WAVE file hold together and carry the
// format and the samples that the system's sound player needs; else why not.
std::string DamagedWave(const std::vector<uint8_t>& b) {
    auto u32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    bool format = false, samples = false;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const std::string id(reinterpret_cast<const char*>(&b[pos]), 4);
        const uint32_t size = u32(pos + 4);
        if (size > b.size() - pos - 8) return "its '" + id + "' chunk runs past the end of the file";
        if (id == "fmt ") {
            if (size < 16 || u16(pos + 10) == 0 || u32(pos + 12) == 0 || u16(pos + 20) == 0)
                return "its format chunk is too short or names no channels, rate or block size";
            format = true;
        } else if (id == "data") {
            if (!format) return "its samples come before their format";
            samples = true;
        }
        pos += 8 + size + (size & 1);
    }
    if (!format) return "it has no format chunk";
    if (!samples) return "it has no samples (no data chunk)";
    return "";
}

class Compiler {
public:
    Compiler(const std::string& source, const CompileOptions& options, CompiledProject* out)
        : source_(source), dir_(fs::path(source).parent_path()), options_(options), out_(out) {}

    bool Run(int* warnings);

private:
    // --- reporting --------------------------------------------------------
    void Report(bool error, Where w, const char* format, va_list args) { ReportIn(source_, error, w, format, args); }
    void ReportIn(const std::string& file, bool error, Where w, const char* format, va_list args) {
        if (!error && !options_.warnings) return;
        std::fprintf(stderr, "%s:%d:%d: %s", file.c_str(), w.line, w.column, error ? "" : "warning: ");
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
        (error ? errors_ : warnings_)++;
    }
    void Error(const YAML::Node& n, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list a;
        va_start(a, format);
        Report(true, At(n), format, a);
        va_end(a);
    }
    void ErrorAt(Where w, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list a;
        va_start(a, format);
        Report(true, w, format, a);
        va_end(a);
    }
    void ErrorIn(const std::string& file, Where w, const char* format, ...) __attribute__((format(printf, 4, 5))) {
        va_list a;
        va_start(a, format);
        ReportIn(file, true, w, format, a);
        va_end(a);
    }
    void WarnIn(const std::string& file, Where w, const char* format, ...) __attribute__((format(printf, 4, 5))) {
        va_list a;
        va_start(a, format);
        ReportIn(file, false, w, format, a);
        va_end(a);
    }
    void Warn(const YAML::Node& n, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list a;
        va_start(a, format);
        Report(false, At(n), format, a);
        va_end(a);
    }
    void WarnAt(Where w, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list a;
        va_start(a, format);
        Report(false, w, format, a);
        va_end(a);
    }

    // --- reading values ---------------------------------------------------
    // The entries of a mapping checked against the allowed keys.
    struct Map {
        YAML::Node node;
        std::map<std::string, std::pair<YAML::Node, YAML::Node>> entries;  // key -> (key node, value)
        YAML::Node operator[](const std::string& key) const {
            auto it = entries.find(key);
            return it == entries.end() ? YAML::Node(YAML::NodeType::Undefined) : it->second.second;
        }
        bool Has(const std::string& key) const { return entries.count(key) != 0; }
        std::set<std::string> misspelled;  // allowed keys given in other letter case (already reported)
    };

    Map ReadMap(const YAML::Node& node, const char* what, const std::vector<std::string>& allowed) {
        Map m;
        m.node = node;
        if (!node.IsDefined() || node.IsNull()) return m;
        if (!node.IsMap()) {
            Error(node, "%s must be a mapping of keys to values", what);
            return m;
        }
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (!it->first.IsScalar()) {
                Error(it->first, "keys of %s must be plain words", what);
                continue;
            }
            const std::string key = it->first.Scalar();
            if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                std::string hint;
                for (const std::string& a : allowed)
                    if (core::EqualsNoCase(a, key)) {
                        hint = " (keys are case-sensitive: did you mean '" + a + "'?)";
                        m.misspelled.insert(a);
                    }
                Error(it->first, "unknown key '%s' in %s%s", key.c_str(), what, hint.c_str());
                continue;
            }
            if (m.entries.count(key)) continue;  // DuplicateKeys has said so
            m.entries[key] = {it->first, it->second};
        }
        return m;
    }

    bool Scalar(const YAML::Node& n, const char* key, std::string* out) {
        if (!n.IsScalar()) {
            Error(n, "'%s' must be a single value", key);
            return false;
        }
        *out = n.Scalar();
        return true;
    }

    // A text of the source in the code page it is stored in: the language's
    // own while a language's texts are read, 1252 for the rest of the project.
    // file names the text file the text comes from ({File: ...}), null for
    // a text of the source itself.
    bool Ansi(const YAML::Node& n, const std::string& utf8, const char* key, std::string* out,
              const std::string* file = nullptr) {
        Unconvertible bad;
        if (Utf8ToCodePage(utf8, codePage_, out, &bad)) {
            LineBreakBytes(n, utf8, key, file);
            return true;
        }
        const Where w = file ? CharacterPlace(utf8, bad.offset) : CharacterAt(n, utf8, bad);
        const std::string& in = file ? *file : source_;
        const std::string what = DescribeCharacter(bad);
        if (bad.notUtf8)
            ErrorIn(in, w, "'%s': %s (save the file as UTF-8)", key, what.c_str());
        else if (!language_.empty())
            ErrorIn(in, w, "'%s': %s is not in code page %d (%s) that the texts of language '%s' are stored in%s", key,
                    what.c_str(), codePage_, CodePageTitle(codePage_), language_.c_str(),
                    languageNamesCodePage_ ? "" : " (give the language its ID, a Windows LANGID, or its CodePage)");
        else
            ErrorIn(in, w, "'%s': %s is not in code page %d (%s) that the project's own texts are stored in: give the "
                           "text to each language (Texts) and write its [KEY] here", key, what.c_str(), codePage_,
                    CodePageTitle(codePage_));
        return false;
    }

    // The place of a character of a node's value in the source: its bytes
    // looked for after the node's start, as often as the value holds it
    // before. Written as an escape ("\u20AC") it is not found there, and the
    // node's own place stands.
    Where CharacterAt(const YAML::Node& n, const std::string& value, const Unconvertible& c) {
        const Where node = At(n);
        if (!n.IsDefined() || n.Mark().pos < 0 || c.utf8.empty()) return node;
        size_t skip = 0;
        for (size_t at = value.find(c.utf8); at < c.offset; at = value.find(c.utf8, at + 1)) ++skip;
        const size_t limit = size_t(n.Mark().pos) + 10 * value.size() + 16;
        for (size_t at = text_.find(c.utf8, size_t(n.Mark().pos)); at != std::string::npos && at < limit;
             at = text_.find(c.utf8, at + 1))
            if (skip-- == 0) return CharacterPlace(text_, at);
        return node;
    }
    // Line and column of text[pos], the column counted in characters as an editor shows it.
    static Where CharacterPlace(const std::string& text, size_t pos) {
        Where w{1, 1};
        for (size_t i = 0; i < pos && i < text.size(); ++i) {
            if (text[i] == '\n') w.line++, w.column = 1;
            else if ((uint8_t(text[i]) & 0xC0) != 0x80) w.column++;
        }
        return w;
    }

    // In the double-byte code pages some characters end in the byte of "|",
    // which the runtime's text pass turns into a line break.
    void LineBreakBytes(const YAML::Node& n, const std::string& utf8, const char* key, const std::string* file) {
        if (codePage_ != 932 && codePage_ != 936 && codePage_ != 949 && codePage_ != 950) return;
        for (size_t at = 0; at < utf8.size();) {
            size_t length = 1;
            while (at + length < utf8.size() && (uint8_t(utf8[at + length]) & 0xC0) == 0x80) ++length;
            std::string one;
            if (length > 1 && Utf8ToCodePage(utf8.substr(at, length), codePage_, &one) && one.size() == 2 &&
                one[1] == '|') {
                Unconvertible c;
                c.offset = at;
                c.character = DecodeCharacter(utf8, at, &length);
                c.utf8 = utf8.substr(at, length);
                const Where w = file ? CharacterPlace(utf8, at) : CharacterAt(n, utf8, c);
                WarnIn(file ? *file : source_, w, "'%s': %s is stored as %02X 7C in code page %d, and the runtime "
                       "shows a 7C (\"|\") as a line break", key, DescribeCharacter(c).c_str(),
                       unsigned(uint8_t(one[0])), codePage_);
                return;
            }
            at += length;
        }
    }

    bool Text(const YAML::Node& n, const char* key, std::string* out) {
        bool ok;
        if (n.IsMap()) {
            ok = TextFile(n, key, out);
        } else {
            std::string s;
            ok = Scalar(n, key, &s) && Ansi(n, s, key, out);
        }
        if (ok && out->find('[') != std::string::npos) usedTexts_.push_back({*out, At(n)});
        return ok;
    }

    // {File: path}: a UTF-8 text file, lines ended by CR LF as Windows shows them.
    bool TextFile(const YAML::Node& n, const char* key, std::string* out) {
        Map m = ReadMap(n, key, {"File"});
        std::string path;
        std::vector<uint8_t> bytes;
        if (!m.Has("File")) return Error(n, "'%s' as a mapping names a text file: {File: name.txt}", key), false;
        if (!Scalar(m["File"], "File", &path) || !ReadProjectFile(m["File"], path, &bytes)) return false;
        std::string text, crlf, utf8(bytes.begin(), bytes.end());
        const std::string file = Resolve(path).string();
        if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);  // the byte-order mark editors write
        if (!Ansi(m["File"], utf8, key, &text, &file)) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') continue;
            if (text[i] == '\n') crlf += '\r';
            crlf += text[i];
        }
        *out = crlf;
        return true;
    }

    bool Bool(const YAML::Node& n, const char* key, bool* out) {
        try {
            if (n.IsScalar()) {
                *out = n.as<bool>();
                return true;
            }
        } catch (const YAML::Exception&) {
        }
        Error(n, "'%s' must be true or false", key);
        return false;
    }

    bool Int(const YAML::Node& n, const char* key, int64_t min, int64_t max, int64_t* out) {
        try {
            if (n.IsScalar()) {
                *out = n.as<int64_t>();
                if (*out >= min && *out <= max) return true;
                Error(n, "'%s' must lie between %lld and %lld", key, (long long)min, (long long)max);
                return false;
            }
        } catch (const YAML::Exception&) {
        }
        Error(n, "'%s' must be a whole number", key);
        return false;
    }

    fs::path Resolve(const std::string& path) const { return dir_ / path; }

    bool ReadProjectFile(const YAML::Node& n, const std::string& path, std::vector<uint8_t>* bytes) {
        fs::path p = Resolve(path);
        if (std::string why = NotAFile(p.string()); !why.empty()) {
            Error(n, "%s: %s", path.c_str(), why.c_str());
            return false;
        }
        std::ifstream in(p, std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return Error(n, "%s: cannot be read", path.c_str()), false;
        return true;
    }

    bool Sound(const YAML::Node& n, const char* key, DataValue* out) {
        std::string path;
        std::vector<uint8_t> bytes;
        if (!Scalar(n, key, &path) || !ReadProjectFile(n, path, &bytes)) return false;
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
            Error(n, "%s: not a WAVE file (no RIFF/WAVE header)", path.c_str());
            return false;
        }
        if (std::string why = DamagedWave(bytes); !why.empty()) {
            Error(n, "%s: a damaged WAVE file: %s", path.c_str(), why.c_str());
            return false;
        }
        out->SetBinary(core::BinaryBuffer(bytes.data(), uint32_t(bytes.size())));
        return true;
    }

    bool Picture(const YAML::Node& n, const char* key, disctool::Picture* out) {
        std::string path, why;
        if (!Scalar(n, key, &path)) return false;
        if (std::string why = NotAFile(Resolve(path).string()); !why.empty())
            return Error(n, "%s: %s", path.c_str(), why.c_str()), false;
        if (!ReadPng(Resolve(path).string(), out, &why))
            return Error(n, "%s: not a readable PNG picture: %s", path.c_str(), why.c_str()), false;
        return true;
    }

    // Lists, or mappings numbered 1 to N without gaps; entries in order.
    std::vector<YAML::Node> Numbered(const YAML::Node& n, const char* what) {
        std::vector<YAML::Node> out;
        if (!n.IsDefined() || n.IsNull()) return out;
        if (n.IsSequence()) {
            for (const YAML::Node& e : n) out.push_back(e);
            return out;
        }
        if (!n.IsMap()) {
            Error(n, "%s must be a list (or a mapping numbered 1, 2, ...)", what);
            return out;
        }
        std::map<int64_t, YAML::Node> byNumber;
        std::map<int64_t, std::string> keys;
        for (auto it = n.begin(); it != n.end(); ++it) {
            int64_t k;
            try {
                k = it->first.as<int64_t>();
            } catch (const YAML::Exception&) {
                Error(it->first, "%s are numbered 1, 2, ...: '%s' is not a number", what, it->first.Scalar().c_str());
                continue;
            }
            const bool inserted = byNumber.emplace(k, it->second).second;
            // The same key twice is a duplicate key, which DuplicateKeys reports.
            if (!inserted && keys[k] != it->first.Scalar())
                Error(it->first, "%s: number %lld is given twice", what, (long long)k);
            keys[k] = it->first.Scalar();
        }
        int64_t expect = 1;
        for (const auto& [k, node] : byNumber) {
            if (k != expect) {
                Error(n, "%s must be numbered 1 to %zu without gaps: %lld is missing", what, byNumber.size(),
                      (long long)expect);
                return {};
            }
            out.push_back(node);
            ++expect;
        }
        return out;
    }

    // --- the parts ----------------------------------------------------------
    bool Parse(YAML::Node* doc);
    void SyntaxError(const YAML::ParserException& e);
    void DuplicateKeys(const YAML::Node& n, int depth, size_t* budget);
    void CheckTextKeys();
    void CheckFileReferences();
    void Settings(const Map& root);
    void Controllers(const YAML::Node& n);
    bool TypedRecord(const YAML::Node& n, schema::TypeTable table, const char* what, DataGroup* out);
    void Languages(const YAML::Node& n);
    int LanguageCodePage(const std::string& name, const YAML::Node& language, bool report);
    bool LanguageName(const YAML::Node& n, const char* key, std::string* out);
    void Installer(const YAML::Node& n);
    void Disc(const YAML::Node& n);
    void FilesTree(const YAML::Node& folder, const YAML::Node& discFiles, DataGroup* target);
    bool AddPayloadFolder(const fs::path& dir, const std::string& prefix, DataGroup* node, const YAML::Node& where);
    void RegistryTree(const YAML::Node& n, DataGroup* root);
    void RegistryEntries(const YAML::Node& n, DataGroup* key, int depth);
    void StartMenuTree(const YAML::Node& n, DataGroup* root);
    void Register();
    uint64_t InstalledBytes(const DataGroup& files, bool* installsSetup);
    bool InstallerName(const YAML::Node& where, const std::string& utf8, std::string* ansi);
    bool InstallerText(const YAML::Node& n, const char* key, std::string* ansi);
    DataGroup* Node(DataGroup* parent, const std::string& name, schema::NodeKind item, const YAML::Node& where);
    void AddPackage(const std::string& name, const std::string& file, const YAML::Node& where);

    std::string source_;
    std::string text_;  // the source's bytes, to find the cause of a syntax error
    fs::path dir_;
    CompileOptions options_;
    CompiledProject* out_;
    int errors_ = 0, warnings_ = 0;

    int codePage_ = kWesternCodePage;  // of the texts being read
    std::string language_;              // the language whose texts are being read (UTF-8), "" for the project's
    std::map<std::string, int> languageCodePages_;  // language name (UTF-8) -> the code page its texts are in
    bool languageNamesCodePage_ = false;  // the language being read gives its CodePage or ID
    bool rightAligned_ = false;          // the project's RightAligned, which languages may override
    int32_t width_ = 0, height_ = 0;
    bool sizeKnown_ = false;  // Width and Height are valid: checks against them make sense
    bool useInstaller_ = false, hasInstaller_ = false;
    InstallScope scope_ = InstallScope::PerMachine;
    bool register_ = false;  // Installer: { Register: true }
    YAML::Node registerNode_, publisherNode_;
    std::string defaultLanguage_;
    YAML::Node defaultLanguageNode_;
    struct ControllerRef {
        std::string name, id;
    };
    std::vector<ControllerRef> controllers_;
    std::vector<std::pair<std::string, YAML::Node>> languageChecks_;  // language-is names to check
    std::map<std::string, std::string> packageNames_;                 // lower-case name -> file
    struct UsedText {
        std::string text;  // ANSI
        Where where;
    };
    std::vector<UsedText> usedTexts_;      // texts that hold a "[", for the key check
    std::set<std::string> definedKeys_;    // text keys some language defines
    struct FileReference {
        int action;  // kActionLaunch, kActionOpen or kActionCopy
        std::string directory, file;
        Where where;
    };
    std::vector<FileReference> fileReferences_;
};

DataValue TextValue(const std::string& s) { return DataValue(std::string_view(s)); }
DataValue IntValue(int64_t v) {
    DataValue d;
    d.SetInt32(int32_t(v));
    return d;
}
DataValue BoolValue(bool b) { return DataValue(b); }
DataValue GroupValue(const DataGroup& g) { return DataValue(g); }

// Reads and parses the source; false after saying why.
bool Compiler::Parse(YAML::Node* doc) {
    std::error_code ec;
    if (fs::is_directory(source_, ec)) {
        std::fprintf(stderr, "%s: is a folder, not a project source\n", source_.c_str());
        return false;
    }
    if (!fs::exists(source_, ec)) {
        std::fprintf(stderr, "%s: no project source here (a project is a folder with project.yaml)\n", source_.c_str());
        return false;
    }
    const uintmax_t size = fs::file_size(source_, ec);
    if (!ec && size > kMaxSourceBytes) {
        std::fprintf(stderr, "%s: %.1f MB is more than a project source may hold (%u MB); put long texts in files "
                     "({File: name.txt})\n", source_.c_str(), double(size) / (1 << 20), unsigned(kMaxSourceBytes >> 20));
        return false;
    }
    std::ifstream in(source_, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", source_.c_str());
        return false;
    }
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
        *doc = YAML::Load(text_);
    } catch (const YAML::ParserException& e) {
        SyntaxError(e);
        return false;
    } catch (const YAML::Exception& e) {
        ErrorAt({e.mark.line + 1, e.mark.column + 1}, "not readable as YAML: %s", e.msg.c_str());
        return false;
    }
    return true;
}

bool Compiler::Run(int* warnings) {
    YAML::Node doc;
    if (!Parse(&doc)) return false;
    if (!doc.IsMap()) {
        ErrorAt({1, 1}, "a project source is a mapping of settings (ApplicationName: ..., Width: ..., ...)");
        return false;
    }
    size_t budget = 1000000;  // nodes; aliases can make a small file a huge tree
    DuplicateKeys(doc, 0, &budget);
    std::vector<std::string> allowed = {"Controllers", "Languages", "Installer", "Disc"};
    for (const SettingSpec& s : RootSettings()) allowed.push_back(s.name);
    Map root = ReadMap(doc, "the project", allowed);
    // Names of languages elsewhere in the source are stored as the language stores its own.
    if (root["Languages"].IsMap())
        for (auto it = root["Languages"].begin(); it != root["Languages"].end(); ++it)
            if (it->first.IsScalar())
                languageCodePages_.emplace(it->first.Scalar(), LanguageCodePage(it->first.Scalar(), it->second, false));

    Settings(root);
    Controllers(root["Controllers"]);
    if (!root.Has("Controllers")) Error(doc, "missing required key 'Controllers' (the menu entries)");
    Languages(root["Languages"]);
    if (!root.Has("Languages")) Error(doc, "missing required key 'Languages'");
    if (root.Has("Installer") || useInstaller_) Installer(root["Installer"]);
    Disc(root["Disc"]);
    if (register_) Register();
    CheckTextKeys();
    CheckFileReferences();
    if (warnings) *warnings = warnings_;
    return errors_ == 0;
}

// A mapping that names a key twice loads without complaint, the later value
// silently winning; every mapping of the source is checked, the free-form ones
// (texts, registry keys) too.
void Compiler::DuplicateKeys(const YAML::Node& n, int depth, size_t* budget) {
    if (depth > 256 || *budget == 0) return;
    --*budget;
    if (n.IsMap()) {
        std::map<std::string, int> firstLine;
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (it->first.IsScalar()) {
                auto [at, inserted] = firstLine.emplace(it->first.Scalar(), it->first.Mark().line + 1);
                if (!inserted)
                    Error(it->first, "'%s' is given twice in this mapping (first on line %d); the later one would win",
                          it->first.Scalar().c_str(), at->second);
            }
            DuplicateKeys(it->second, depth + 1, budget);
        }
    } else if (n.IsSequence()) {
        for (const YAML::Node& e : n) DuplicateKeys(e, depth + 1, budget);
    }
}

namespace {

// Where the bracket or quote that a parser error is about was opened: the
// parser only notices at the next token it cannot place, often lines later.
struct OpenMark {
    char c;
    size_t pos;
};

bool ScanOpenings(const std::string& text, size_t end, std::vector<OpenMark>* brackets, OpenMark* quote) {
    end = std::min(end, text.size());
    char prev = '\n';
    for (size_t i = 0; i < end; ++i) {
        char c = text[i];
        const bool tokenStart = prev == '\n' || prev == ' ' || prev == '\t' || std::strchr("{[,:-", prev);
        if (c == '#' && (prev == ' ' || prev == '\t' || prev == '\n')) {
            while (i < end && text[i] != '\n') ++i;
            prev = '\n';
            continue;
        }
        if ((c == '"' || c == '\'') && tokenStart) {
            const size_t start = i++;
            for (; i < end; ++i) {
                if (c == '"' && text[i] == '\\') ++i;
                else if (text[i] == c && c == '\'' && i + 1 < end && text[i + 1] == '\'') ++i;
                else if (text[i] == c) break;
            }
            if (i >= end) {
                *quote = {c, start};
                return true;
            }
            prev = c;
            continue;
        }
        if (c == '{' || c == '[') brackets->push_back({c, i});
        else if ((c == '}' || c == ']') && !brackets->empty()) brackets->pop_back();
        prev = c;
    }
    return false;
}

Where PositionOf(const std::string& text, size_t pos) {
    Where w{1, 1};
    for (size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n') w.line++, w.column = 1;
        else w.column++;
    }
    return w;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

void Compiler::SyntaxError(const YAML::ParserException& e) {
    const Where at{e.mark.line + 1, e.mark.column + 1};
    const std::string& m = e.msg;
    if (dynamic_cast<const YAML::DeepRecursion*>(&e))
        return ErrorAt(at, "the source nests lists and mappings too deeply to be a project");
    std::vector<OpenMark> brackets;
    OpenMark quote{};
    const bool inQuote = ScanOpenings(text_, e.mark.pos >= 0 ? size_t(e.mark.pos) + 1 : text_.size(), &brackets, &quote);
    if (m == YAML::ErrorMsg::EOF_IN_SCALAR || (inQuote && m != YAML::ErrorMsg::INVALID_ESCAPE &&
                                               !StartsWith(m, YAML::ErrorMsg::INVALID_UNICODE))) {
        if (inQuote)
            return ErrorAt(PositionOf(text_, quote.pos), "this text's opening %c is never closed",
                           quote.c == '"' ? '"' : '\'');
        return ErrorAt(at, "a quoted text is never closed");
    }
    if (m == YAML::ErrorMsg::END_OF_MAP_FLOW || m == YAML::ErrorMsg::END_OF_SEQ_FLOW) {
        const char open = m == YAML::ErrorMsg::END_OF_MAP_FLOW ? '{' : '[';
        for (auto it = brackets.rbegin(); it != brackets.rend(); ++it)
            if (it->c == open)
                return ErrorAt(PositionOf(text_, it->pos), "this '%c' is never closed: a '%c' is missing", open,
                               open == '{' ? '}' : ']');
        return ErrorAt(at, "a '%c' is never closed: a '%c' is missing", open, open == '{' ? '}' : ']');
    }
    struct Plain {
        const char* yaml;
        const char* words;
    };
    static const Plain kPlain[] = {
        {YAML::ErrorMsg::END_OF_MAP, "this line is indented differently from the keys above it: the keys of one "
                                     "mapping start in the same column"},
        {YAML::ErrorMsg::END_OF_SEQ, "this line is indented differently from the list above it: the entries of one "
                                     "list start in the same column"},
        {YAML::ErrorMsg::MAP_VALUE, "a second ': ' on one line: put a text that holds ': ' in quotes"},
        {YAML::ErrorMsg::MAP_KEY, "a key is not allowed here (check the indentation)"},
        {YAML::ErrorMsg::BLOCK_ENTRY, "a list entry ('- ') is not allowed here (check the indentation)"},
        {YAML::ErrorMsg::FLOW_END, "this closing bracket closes nothing"},
        {YAML::ErrorMsg::UNKNOWN_TOKEN, "this character cannot start a value: put the text in quotes"},
        {YAML::ErrorMsg::TAB_IN_INDENTATION, "a tab in the indentation: indent with spaces"},
        {YAML::ErrorMsg::CHAR_IN_SCALAR, "this character is not allowed in a text without quotes: put it in quotes"},
        {YAML::ErrorMsg::UNKNOWN_ANCHOR, "this alias (*name) names no anchor (&name) above it"},
        {YAML::ErrorMsg::INVALID_ESCAPE, "unknown escape in a double-quoted text: write \\\\ for a backslash, or use "
                                         "single quotes"},
    };
    for (const Plain& p : kPlain)
        if (StartsWith(m, p.yaml)) return ErrorAt(at, "%s", p.words);
    ErrorAt(at, "not readable as YAML: %s", m.c_str());
}

void Compiler::Settings(const Map& root) {
    DataGroup& tree = out_->tree;
    std::map<std::string, bool> flags;
    for (const SettingSpec& s : RootSettings()) {
        YAML::Node n = root[s.name];
        if (!n.IsDefined()) {
            if (s.required && !root.misspelled.count(s.name)) Error(root.node, "missing required key '%s'", s.name);
            continue;
        }
        switch (s.kind) {
        case SettingSpec::Text:
        case SettingSpec::LongText: {
            std::string text;
            const bool language = !std::strcmp(s.name, "DefaultLanguage");
            if (language ? LanguageName(n, s.name, &text) : Text(n, s.name, &text)) tree.SetValue(s.name, TextValue(text));
            break;
        }
        case SettingSpec::Bool: {
            bool b;
            if (Bool(n, s.name, &b)) flags[s.name] = b;
            break;
        }
        case SettingSpec::Int: {
            int64_t v;
            if (Int(n, s.name, 1, kMaxSide, &v)) {
                tree.SetValue(s.name, IntValue(v));
                (std::strcmp(s.name, "Width") ? height_ : width_) = int32_t(v);
            }
            break;
        }
        case SettingSpec::Sound: {
            DataValue v;
            if (Sound(n, s.name, &v)) tree.SetValue(s.name, v);
            break;
        }
        }
    }
    // Defaults: what most discs want, written out so the runtime never guesses.
    auto flag = [&](const char* key, bool fallback) {
        bool v = flags.count(key) ? flags[key] : fallback;
        tree.SetValue(key, BoolValue(v));
        return v;
    };
    flag("RuntimeCaption", true);
    flag("RuntimeBorder", true);
    flag("RuntimeShowLangDlgAtAll", true);
    flag("RuntimeShowLangDlg", false);
    hasInstaller_ = root.Has("Installer");
    useInstaller_ = flag("UseInstaller", hasInstaller_);
    flag("UseInstallerStartMenu", useInstaller_);
    rightAligned_ = flag("RightAligned", false);
    flag("TestMode", false);
    bool play = flag("PlayIntroSound", root.Has("IntroSound"));
    flag("LoopIntroSound", false);
    flag("ShowLicense", root.Has("License"));
    flag("ShowRegistration", false);
    sizeKnown_ = width_ > 0 && height_ > 0;
    if (play && !root.Has("IntroSound")) Error(root["PlayIntroSound"], "PlayIntroSound is on but no IntroSound is given");
    if (!root.Has("AltApplicationName")) tree.SetValue("AltApplicationName", TextValue(""));
    if (!root.Has("WizardVer")) tree.SetValue("WizardVer", TextValue("1.0"));
    if (!root.Has("License")) tree.SetValue("License", TextValue(""));
    if (const DataValue* v = tree.FindValue("DefaultLanguage")) defaultLanguage_ = v->Text();
    defaultLanguageNode_ = root["DefaultLanguage"];
    if (const DataValue* v = tree.FindValue("ApplicationName")) {
        out_->label = v->Text();
    }
    if (const DataValue* v = tree.FindValue("ExecutionLevel")) {
        const char* const* l = kExecutionLevels;
        if (std::strcmp(v->Text(), l[0]) && std::strcmp(v->Text(), l[1]) && std::strcmp(v->Text(), l[2]))
            Error(root["ExecutionLevel"], "ExecutionLevel must be %s, %s or %s", l[0], l[1], l[2]);
    }
    // Written out, default too; runtimes that predate it install for the machine anyway.
    if (const DataValue* v = tree.FindValue("InstallScope")) {
        if (!ParseInstallScope(v->Text(), &scope_))
            Error(root["InstallScope"], "InstallScope must be %s or %s", kInstallScopeNames[0], kInstallScopeNames[1]);
    } else {
        tree.SetValue("InstallScope", TextValue(kInstallScopeNames[0]));
    }
    publisherNode_ = root["Publisher"];
    uint16_t parts[4];
    if (const DataValue* v = tree.FindValue("Version"); v && !ParseFileVersion(v->Text(), parts))
        Error(root["Version"], "Version must be one to four numbers from 0 to 65535 with dots between (1.2.3)");
}

bool Compiler::TypedRecord(const YAML::Node& n, schema::TypeTable table, const char* what,
                           DataGroup* out) {
    YAML::Node typeNode = n.IsMap() ? n["Type"] : n;
    if (!typeNode.IsDefined()) return Error(n, "%s without 'Type'", what), false;
    if (!typeNode.IsScalar()) return Error(typeNode, "the type of %s must be a name", what), false;
    const schema::RecordType* type = nullptr;
    for (const schema::RecordType& t : table)
        if (typeNode.Scalar() == t.name || typeNode.Scalar() == std::to_string(t.code)) type = &t;
    if (!type) {
        std::string names;
        for (const schema::RecordType& t : table) names += std::string(names.empty() ? "" : ", ") + t.name;
        return Error(typeNode, "unknown %s '%s' (one of: %s)", what, typeNode.Scalar().c_str(), names.c_str()), false;
    }
    out->SetValue(schema::kType, IntValue(type->code));
    if (table.data() == schema::kActionTypes && type->code == schema::kActionInstall && !useInstaller_) {
        if (hasInstaller_) Warn(typeNode, "UseInstaller is off: the install action's wizard would install nothing");
        else Error(typeNode, "the install action needs an Installer, and this project has none");
    }
    if (!n.IsMap()) return true;
    std::vector<std::string> allowed = {"Type"};
    for (const schema::RecordKey& k : type->keys) allowed.push_back(k.name);
    Map m = ReadMap(n, (std::string(what) + " '" + type->name + "'").c_str(), allowed);
    bool ok = true;
    for (const schema::RecordKey& k : type->keys) {
        YAML::Node v = m[k.name];
        if (!v.IsDefined()) continue;
        int64_t number = 0;
        std::string text;
        bool b;
        switch (k.kind) {
        case schema::KeyKind::Text:
            if (!std::strcmp(k.name, "Language")) {
                if ((ok &= LanguageName(v, k.name, &text))) out->SetValue(k.name, TextValue(text));
                languageChecks_.emplace_back(text, v);
            } else if ((ok &= Text(v, k.name, &text))) {
                out->SetValue(k.name, TextValue(text));
            }
            break;
        case schema::KeyKind::Bool:
            if ((ok &= Bool(v, k.name, &b))) out->SetValue(k.name, BoolValue(b));
            break;
        case schema::KeyKind::Int:
            if ((ok &= Int(v, k.name, INT32_MIN, INT32_MAX, &number))) out->SetValue(k.name, IntValue(number));
            break;
        case schema::KeyKind::Root: {
            static const char* const roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
            static const char* const shortRoots[] = {"HKCR", "HKCU", "HKLM"};
            int found = -1;
            for (int r = 0; r < 3; ++r)
                if (v.IsScalar() && (v.Scalar() == roots[r] || v.Scalar() == shortRoots[r])) found = r;
            if (found < 0) {
                ok = false;
                Error(v, "'Root' must be HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
            } else {
                out->SetValue(k.name, IntValue(found));
            }
            break;
        }
        case schema::KeyKind::RegType:
            if (v.IsScalar() && (v.Scalar() == "dword" || v.Scalar() == "string")) {
                out->SetValue(k.name, IntValue(v.Scalar() == "dword" ? 0 : 1));
            } else {
                ok = false;
                Error(v, "'RegType' must be dword or string");
            }
            break;
        case schema::KeyKind::Color:
            if (v.IsScalar() && v.Scalar().size() == 7 && v.Scalar()[0] == '#' &&
                v.Scalar().find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                uint32_t rgb = uint32_t(std::stoul(v.Scalar().substr(1), nullptr, 16));
                // COLORREF keeps red in the low byte.
                out->SetValue(k.name, IntValue(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
            } else if (v.IsScalar() && v.Scalar().find_first_not_of("0123456789") == std::string::npos &&
                       Int(v, k.name, 0, 0xFFFFFF, &number)) {
                out->SetValue(k.name, IntValue(number));
            } else if (!v.IsScalar() || v.Scalar().find_first_not_of("0123456789") != std::string::npos) {
                ok = false;
                Error(v, "'%s' must be a colour written \"#RRGGBB\" (such as \"#1B2A4A\")", k.name);
            } else {
                ok = false;
            }
            break;
        }
    }
    const bool namesFile = table.data() == schema::kActionTypes &&
                           (type->code == schema::kActionLaunch || type->code == schema::kActionOpen ||
                            type->code == schema::kActionCopy);
    if (ok && namesFile) {
        const char* key = type->code == schema::kActionLaunch ? "Filename"
                          : type->code == schema::kActionOpen ? "URL"
                                                              : "Source";
        const DataValue* file = out->FindValue(key);
        const DataValue* directory = out->FindValue("Directory");
        if (file && *file->Text())
            fileReferences_.push_back({type->code, directory ? directory->Text() : "", file->Text(), At(m[key])});
    }
    return ok;
}

void Compiler::Controllers(const YAML::Node& n) {
    DataGroup* group = out_->tree.AddChild(schema::kControllers);
    std::vector<YAML::Node> entries = Numbered(n, "Controllers");
    if (n.IsDefined() && entries.empty() && errors_ == 0) Error(n, "a menu needs at least one controller");
    std::set<std::string> ids;
    for (size_t i = 0; i < entries.size(); ++i) {
        const YAML::Node& e = entries[i];
        Map m = ReadMap(e, "a controller",
                        {"Name", "ID", "Selectable", "Invisible", "UseSound", "Sound", "Actions", "Dependencies"});
        DataGroup c;
        std::string name, id;
        if (m.Has("Name") && Text(m["Name"], "Name", &name)) c.SetValue("Name", TextValue(name));
        if (m.Has("ID")) {
            if (Text(m["ID"], "ID", &id)) {
                uint8_t guid[16];
                if (id.size() != 38 || id[0] != '{' || id[37] != '}' ||
                    !core::ParseGuidText(std::string_view(id).substr(1, 36), guid))
                    Error(m["ID"], "'ID' must be a braced GUID such as {0A1B2C3D-0000-4000-8000-000000000001}");
            }
        } else if (m.Has("Name")) {
            id = ControllerIdFromName(name);
        } else {
            Error(e, "controller %zu needs a Name (or an ID)", i + 1);
        }
        if (!id.empty()) {
            if (!ids.insert(id).second) Error(e, "controller %zu: ID %s is used twice (names must differ)", i + 1, id.c_str());
            c.SetValue("ID", TextValue(id));
        }
        bool b;
        c.SetValue("Selectable", BoolValue(m.Has("Selectable") ? (Bool(m["Selectable"], "Selectable", &b) && b) : true));
        c.SetValue("Invisible", BoolValue(m.Has("Invisible") && Bool(m["Invisible"], "Invisible", &b) && b));
        bool useSound = m.Has("Sound");
        if (m.Has("UseSound") && Bool(m["UseSound"], "UseSound", &b)) useSound = b;
        c.SetValue("UseSound", BoolValue(useSound));
        if (m.Has("Sound")) {
            DataValue sound;
            if (Sound(m["Sound"], "Sound", &sound)) c.SetValue("Sound", sound);
        } else if (useSound) {
            Error(e, "UseSound is on but the controller has no Sound");
        }
        for (const char* listKey : {"Actions", "Dependencies"}) {
            const bool actions = listKey[0] == 'A';
            DataValue::List list;
            YAML::Node ln = m[listKey];
            if (ln.IsDefined() && !ln.IsNull() && !ln.IsSequence()) {
                Error(ln, "'%s' must be a list", listKey);
            } else if (ln.IsDefined()) {
                for (const YAML::Node& r : ln) {
                    DataGroup record;
                    const schema::TypeTable table = actions ? schema::TypeTable(schema::kActionTypes)
                                                            : schema::TypeTable(schema::kDependencyTypes);
                    if (TypedRecord(r, table, actions ? "action" : "dependency", &record))
                        list.push_back(GroupValue(record));
                }
            }
            DataValue v;
            v.SetList(std::move(list));
            c.SetValue(listKey, v);
        }
        controllers_.push_back({name, id});
        group->SetValue(std::to_string(i + 1), GroupValue(c));
    }
}

// The code page a language's texts are stored in: the one it names
// (CodePage), else the one of its ID (a LANGID), else the one of the built-in
// language its name is, else 1252.
int Compiler::LanguageCodePage(const std::string& name, const YAML::Node& language, bool report) {
    if (!language.IsMap()) return kWesternCodePage;
    const YAML::Node given = language["CodePage"];
    if (given.IsDefined()) {
        int64_t cp = 0;
        bool number = false;
        try {
            number = given.IsScalar() && (cp = given.as<int64_t>(), true);
        } catch (const YAML::Exception&) {
        }
        if (number && IsKnownCodePage(int(cp))) return int(cp);
        if (report) {
            std::string known;
            for (int k : KnownCodePages()) known += (known.empty() ? "" : ", ") + std::to_string(k);
            Error(given, "'CodePage' must be one of the Windows code pages %s", known.c_str());
        }
        return kWesternCodePage;
    }
    // A key the language lacks reads as an invalid node, which must not be asked its kind.
    const YAML::Node id = language["ID"], display = language["Name"];
    std::vector<std::string> names = {name};
    if (display.IsDefined() && display.IsScalar()) names.push_back(display.Scalar());
    return DerivedCodePage(id.IsDefined() && id.IsScalar() ? id.Scalar() : "", names);
}

// A language named outside its own entry (DefaultLanguage, the language
// action and dependencies) is stored as that language stores its name.
bool Compiler::LanguageName(const YAML::Node& n, const char* key, std::string* out) {
    std::string utf8;
    if (!Scalar(n, key, &utf8)) return false;
    auto it = languageCodePages_.find(utf8);
    if (it == languageCodePages_.end() && !Utf8ToCodePage(utf8, kWesternCodePage, out)) {
        Error(n, "'%s' is not one of the Languages", utf8.c_str());
        return false;
    }
    const int saved = codePage_;
    codePage_ = it == languageCodePages_.end() ? kWesternCodePage : it->second;
    const bool ok = Ansi(n, utf8, key, out);
    codePage_ = saved;
    if (ok && out->find('[') != std::string::npos) usedTexts_.push_back({*out, At(n)});
    return ok;
}

void Compiler::Languages(const YAML::Node& n) {
    DataGroup* languages = out_->tree.AddChild(schema::kLanguages);
    DataGroup* objects = out_->tree.AddChild(schema::kObjects);
    if (!n.IsDefined()) return;
    if (!n.IsMap() || n.size() == 0) {
        Error(n, "'Languages' must map each language's name to its texts, background and objects");
        return;
    }
    struct Seen {
        std::string name;  // as stored
        std::string utf8;  // as the source writes it
        YAML::Node textsNode;
        std::set<std::string> keys;
        size_t objectCount;
        YAML::Node objectsNode;
        struct Place {
            int64_t x, y;
            std::string controller;
            Where where;
        };
        std::vector<Place> places;
    };
    std::vector<Seen> seen;
    std::map<std::string, std::string> names;  // as stored -> as written
    for (auto it = n.begin(); it != n.end(); ++it) {
        std::string lang;
        if (!it->first.IsScalar()) continue;
        const std::string utf8Name = it->first.Scalar();
        // The language's name, texts and keys in its code page; its objects
        // name controllers, which belong to the whole project.
        codePage_ = LanguageCodePage(utf8Name, it->second, true);
        language_ = utf8Name;
        languageNamesCodePage_ = it->second.IsMap() && (it->second["CodePage"].IsDefined() || it->second["ID"].IsDefined());
        struct Restore {
            Compiler* c;
            ~Restore() { c->codePage_ = kWesternCodePage, c->language_.clear(); }
        } restore{this};
        if (!Ansi(it->first, utf8Name, "language name", &lang)) continue;
        if (auto [at, inserted] = names.emplace(lang, utf8Name); !inserted) {
            // Given twice is reported by DuplicateKeys; two names in two code pages may meet in the same bytes.
            if (at->second != utf8Name)
                Error(it->first, "language '%s' is stored in code page %d as the same bytes as language '%s'",
                      utf8Name.c_str(), codePage_, at->second.c_str());
            continue;
        }
        Map m = ReadMap(it->second, ("language '" + it->first.Scalar() + "'").c_str(),
                        {"Name", "ID", "CodePage", "RightAligned", "Texts", "Background", "Objects"});
        DataGroup texts;
        std::string s;
        texts.SetValue("Name", TextValue(lang));
        if (m.Has("Name") && Text(m["Name"], "Name", &s)) texts.SetValue("Name", TextValue(s));
        if (m.Has("ID") && Text(m["ID"], "ID", &s)) texts.SetValue("ID", TextValue(s));
        // Read by runtimes that show each language in its own script; older ones take texts only.
        texts.SetValue("CodePage", IntValue(codePage_));
        bool rightAligned = rightAligned_;
        if (m.Has("RightAligned")) Bool(m["RightAligned"], "RightAligned", &rightAligned);
        texts.SetValue("RightAligned", BoolValue(rightAligned));
        Seen info{lang, utf8Name, m["Texts"], {}, 0, m["Objects"], {}};
        Map t = ReadMap(m["Texts"], "Texts", {});
        for (const auto& [key, nodes] : t.entries) {
            std::string k = key;
            if (k.size() > 2 && k.front() == '[' && k.back() == ']') k = k.substr(1, k.size() - 2);
            bool clash = false;
            for (const char* own : {"Name", "ID", "CodePage", "RightAligned"})
                if (core::EqualsNoCase(k, own)) {
                    Error(nodes.first, "text '%s' would clash with the language's own %s; set it one level up",
                          k.c_str(), own);
                    clash = true;
                }
            if (clash) continue;
            std::string ansiKey;
            if (!Ansi(nodes.first, k, "text key", &ansiKey)) continue;
            if (Text(nodes.second, key.c_str(), &s)) texts.SetValue(ansiKey, TextValue(s));
            info.keys.insert(ansiKey);  // when its text is wrong, that is the one message
        }
        // The standard texts this language lacks, in its own words where they are built in.
        std::vector<std::string> names = {utf8Name};
        if (m["Name"].IsScalar()) names.push_back(m["Name"].Scalar());
        const DataValue* id = texts.FindValue("ID");
        if (const BuiltinLanguage* builtin = FindBuiltinLanguage(id ? id->Text() : "", names)) {
            const std::vector<const char*>& keys = StandardTextKeys();
            const size_t menuKeys = std::size(schema::kMenuTextKeys);  // the rest belong to the installer
            for (size_t k = 0; k < keys.size() && (useInstaller_ || k < menuKeys); ++k) {
                std::string ansi;
                // A built-in text the language's code page cannot hold is left to check's list.
                if (info.keys.count(keys[k]) || !Utf8ToCodePage(builtin->texts[k], codePage_, &ansi)) continue;
                texts.SetValue(keys[k], TextValue(ansi));
                info.keys.insert(keys[k]);
            }
        }
        languages->SetValue(lang, GroupValue(texts));
        codePage_ = kWesternCodePage;
        language_.clear();

        // Objects and the background of this language.
        DataGroup objs;
        std::vector<uint8_t> background(size_t(width_) * height_ * 4, 0);
        if (m.Has("Background")) {
            disctool::Picture pic;
            if (Picture(m["Background"], "Background", &pic) && sizeKnown_) {
                if (int32_t(pic.width) != width_ || int32_t(pic.height) != height_) {
                    Error(m["Background"], "%s is %ux%u, the background must be %dx%d (Width x Height)",
                          m["Background"].Scalar().c_str(), pic.width, pic.height, width_, height_);
                } else {
                    Composite(pic, &background);
                    objs.SetValue("Background", DataValue(core::BinaryBuffer(background.data(), uint32_t(background.size()))));
                }
            }
        }
        const int errorsBefore = errors_;
        std::vector<YAML::Node> list = Numbered(m["Objects"], "Objects");
        if (errors_ != errorsBefore) {
        } else if (list.empty() && !m.Has("Objects")) Error(it->second, "language '%s' has no Objects: its menu would be empty", it->first.Scalar().c_str());
        else if (list.empty()) Error(m["Objects"], "language '%s' has no objects", it->first.Scalar().c_str());
        info.objectCount = list.size();
        for (size_t i = 0; i < list.size(); ++i) {
            Map o = ReadMap(list[i], "an object",
                            {"Controller", "XPos", "YPos", "Width", "Height", "ID", "Image1", "Image2", "Image3", "Image4"});
            DataGroup g;
            std::string ref;
            if (!o.Has("Controller")) {
                Error(list[i], "object %zu has no Controller", i + 1);
            } else if (Text(o["Controller"], "Controller", &ref)) {
                const ControllerRef* found = nullptr;
                for (const ControllerRef& c : controllers_)
                    if (c.name == ref || c.id == ref) found = &c;
                if (!found && !controllers_.empty())
                    Error(o["Controller"], "object %zu: no controller is named '%s'", i + 1, o["Controller"].Scalar().c_str());
                else g.SetValue("Controller", TextValue(found->id));
            }
            if (o.Has("ID") && Text(o["ID"], "ID", &s)) g.SetValue("ID", TextValue(s));
            int64_t v[4] = {0, 0, -1, -1};
            const char* const geometry[] = {"XPos", "YPos", "Width", "Height"};
            disctool::Picture images[4];
            bool loaded[4] = {};
            for (int k = 0; k < 4; ++k) {
                std::string key = "Image" + std::to_string(k + 1);
                if (o.Has(key)) loaded[k] = Picture(o[key], key.c_str(), &images[k]);
            }
            for (int k = 0; k < 4; ++k) {
                if (o.Has(geometry[k])) Int(o[geometry[k]], geometry[k], k < 2 ? 0 : 1, kMaxSide, &v[k]);
                else if (k < 2) Error(list[i], "object %zu has no %s", i + 1, geometry[k]);
                else if (loaded[0]) v[k] = k == 2 ? images[0].width : images[0].height;  // the size of its picture
                else if (o.Has("Image1")) continue;  // its picture is unreadable, which is said already
                else Error(list[i], "object %zu has no %s (and no Image1 to take it from)", i + 1, geometry[k]);
            }
            info.places.push_back({v[0], v[1], AnsiToUtf8(ref), At(list[i])});
            if (sizeKnown_ && v[2] > 0 && v[3] > 0 && (v[0] + v[2] > width_ || v[1] + v[3] > height_))
                Error(list[i], "object %zu (%lldx%lld at %lld,%lld) does not fit in the %dx%d menu", i + 1,
                      (long long)v[2], (long long)v[3], (long long)v[0], (long long)v[1], width_, height_);
            for (int k = 0; k < 4; ++k) g.SetValue(geometry[k], IntValue(v[k]));
            for (int k = 0; k < 4; ++k) {
                if (!loaded[k] || v[2] <= 0 || v[3] <= 0) continue;
                std::string key = "Image" + std::to_string(k + 1);
                if (int64_t(images[k].width) != v[2] || int64_t(images[k].height) != v[3]) {
                    Error(o[key], "%s is %ux%u, object %zu is %lldx%lld", o[key].Scalar().c_str(), images[k].width,
                          images[k].height, i + 1, (long long)v[2], (long long)v[3]);
                    continue;
                }
                // Transparent parts show the background the object sits on.
                std::vector<uint8_t> block(size_t(v[2]) * v[3] * 4, 0);
                if (sizeKnown_ && v[0] + v[2] <= width_ && v[1] + v[3] <= height_)
                    for (int64_t y = 0; y < v[3]; ++y)
                        std::memcpy(&block[size_t(y * v[2] * 4)], &background[size_t(((v[1] + y) * width_ + v[0]) * 4)],
                                    size_t(v[2] * 4));
                Composite(images[k], &block);
                g.SetValue(key, DataValue(core::BinaryBuffer(block.data(), uint32_t(block.size()))));
            }
            objs.SetValue(std::to_string(i + 1), GroupValue(g));
        }
        objects->SetValue(lang, GroupValue(objs));
        seen.push_back(std::move(info));
    }

    bool defaultFound = false;
    for (const Seen& s : seen) defaultFound |= s.name == defaultLanguage_;
    // The volume label shows the application's name as the default language says it.
    const std::string& label = out_->label;
    if (label.size() > 2 && label.front() == '[' && label.back() == ']')
        if (const DataValue* v = languages->FindValue(defaultLanguage_))
            if (const DataGroup* g = v->Group())
                if (const DataValue* t = g->FindValue(label.substr(1, label.size() - 2))) out_->label = t->Text();
    if (!defaultFound && !defaultLanguage_.empty() && !seen.empty())
        Error(defaultLanguageNode_, "DefaultLanguage '%s' is not one of the Languages", defaultLanguageNode_.Scalar().c_str());
    for (const auto& [name, where] : languageChecks_) {
        bool known = name.empty() || name[0] == '[' || seen.empty();  // a text key: translated when the action runs
        for (const Seen& s : seen) known |= s.name == name;
        if (!known) Error(where, "'%s' is not one of the Languages", where.Scalar().c_str());
    }
    for (const Seen& s : seen) definedKeys_.insert(s.keys.begin(), s.keys.end());
    // A language switch resizes the objects but leaves them where the language
    // the menu started in put them: positions must agree to look as designed.
    const Seen* first = seen.empty() ? nullptr : &seen[0];
    for (const Seen& s : seen)
        if (s.name == defaultLanguage_) first = &s;
    for (const Seen& s : seen) {
        if (&s == first || s.places.size() != first->places.size()) continue;
        std::string names;
        Where where{};
        size_t count = 0;
        for (size_t i = 0; i < s.places.size(); ++i) {
            const auto &a = first->places[i], &b = s.places[i];
            if (a.x == b.x && a.y == b.y) continue;
            if (!count++) where = b.where;
            names += (names.empty() ? "" : ", ") + std::to_string(i + 1) + " (" + b.controller + " at " +
                     std::to_string(b.x) + "," + std::to_string(b.y) + ", not " + std::to_string(a.x) + "," +
                     std::to_string(a.y) + ")";
        }
        if (count)
            WarnAt(where, "language '%s' places object%s %s elsewhere than '%s': after a language switch the menu "
                          "keeps the places of the language it started in",
                   s.utf8.c_str(), count > 1 ? "s" : "", names.c_str(), first->utf8.c_str());
    }
    const std::vector<const char*>& standard = StandardTextKeys();
    for (const Seen& s : seen) {
        if (s.objectCount != seen[0].objectCount && s.objectCount)
            Error(s.objectsNode, "language '%s' has %zu objects, '%s' has %zu: every language shows the same entries",
                  s.utf8.c_str(), s.objectCount, seen[0].utf8.c_str(), seen[0].objectCount);
        // The project's own texts, once each; the standard ones are listed below.
        std::set<std::string> told;
        for (const Seen& other : seen)
            for (const std::string& key : other.keys)
                if (!s.keys.count(key) && told.insert(key).second &&
                    std::find_if(standard.begin(), standard.end(), [&](const char* k) { return key == k; }) == standard.end())
                    Warn(s.textsNode.IsDefined() ? s.textsNode : n, "language '%s' lacks the text %s that '%s' has",
                         s.utf8.c_str(), AnsiToUtf8(key).c_str(), other.utf8.c_str());
        std::vector<std::string> lacking;
        for (const char* k : schema::kMenuTextKeys)
            if (!s.keys.count(k)) lacking.push_back(k);
        if (useInstaller_)
            for (const char* k : schema::kInstallerTextKeys)
                if (!s.keys.count(k)) lacking.push_back(k);
        if (!lacking.empty()) {
            std::string list;
            for (size_t k = 0; k < lacking.size(); ++k) list += (k ? ", " : "") + lacking[k];
            Warn(s.textsNode.IsDefined() ? s.textsNode : n, "language '%s' lacks %zu texts the runtime shows: %s",
                 s.utf8.c_str(), lacking.size(), list.c_str());
        }
    }
}

// --- references between the parts ------------------------------------------

namespace {

// Texts the runtime fills in itself, whatever the languages say.
const char* const kPlaceholders[] = {"ApplicationName", "AltApplicationName", "ApplicationID", "TargetFolder",
                                     "StartMenu",       "CurrentLanguage",    "LaunchFolder",  "Name",
                                     "ID"};

bool IsKeyName(const std::string& k) {
    if (k.empty()) return false;
    for (char c : k)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Programs that Windows finds by name alone (system folders, the Windows folder).
const char* const kSystemPrograms[] = {
    "calc",     "charmap", "cmd",      "command", "control", "cscript", "dxdiag",   "explorer", "hh",
    "iexplore", "msiexec", "msinfo32", "mspaint", "notepad", "pbrush",  "regedit",  "regedt32", "rundll32",
    "sndvol32", "taskmgr", "winhelp",  "winhlp32", "wmplayer", "wordpad", "write",  "wscript",  "powershell"};

std::string NormalPath(std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    while (p.compare(0, 2, ".\\") == 0) p.erase(0, 2);
    for (size_t at; (at = p.find("\\\\")) != std::string::npos;) p.erase(at, 1);
    return core::ToLowerAscii(p);
}

}  // namespace

// "[KEY]" left in a text shows on screen as it is: every key a text uses must
// be one that some language defines (a key that only some languages define is
// reported with the languages).
void Compiler::CheckTextKeys() {
    std::set<std::tuple<int, int, std::string>> reported;
    for (const UsedText& u : usedTexts_) {
        for (size_t open = u.text.find('['); open != std::string::npos; open = u.text.find('[', open + 1)) {
            const size_t close = u.text.find_first_of("[]", open + 1);
            if (close == std::string::npos || u.text[close] != ']') continue;
            const std::string key = u.text.substr(open + 1, close - open - 1);
            if (!IsKeyName(key) || definedKeys_.count(key)) continue;
            bool placeholder = false;
            std::string hint;
            for (const char* p : kPlaceholders) {
                placeholder |= key == p;
                if (core::EqualsNoCase(key, p)) hint = std::string(" (keys are case-sensitive: did you mean [") + p + "]?)";
            }
            if (placeholder) continue;
            for (const std::string& k : definedKeys_)
                if (core::EqualsNoCase(key, k)) hint = " (keys are case-sensitive: did you mean [" + AnsiToUtf8(k) + "]?)";
            // Keys are written in capitals; "[1]" or "[x86]" are more likely meant as they are.
            const bool looksLikeKey = (std::isupper(static_cast<unsigned char>(key[0])) || key[0] == '_') &&
                                      key.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
            if ((!looksLikeKey && hint.empty()) || !reported.insert({u.where.line, u.where.column, key}).second) continue;
            ErrorAt(u.where, "[%s] is no text of any language: it would show as it is%s", key.c_str(), hint.c_str());
        }
    }
}

// Files that actions name: a copy reads Setup.pac (or the disc), a launch or
// an open starts a file on the disc or a program Windows finds by name. Names
// with a text key or an environment variable are only known when they run.
void Compiler::CheckFileReferences() {
    std::set<std::string> disc = {"setup.exe", "setup.pac", "autorun.inf", "dsetup.dll"};
    for (const DiscFile& f : out_->discFiles) disc.insert(NormalPath(f.name));
    for (const FileReference& r : fileReferences_) {
        std::string file = r.file;
        if (r.action == schema::kActionLaunch) {  // the first word of the command line
            if (file[0] == '"') file = file.substr(1, file.find('"', 1) == std::string::npos ? std::string::npos : file.find('"', 1) - 1);
            else file = file.substr(0, file.find(' '));
        }
        if (file.empty() || file.find_first_of("[%") != std::string::npos ||
            r.directory.find_first_of("[%") != std::string::npos)
            continue;
        if ((file.size() > 1 && file[1] == ':') || file[0] == '\\' || file[0] == '/') continue;  // absolute
        if (r.action == schema::kActionOpen && (file.find("://") != std::string::npos || StartsWith(file, "mailto:") ||
                              StartsWith(file, "www.")))
            continue;
        const std::string path = NormalPath(r.directory.empty() ? file : r.directory + "\\" + file);
        const std::string utf8 = AnsiToUtf8(r.file);
        if (r.action == schema::kActionCopy) {
            if (!packageNames_.count(path) && !disc.count(path))
                ErrorAt(r.where, "copy: '%s' is not in Setup.pac (nor on the disc), where the copy reads its Source",
                        utf8.c_str());
            continue;
        }
        const bool noExtension = fs::path(path).extension().empty();
        if (disc.count(path) || (r.action == schema::kActionLaunch && noExtension && disc.count(path + ".exe"))) continue;
        if (r.action == schema::kActionLaunch && r.directory.empty() && path.find('\\') == std::string::npos) {
            std::string stem = noExtension ? path : fs::path(path).stem().string();
            std::string ext = fs::path(path).extension().string();
            bool system = false;
            for (const char* p : kSystemPrograms) system |= stem == p && (ext.empty() || ext == ".exe" || ext == ".com");
            if (system) continue;
        }
        const bool launch = r.action == schema::kActionLaunch;
        WarnAt(r.where, "%s: '%s' is not on the disc%s", launch ? "launch" : "open",
               AnsiToUtf8(r.directory.empty() ? file : r.directory + "\\" + file).c_str(),
               launch ? " and is no program Windows finds by name" : "");
    }
}

// --- installer trees -----------------------------------------------------

bool Compiler::InstallerName(const YAML::Node& where, const std::string& utf8, std::string* ansi) {
    if (!Ansi(where, utf8, "name", ansi)) return false;
    if (ansi->find('[') != std::string::npos) usedTexts_.push_back({*ansi, At(where)});
    if (ansi->find('|') != std::string::npos) {
        Error(where, "'%s': \"|\" is not allowed in installer names (it separates the fields of install operations)",
              utf8.c_str());
        return false;
    }
    if (ansi->empty()) return Error(where, "an installer name is empty"), false;
    return true;
}

bool Compiler::InstallerText(const YAML::Node& n, const char* key, std::string* ansi) {
    if (!Text(n, key, ansi)) return false;
    if (ansi->find('|') != std::string::npos) {
        Error(n, "'%s': \"|\" is not allowed in installer texts (it separates the fields of install operations)", key);
        return false;
    }
    return true;
}

DataGroup* Compiler::Node(DataGroup* parent, const std::string& name, schema::NodeKind item,
                          const YAML::Node& where) {
    for (auto& [existing, child] : parent->Children()) {
        if (existing == name) {
            if (child->GetValue(schema::kItem).Int() != item)
                Error(where, "'%s' is both a folder or key and an entry of another kind", name.c_str());
            return child.get();
        }
        if (core::EqualsNoCase(existing, name))
            Error(where, "'%s' and '%s' differ only in letter case, which Windows does not tell apart", name.c_str(),
                  existing.c_str());
    }
    DataGroup* g = parent->AddChild(name);
    g->SetValue(schema::kItem, IntValue(item));
    g->SetValue(schema::kFlags, IntValue(0));
    return g;
}

void Compiler::AddPackage(const std::string& name, const std::string& file, const YAML::Node& where) {
    std::string lower = core::ToLowerAscii(name);
    auto [it, inserted] = packageNames_.emplace(lower, file);
    if (!inserted) {
        Error(where, "%s and %s are both stored as '%s' in Setup.pac (names compare without case)", file.c_str(),
              it->second.c_str(), name.c_str());
        return;
    }
    out_->package.push_back(core::PackInput::FromFile(name, file));
}

bool Compiler::AddPayloadFolder(const fs::path& dir, const std::string& prefix, DataGroup* node,
                                const YAML::Node& where) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return Error(where, "%s: cannot be listed (%s)", dir.string().c_str(), ec.message().c_str()), false;
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        std::string utf8 = e.path().filename().string(), name;
        if (!InstallerName(where, utf8, &name)) continue;
        if (name.find('\\') != std::string::npos) {
            Error(where, "%s: \"\\\" cannot be part of a file name on Windows", e.path().string().c_str());
            continue;
        }
        const std::string entry = prefix.empty() ? name : prefix + "\\" + name;
        if (e.is_directory(ec)) {
            AddPayloadFolder(e.path(), entry, Node(node, name, schema::kItemFolder, where), where);
        } else if (e.is_regular_file(ec)) {
            DataGroup* file = Node(node, name, schema::kItemFile, where);
            DataGroup data;
            data.SetValue("Path", TextValue(entry));  // the Setup.pac entry it comes from
            file->SetValue(schema::kData, GroupValue(data));
            AddPackage(entry, e.path().string(), where);
        }
    }
    return true;
}

void Compiler::FilesTree(const YAML::Node& folder, const YAML::Node& discFiles, DataGroup* root) {
    DataGroup* target = Node(root, "[TargetFolder]", schema::kItemFolder, folder);
    if (folder.IsDefined()) {
        std::string path;
        std::error_code ec;
        if (Scalar(folder, "Files", &path)) {
            if (!fs::is_directory(Resolve(path), ec)) Error(folder, "%s: no such folder", path.c_str());
            else AddPayloadFolder(Resolve(path), "", target, folder);
        }
    }
    if (!discFiles.IsDefined()) return;
    if (!discFiles.IsSequence()) return Error(discFiles, "'DiscFiles' must be a list of file names");
    for (const YAML::Node& f : discFiles) {
        std::string utf8, name;
        if (!Scalar(f, "DiscFiles", &utf8) || !InstallerName(f, utf8, &name)) continue;
        if (name.find_first_of("/\\") != std::string::npos) {
            Error(f, "'%s': DiscFiles names files in the disc's top folder", name.c_str());
            continue;
        }
        if (target->Children().count(name)) {
            Error(f, "'%s' is in the payload folder too", name.c_str());
            continue;
        }
        DataGroup* file = Node(target, name, schema::kItemFile, f);
        DataGroup data;
        data.SetValue("Path", TextValue(name));
        file->SetValue(schema::kData, GroupValue(data));
    }
}

// The path of a registry node below its hive, "\\" between keys.
std::string KeyPath(const DataGroup& key) {
    std::string path;
    for (const DataGroup* g = &key; g->Parent() && g->Parent()->Parent() &&
                                    g->Parent()->GetValue(schema::kItem).Int() != schema::kItemRegistryRoot;
         g = g->Parent())
        path = g->Name() + (path.empty() ? "" : "\\" + path);
    return path;
}

void Compiler::RegistryEntries(const YAML::Node& n, DataGroup* key, int depth) {
    Map m = ReadMap(n, "a registry key", {});
    for (const auto& [name, nodes] : m.entries) {
        const YAML::Node& v = nodes.second;
        const bool isValue = v.IsMap() && (v["String"].IsDefined() || v["DWord"].IsDefined());
        if (isValue) {
            if (depth == 0) {
                Error(nodes.first, "'%s': a value must lie in a key, not directly in the hive", name.c_str());
                continue;
            }
            std::string ansi, text;
            if (!InstallerName(nodes.first, name, &ansi)) continue;
            Map vm = ReadMap(v, "a registry value", {"String", "DWord"});
            if (vm.Has("String") && vm.Has("DWord")) {
                Error(v, "'%s' is either a String or a DWord", name.c_str());
                continue;
            }
            DataGroup data;
            const schema::NodeKind kind = vm.Has("String") ? schema::kItemRegistryString : schema::kItemRegistryDword;
            DataGroup* node = Node(key, ansi, kind, nodes.first);
            if (vm.Has("String")) {
                if (InstallerText(vm["String"], "String", &text)) data.SetValue("String", TextValue(text));
                const bool command = core::EqualsNoCase(ansi, "UninstallString") ||
                                     core::EqualsNoCase(ansi, "QuietUninstallString");
                if (command && IsUninstallEntry(KeyPath(*key)) && !ProgramQuoted(text))
                    Warn(vm["String"],
                         "'%s': the program's path is not in double quotes, so Windows cuts it at the first blank "
                         "of a folder such as C:\\Program Files (write \"\\\"[TargetFolder]\\\\Setup.exe\\\" -uninst\")",
                         ansi.c_str());
            } else {
                int64_t number;
                if (Int(vm["DWord"], "DWord", 0, UINT32_MAX, &number)) data.SetValue("DWord", DataValue(uint32_t(number)));
            }
            node->SetValue(schema::kData, GroupValue(data));
            continue;
        }
        if (!v.IsNull() && !v.IsMap()) {
            Error(v, "'%s': a registry entry is a key (a mapping) or a value ({String: ...} or {DWord: ...})",
                  name.c_str());
            continue;
        }
        // "A\B\C" is shorthand for nested keys.
        DataGroup* node = key;
        size_t start = 0;
        bool ok = true;
        while (ok && start <= name.size()) {
            size_t end = name.find('\\', start);
            if (end == std::string::npos) end = name.size();
            std::string part;
            ok = InstallerName(nodes.first, name.substr(start, end - start), &part);
            if (ok) node = Node(node, part, schema::kItemRegistryKey, nodes.first);
            start = end + 1;
        }
        if (ok && !v.IsNull()) RegistryEntries(v, node, depth + 1);
    }
}

void Compiler::RegistryTree(const YAML::Node& n, DataGroup* root) {
    Map m = ReadMap(n, "Registry", {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"});
    for (const auto& [hive, nodes] : m.entries) {
        // A per-user install runs without administrator rights.
        if (scope_ == InstallScope::PerUser && hive == "HKEY_LOCAL_MACHINE")
            Warn(nodes.first, "InstallScope is per-user, and a standard user cannot write to HKEY_LOCAL_MACHINE: the "
                              "install would fail (write to HKEY_CURRENT_USER)");
        if (scope_ == InstallScope::PerUser && hive == "HKEY_CLASSES_ROOT")
            Warn(nodes.first, "InstallScope is per-user, and new keys of HKEY_CLASSES_ROOT go to HKEY_LOCAL_MACHINE\\"
                              "Software\\Classes, which a standard user cannot write: the install would fail (write to "
                              "HKEY_CURRENT_USER\\Software\\Classes)");
        DataGroup* h = Node(root, hive, schema::kItemRegistryKey, nodes.first);
        RegistryEntries(nodes.second, h, 0);
        if (h->Children().size() > 1)
            Error(nodes.first,
                  "%s holds %zu top keys ('%s', '%s', ...); only the first is installed: put them below one key",
                  hive.c_str(), h->Children().size(), h->Children().begin()->first.c_str(),
                  std::next(h->Children().begin())->first.c_str());
    }
}

void Compiler::StartMenuTree(const YAML::Node& n, DataGroup* root) {
    // Folders are mappings; a shortcut is a mapping with a Target.
    struct Walker {
        Compiler& c;
        void Folder(const YAML::Node& n, DataGroup* parent) {
            Map m = c.ReadMap(n, "a Start-menu folder", {});
            for (const auto& [name, nodes] : m.entries) {
                std::string ansi;
                if (!c.InstallerName(nodes.first, name, &ansi)) continue;
                const YAML::Node& v = nodes.second;
                if (v.IsMap() && v["Target"].IsDefined()) {
                    Map s = c.ReadMap(v, "a shortcut", {"Target", "Params", "CurrentDir", "IconName", "IconIndex"});
                    DataGroup data;
                    for (const char* key : {"Target", "Params", "CurrentDir", "IconName"}) {
                        std::string text;
                        if (s.Has(key) && c.InstallerText(s[key], key, &text)) data.SetValue(key, TextValue(text));
                        else data.SetValue(key, TextValue(""));
                    }
                    int64_t index = 0;
                    if (s.Has("IconIndex")) c.Int(s["IconIndex"], "IconIndex", INT32_MIN, INT32_MAX, &index);
                    data.SetValue("IconIndex", IntValue(index));
                    c.Node(parent, ansi, schema::kItemShortcut, nodes.first)->SetValue(schema::kData, GroupValue(data));
                } else if (v.IsNull() || v.IsMap()) {
                    DataGroup* folder = c.Node(parent, ansi, schema::kItemStartMenuFolder, nodes.first);
                    if (!v.IsNull()) Folder(v, folder);
                } else {
                    c.Error(v, "'%s': a Start-menu entry is a folder (a mapping) or a shortcut (with a Target)",
                            name.c_str());
                }
            }
        }
    } walker{*this};
    walker.Folder(n, root);
    if (root->Children().size() > 1)
        Error(n, "the Start menu holds %zu top entries; only the first is installed: put them in one folder such as "
                 "[StartMenu]",
              root->Children().size());
}

void Compiler::Installer(const YAML::Node& n) {
    Map m = ReadMap(n, "Installer", {"Files", "DiscFiles", "Registry", "StartMenu", "Register"});
    if (m.Has("Register")) {
        registerNode_ = m["Register"];
        Bool(registerNode_, "Register", &register_);
    }
    struct Tree {
        const char* value;
        int32_t rootItem;
    } trees[] = {{schema::kInstallerFiles, schema::kItemFilesRoot},
                 {schema::kInstallerRegistry, schema::kItemRegistryRoot},
                 {schema::kInstallerStartMenu, schema::kItemStartMenuRoot}};
    DataGroup groups[3];
    DataGroup* roots[3];
    for (int i = 0; i < 3; ++i) {
        roots[i] = groups[i].AddChild(schema::kInstallTarget);
        roots[i]->SetValue(schema::kItem, IntValue(trees[i].rootItem));
        roots[i]->SetValue(schema::kFlags, IntValue(0));
    }
    if (useInstaller_ && !m.Has("Files") && !m.Has("DiscFiles"))
        Error(n.IsDefined() ? n : m.node, "UseInstaller is on but Installer names no Files folder to install");
    if (m.Has("Files") || m.Has("DiscFiles")) FilesTree(m["Files"], m["DiscFiles"], roots[0]);
    if (m.Has("Registry")) RegistryTree(m["Registry"], roots[1]);
    if (m.Has("StartMenu")) StartMenuTree(m["StartMenu"], roots[2]);
    for (int i = 0; i < 3; ++i) out_->tree.SetValue(trees[i].value, GroupValue(groups[i]));
}

// What the install copies, in bytes, as far as the build knows it: the
// payload, the disc's files and the files the build writes itself.
uint64_t Compiler::InstalledBytes(const DataGroup& files, bool* installsSetup) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& [name, child] : files.Children()) {
        const int32_t item = child->GetValue(schema::kItem).Int();
        if (item == schema::kItemFolder) total += InstalledBytes(*child, installsSetup);
        if (item != schema::kItemFile) continue;
        const DataValue* value = child->FindValue(schema::kData);
        const DataGroup* data = value ? value->Group() : nullptr;
        const std::string path = data && data->FindValue("Path") ? data->FindValue("Path")->Text() : "";
        if (auto it = packageNames_.find(core::ToLowerAscii(path)); it != packageNames_.end()) {
            total += fs::file_size(it->second, ec);
            continue;
        }
        // One of the disc's top files (DiscFiles).
        if (core::EqualsNoCase(path, "Setup.exe")) *installsSetup = true;
        bool known = false;
        for (const DiscFile& f : out_->discFiles)
            if (!known && core::EqualsNoCase(f.name, path)) {
                const uintmax_t size = fs::file_size(f.path, ec);
                total += ec ? 0 : size;
                known = true;
            }
        if (auto it = options_.builtFiles.find(core::ToLowerAscii(path)); !known && it != options_.builtFiles.end())
            total += it->second;
    }
    return total;
}

// Installer: { Register: true }: the programs-list entry and the application
// record join the project's own registry tree.
void Compiler::Register() {
    const DataValue* files = out_->tree.FindValue(schema::kInstallerFiles);
    DataValue* registry = out_->tree.FindValue(schema::kInstallerRegistry);
    DataGroup* root = registry && registry->Group() ? registry->Group()->FindGroup(schema::kInstallTarget) : nullptr;
    if (!root) return;
    Registration r;
    r.scope = scope_;
    r.applicationId = out_->tree.GetValue("ApplicationID").Text();
    if (const DataValue* v = out_->tree.FindValue("Version")) r.version = v->Text();
    if (const DataValue* v = out_->tree.FindValue("Publisher")) r.publisher = v->Text();
    if (r.publisher.find('|') != std::string::npos)
        return Error(publisherNode_, "Register: \"|\" cannot be part of the Publisher that the install writes (it "
                                     "separates the fields of install operations)");
    r.installDate = DateStamp(BuildTime());
    const DataGroup* target = files && files->Group() ? files->Group()->FindGroup(schema::kInstallTarget) : nullptr;
    out_->installedBytes = 0;
    if (target && !target->Children().empty())
        out_->installedBytes = InstalledBytes(*target->Children().begin()->second, &out_->installsSetup);
    r.estimatedKb = KiloBytes(out_->installedBytes);
    if (!out_->installsSetup)
        Warn(registerNode_, "Register: the entry uninstalls with [TargetFolder]\\Setup.exe, which this install does "
                            "not copy (list Setup.exe in DiscFiles)");
    const std::string why = AddRegistration(root, r, &out_->estimatedSizeAt);
    if (!why.empty()) Error(registerNode_, "Register: %s", why.c_str());
}

// Every file below root, in a stable order, so that builds are repeatable.
static std::vector<fs::path> SortedFiles(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

void Compiler::Disc(const YAML::Node& n) {
    Map m = ReadMap(n, "Disc", {"Folder", "PackageFolder", "Label"});
    std::string s;
    if (m.Has("Label") && Text(m["Label"], "Label", &s)) out_->label = s;
    std::error_code ec;
    if (m.Has("Folder") && Scalar(m["Folder"], "Folder", &s)) {
        fs::path root = Resolve(s);
        if (!fs::is_directory(root, ec)) {
            Error(m["Folder"], "%s: no such folder", s.c_str());
        } else {
            std::vector<fs::path> files = SortedFiles(root);
            for (const fs::path& f : files) {
                std::string name = fs::relative(f, root).generic_string();
                if (core::EqualsNoCase(name, "dsetup.dll")) out_->bringsDsetup = true;
                for (const char* reserved : {"Setup.exe", "Setup.pac", "autorun.inf"})
                    if (core::EqualsNoCase(name, reserved))
                        Error(m["Folder"], "%s: the build writes %s itself", f.string().c_str(), reserved);
                out_->discFiles.push_back({name, f.string()});
            }
        }
    }
    if (m.Has("PackageFolder") && Scalar(m["PackageFolder"], "PackageFolder", &s)) {
        fs::path root = Resolve(s);
        if (!fs::is_directory(root, ec)) {
            Error(m["PackageFolder"], "%s: no such folder", s.c_str());
        } else {
            std::vector<fs::path> files = SortedFiles(root);
            for (const fs::path& f : files) {
                std::string name, ansi;
                for (const fs::path& part : fs::relative(f, root)) name += (name.empty() ? "" : "\\") + part.string();
                if (Ansi(m["PackageFolder"], name, "file name", &ansi)) AddPackage(ansi, f.string(), m["PackageFolder"]);
            }
        }
    }
}

}  // namespace

bool CompileProject(const std::string& project, const CompileOptions& options, CompiledProject* out,
                    int* warningCount) {
    Compiler compiler(ProjectSourcePath(project), options, out);
    return compiler.Run(warningCount);
}

}  // namespace disctool
