// Property: reading any bytes as the uninstaller's script, and the log the
// script carries, never crashes, overruns or hangs; every delete line it
// accepts (and every line of the input's text) is either passed or refused
// with a reason by the path rules, also without fault; and what passes holds
// none of the path forms the rules exist to stop: no "/", no "." or ".."
// component, no doubled or trailing "\", no device prefix, no drive root,
// no top-level registry key. The rules do not depend on the letter case of a
// path, and every well-formed stamp entry can be found again by its path.
// Input: the script's bytes; also, as text, the bytes up to the first NUL,
// one delete line per line feed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "installer/delete_rules.h"
#include "installer/operation_list.h"
#include "installer/uninstall_script.h"
#include "fuzz_helpers.h"

namespace {

installer::ProtectedPlaces Places(bool share) {
    installer::ProtectedPlaces places;
    places.folders = {"C:\\Windows", "C:\\Windows\\System32", "C:\\Program Files", "C:\\PROGRA~1"};
    places.parents = {"C:\\Users"};
    places.networkPaths = share;
    return places;
}

void CheckPassedPath(std::string_view path) {
    FUZZ_CHECK(path.find('/') == std::string_view::npos);
    FUZZ_CHECK(path.size() > 3);
    FUZZ_CHECK(path.back() != '\\' && path.back() != '.' && path.back() != ' ');
    FUZZ_CHECK(path.find("\\\\", 1) == std::string_view::npos);
    FUZZ_CHECK(path.find("\\.\\") == std::string_view::npos && path.find("\\..\\") == std::string_view::npos);
    FUZZ_CHECK(path.substr(0, 4) != "\\\\?\\" && path.substr(0, 4) != "\\\\.\\");
    FUZZ_CHECK(path.find(':', 2) == std::string_view::npos);
}

void CheckLine(const std::string& line) {
    for (bool share : {false, true}) {
        const installer::ProtectedPlaces places = Places(share);
        const installer::Operation op = installer::ParseOperation(line);
        const std::string refusal = installer::RefusalOf(op, places);
        FUZZ_CHECK(installer::RefusalOf(line, places) == refusal);
        const std::vector<std::string>& fields = op.fields;
        if (op.kind == installer::OperationKind::kDeleteFile || op.kind == installer::OperationKind::kDeleteFolder) {
            if (fields.size() == 2) {
                FUZZ_CHECK(installer::RefusalOf(fields[0] + "|" + core::ToUpperAscii(fields[1]), places) == refusal);
                FUZZ_CHECK(installer::RefusalOf(fields[0] + "|" + core::ToLowerAscii(fields[1]), places) == refusal);
            }
            if (refusal.empty()) {
                CheckPassedPath(fields[1]);
                if (!share) FUZZ_CHECK(fields[1].substr(0, 2) != "\\\\");
            }
        } else if (refusal.empty()) {
            // Passed: a delete line of the table with its exact field count.
            FUZZ_CHECK(op.Undoes() && fields.size() == installer::ShapeOf(op.kind)->fields);
            FUZZ_CHECK(fields[0].rfind("delete_registry_", 0) == 0 && fields.size() >= 3);
            FUZZ_CHECK(!fields[2].empty() && fields[2].front() != '\\' && fields[2].back() != '\\');
            if (fields[0] == "delete_registry_key") FUZZ_CHECK(fields[2].find('\\') != std::string::npos);
        }
    }
}

void CheckStamps(const std::vector<std::string>& entries) {
    const installer::StampTable table = installer::ReadStamps(entries);
    FUZZ_CHECK(table.size() <= entries.size());
    for (const std::string& entry : entries) {
        const std::vector<std::string> fields = installer::SplitLine(entry);
        const std::string found = installer::StampOf(table, fields[0]);
        if (fields.size() == 3 && !fields[0].empty() && !fields[1].empty() && !fields[2].empty()) {
            FUZZ_CHECK(!found.empty());
            FUZZ_CHECK(installer::StampOf(table, core::ToLowerAscii(fields[0])) == found);
        }
    }
}

void CheckLog(std::string_view bytes) {
    installer::LogContents log;
    const installer::ContentsStatus status = installer::ReadLogBytes(bytes, &log);
    if (status == installer::ContentsStatus::kDamaged) return;
    FUZZ_CHECK((status == installer::ContentsStatus::kEmpty) == log.todo.empty());
    for (const std::string& line : log.todo) CheckLine(line);
    CheckStamps(log.stamps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    installer::ScriptContents script;
    const installer::ContentsStatus status = installer::ReadScriptBytes(bytes, &script);
    if (status != installer::ContentsStatus::kDamaged) {
        FUZZ_CHECK((status == installer::ContentsStatus::kEmpty) == (script.todo.empty() && !script.hasLog));
        for (const std::string& line : script.todo) CheckLine(line);
        if (script.hasLog) CheckLog(script.log);
    }
    // The same bytes as Setup.uni itself.
    CheckLog(bytes);

    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        CheckLine(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    return 0;
}
