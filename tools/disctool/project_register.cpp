// The programs-list entry and the application record as installer registry nodes.
#include "tools/disctool/project_register.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/registry_roots.h"
#include "core/schema.h"
#include "core/text.h"

namespace disctool {

using core::DataGroup;
using core::DataValue;

// Indexed by InstallScope's value: per-machine is 0 and per-user is 1, the order ParseInstallScope
// relies on.
const char* const kInstallScopeNames[2] = {"per-machine", "per-user"};

// The match is exact and case-sensitive. On no match, *scope is left untouched and false is
// returned.
bool ParseInstallScope(std::string_view text, InstallScope* scope) {
    for (int i = 0; i < 2; ++i)
        if (text == kInstallScopeNames[i]) return *scope = InstallScope(i), true;
    return false;
}

namespace {

// AddValues splits these paths at backslashes. The "[ApplicationID]" part may also match a key the
// project named with the literal application ID.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ApplicationID]";
// The record the runtime reads to find an installed copy ("-restart").
const char kRecordKey[] = "Software\\Trelvo\\Autorun\\[ApplicationID]";
const char kEstimatedSize[] = "EstimatedSize";

// One value to add: dword picks number as a DWORD; otherwise text is written as a string.
struct Value {
    std::string name;
    bool dword;
    std::string text;
    uint32_t number;
};

// Creates a child of parent, marked with its item kind and with flags set to 0.
DataGroup* NewNode(DataGroup* parent, const std::string& name, core::schema::NodeKind item) {
    DataGroup* g = parent->AddChild(name);
    DataValue kind;
    kind.SetInt32(item);
    g->SetValue(core::schema::kItem, kind);
    DataValue flags;
    flags.SetInt32(0);
    g->SetValue(core::schema::kFlags, flags);
    return g;
}

// The child whose name Windows takes for name (letter case does not count).
DataGroup* Child(DataGroup* parent, std::string_view name, std::string_view alias) {
    // The first match wins. The alias lets a key written with the literal application ID stand for
    // "[ApplicationID]".
    for (auto& [existing, child] : parent->Children())
        if (core::EqualsNoCase(existing, name) || (!alias.empty() && core::EqualsNoCase(existing, alias)))
            return child.get();
    return nullptr;
}

int32_t ItemOf(const DataGroup& g) { return g.GetValue(core::schema::kItem).Int(); }

std::string AddValues(DataGroup* root, const char* hive, const std::string& keyPath, const std::vector<Value>& values,
                      const std::string& applicationId, std::vector<std::string>* estimatedSizeAt) {
    // at records each node's stored name, in the project's own letter case, because
    // SetEstimatedSize later finds them by exact name.
    std::vector<std::string> at = {hive};
    DataGroup* node = Child(root, hive, "");
    if (!node) node = NewNode(root, hive, core::schema::kItemRegistryKey);
    // Only the first key under a hive is installed.
    if (!node->Children().empty() && !Child(node, "Software", ""))
        return std::string(hive) + "'s top key is '" + node->Children().begin()->first +
               "', and only one top key is installed: put it below Software, where the entry goes";
    // Splits keyPath at backslashes: "A\B" gives "A" then "B". After the last part, start passes
    // the end and the loop ends.
    for (size_t start = 0; start <= keyPath.size();) {
        size_t end = keyPath.find('\\', start);
        if (end == std::string::npos) end = keyPath.size();
        const std::string part = keyPath.substr(start, end - start);
        DataGroup* next = Child(node, part, part == "[ApplicationID]" ? applicationId : "");
        // A node of another kind standing where a key is needed stops the whole registration with
        // a reason.
        if (next && ItemOf(*next) != core::schema::kItemRegistryKey)
            return "'" + next->Name() + "' in " + hive + " is a value where the entry needs the key " + part;
        node = next ? next : NewNode(node, part, core::schema::kItemRegistryKey);
        at.push_back(node->Name());
        start = end + 1;
    }
    for (const Value& v : values) {
        if (Child(node, v.name, "")) continue;  // the project's own value wins
        DataGroup* value = NewNode(node, v.name, v.dword ? core::schema::kItemRegistryDword : core::schema::kItemRegistryString);
        DataGroup data;
        if (v.dword) data.SetValue("DWord", DataValue(v.number));
        else data.SetValue("String", DataValue(std::string_view(v.text)));
        value->SetValue(core::schema::kData, DataValue(data));
        // The path is recorded only when this call added EstimatedSize, so a value the project
        // wrote itself leaves estimatedSizeAt empty.
        if (v.name == kEstimatedSize && estimatedSizeAt) {
            *estimatedSizeAt = at;
            estimatedSizeAt->push_back(v.name);
        }
    }
    return "";
}

}  // namespace

std::string AddRegistration(DataGroup* registryRoot, const Registration& r, std::vector<std::string>* estimatedSizeAt) {
    // Cleared first, so that an empty result means no EstimatedSize was added.
    if (estimatedSizeAt) estimatedSizeAt->clear();
    const std::string setup = "[TargetFolder]\\Setup.exe";
    std::vector<Value> entry = {
        {"DisplayName", false, "[ApplicationName]", 0},
        {"InstallLocation", false, "[TargetFolder]", 0},
        {"DisplayIcon", false, setup, 0},
        // Quoted: the folder may hold blanks.
        {"UninstallString", false, "\"" + setup + "\" -uninst", 0},
        {"QuietUninstallString", false, "\"" + setup + "\" -uninst -silent", 0},
        {kEstimatedSize, true, "", r.estimatedKb},
        // Install lines cannot compute the day: the disc's build date stands for it.
        {"InstallDate", false, r.installDate, 0},
        {"NoModify", true, "", 1},
        {"NoRepair", true, "", 1},
    };
    if (!r.version.empty()) entry.push_back({"DisplayVersion", false, r.version, 0});
    if (!r.publisher.empty()) entry.push_back({"Publisher", false, r.publisher, 0});
    const std::vector<Value> record = {
        {"AppInstalled", true, "", 1},
        {"AppName", false, "[ApplicationName]", 0},
        {"InstalledFolder", false, "[TargetFolder]", 0},
    };
    const bool perUser = r.scope == InstallScope::PerUser;
    // Per-machine installs use the machine hive and per-user installs the current user's hive, for
    // both the entry and the record.
    const char* home = perUser ? core::kHiveCurrentUser : core::kHiveLocalMachine;
    // The calls run in order and stop at the first one that returns a reason. Nodes added by
    // earlier calls stay in the tree.
    std::string why = AddValues(registryRoot, home, kUninstallKey, entry, r.applicationId, estimatedSizeAt);
    if (why.empty()) why = AddValues(registryRoot, home, kRecordKey, record, r.applicationId, nullptr);
    // The runtime looks for the record of a machine-wide install under the user's key too.
    if (why.empty() && !perUser)
        why = AddValues(registryRoot, core::kHiveCurrentUser, kRecordKey, record, r.applicationId, nullptr);
    return why;
}

// Follows at by exact child names from registryRoot. Returns false when a name is missing, at is
// empty, or the node has no Data group.
bool SetEstimatedSize(DataGroup* registryRoot, const std::vector<std::string>& at, uint64_t bytes) {
    DataGroup* node = registryRoot;
    for (const std::string& name : at) {
        auto it = node->Children().find(name);
        if (it == node->Children().end()) return false;
        node = it->second.get();
    }
    DataValue* data = node->FindValue(core::schema::kData);
    if (at.empty() || !data || !data->Group()) return false;
    data->Group()->SetValue("DWord", DataValue(KiloBytes(bytes)));
    return true;
}

uint32_t KiloBytes(uint64_t bytes) {
    // Rounds up: 0 gives 0, 1 gives 1, 1024 gives 1 and 1025 gives 2.
    const uint64_t kb = bytes / 1024 + (bytes % 1024 != 0);
    // Very large sizes saturate at UINT32_MAX instead of wrapping.
    return kb > UINT32_MAX ? UINT32_MAX : uint32_t(kb);
}

int64_t BuildTime() {
    // Testing the first character rejects empty text, signs and leading blanks, all of which
    // strtoull would accept.
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e >= '0' && *e <= '9') {
        char* end = nullptr;
        unsigned long long v = std::strtoull(e, &end, 10);
        // The whole variable must be digits and fit in 32 bits; anything else falls back to the
        // current time.
        if (!*end && v <= 0xFFFFFFFFull) return int64_t(v);
    }
    return int64_t(std::time(nullptr));
}

std::string DateStamp(int64_t secondsSince1970) {
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm day{};
    // gmtime_r gives the UTC calendar day; for example, 0 gives "19700101".
    gmtime_r(&t, &day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return text;
}

bool IsUninstallEntry(std::string_view keyPath) {
    const std::string lower = core::ToLowerAscii(keyPath);
    const std::string marker = "microsoft\\windows\\currentversion\\uninstall\\";
    const size_t at = lower.find(marker);
    // The marker must start the path or follow a backslash, so "XMicrosoft\Windows\..." does not
    // match. Only the first occurrence of the marker is tested.
    if (at == std::string::npos || (at != 0 && lower[at - 1] != '\\')) return false;
    const std::string entry = lower.substr(at + marker.size());
    // Exactly one non-empty part must follow. "...\Uninstall\App" is an entry; "...\Uninstall\"
    // and "...\Uninstall\App\Sub" are not.
    return !entry.empty() && entry.find('\\') == std::string::npos;
}

bool ProgramQuoted(std::string_view command) {
    const size_t start = command.find_first_not_of(" \t");
    // A blank command has no program to split and counts as quoted.
    if (start == std::string_view::npos) return true;
    // A leading quote counts only when a closing quote follows it.
    if (command[start] == '"') return command.find('"', start + 1) != std::string_view::npos;
    const std::string_view program = command.substr(start, command.find_first_of(" \t", start) - start);
    // The program is the text up to the first blank or tab, or to the end if there is none.
    // "[TargetFolder]\Setup.exe -uninst" gives false; "setup.exe -x" gives true.
    return program.find_first_of("\\/[") == std::string_view::npos;
}

}  // namespace disctool
