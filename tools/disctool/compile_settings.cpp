// The project's settings and its controllers with their actions and
// dependencies, and the check of the files those actions name.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/guid.h"
#include "core/registry_roots.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/program_resources.h"
#include "tools/disctool/project_compiler.h"

namespace disctool::compiler {

// Reads a project's top-level settings into the output tree, then its numbered controllers with
// their typed action and dependency records, and finally checks the files those actions name.
// Settings checks each key from RootSettings() and writes every flag it names with a default. It
// also sets the useInstaller_ and hasInstaller_ fields that TypedRecord reads, so it has to run
// before Controllers for the install check to see the project's choice. TypedRecord turns one
// action or dependency into a DataGroup and queues launch, open and copy file names in
// fileReferences_. CheckFileReferences later compares those names with the disc's files and
// packageNames_, and reports problems through Error and Warn.
void Compiler::Settings(const Map& root) {
    DataGroup& tree = out_->tree;
    std::map<std::string, bool> flags;
    for (const SettingSpec& s : RootSettings()) {
        YAML::Node n = root[s.name];
        if (!n.IsDefined()) {
            // A missing required key is reported unless the same name appears in root.misspelled.
            if (s.required && !root.misspelled.count(s.name)) Error(root.node, "missing required key '%s'", s.name);
            continue;
        }
        switch (s.kind) {
        case SettingSpec::Text:
        case SettingSpec::LongText: {
            std::string text;
            // DefaultLanguage goes through LanguageName instead of Text; every other text setting
            // is stored as read.
            const bool language = !std::strcmp(s.name, "DefaultLanguage");
            if (language ? LanguageName(n, s.name, &text) : Text(n, s.name, &text)) tree.SetValue(s.name, TextValue(text));
            break;
        }
        case SettingSpec::Bool: {
            bool b;
            // Booleans are only collected here; the flag calls below write them, each with its own
            // default when the key was absent.
            if (Bool(n, s.name, &b)) flags[s.name] = b;
            break;
        }
        case SettingSpec::Int: {
            int64_t v;
            // Integer settings must lie in 1..kMaxSide. The name picks the field: Width sets
            // width_, and any other integer setting sets height_.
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
        // A given value wins over the fallback, so every flag named below ends up in the tree
        // whether or not the source set it.
        bool v = flags.count(key) ? flags[key] : fallback;
        tree.SetValue(key, BoolValue(v));
        return v;
    };
    flag("RuntimeCaption", true);
    flag("RuntimeBorder", true);
    flag("RuntimeShowLangDlgAtAll", true);
    flag("RuntimeShowLangDlg", false);
    hasInstaller_ = root.Has("Installer");
    // UseInstaller defaults to whether an Installer key exists, and UseInstallerStartMenu defaults
    // to the resulting UseInstaller. A project with an Installer and neither flag gets both on.
    useInstaller_ = flag("UseInstaller", hasInstaller_);
    flag("UseInstallerStartMenu", useInstaller_);
    rightAligned_ = flag("RightAligned", false);
    flag("TestMode", false);
    // PlayIntroSound defaults on only when IntroSound exists, so the check below can only fire for
    // an explicit true: PlayIntroSound: true with no IntroSound gives play true and an error.
    bool play = flag("PlayIntroSound", root.Has("IntroSound"));
    flag("LoopIntroSound", false);
    flag("ShowLicense", root.Has("License"));
    flag("ShowRegistration", false);
    // Both sides need a positive value, and an accepted Width or Height is always at least 1.
    sizeKnown_ = width_ > 0 && height_ > 0;
    if (play && !root.Has("IntroSound")) Error(root["PlayIntroSound"], "PlayIntroSound is on but no IntroSound is given");
    // These three keys are always present in the tree; absent ones get an empty text or "1.0".
    if (!root.Has("AltApplicationName")) tree.SetValue("AltApplicationName", TextValue(""));
    if (!root.Has("WizardVer")) tree.SetValue("WizardVer", TextValue("1.0"));
    if (!root.Has("License")) tree.SetValue("License", TextValue(""));
    // Reads back the stored value, so defaultLanguage_ is left unset when DefaultLanguage was
    // missing or LanguageName refused it. The node below is kept in either case.
    if (const DataValue* v = tree.FindValue("DefaultLanguage")) defaultLanguage_ = v->Text();
    defaultLanguageNode_ = root["DefaultLanguage"];
    // An accepted ApplicationName also becomes the output's label.
    if (const DataValue* v = tree.FindValue("ApplicationName")) {
        out_->label = v->Text();
    }
    if (const DataValue* v = tree.FindValue("ExecutionLevel")) {
        const char* const* l = kExecutionLevels;
        // The value must equal one of the first three names in kExecutionLevels exactly, case
        // included.
        if (std::strcmp(v->Text(), l[0]) && std::strcmp(v->Text(), l[1]) && std::strcmp(v->Text(), l[2]))
            Error(root["ExecutionLevel"], "ExecutionLevel must be %s, %s or %s", l[0], l[1], l[2]);
    }
    // Written out, default too; runtimes that predate it install for the machine anyway.
    if (const DataValue* v = tree.FindValue("InstallScope")) {
        // A present value has to parse into scope_; when the key is absent, scope_ is not set
        // here.
        if (!ParseInstallScope(v->Text(), &scope_))
            Error(root["InstallScope"], "InstallScope must be %s or %s", kInstallScopeNames[0], kInstallScopeNames[1]);
    } else {
        tree.SetValue("InstallScope", TextValue(kInstallScopeNames[0]));
    }
    publisherNode_ = root["Publisher"];
    uint16_t parts[4];
    // parts only receives the parse and is not read afterwards; a failed parse is reported with
    // the rule spelled out in the message.
    if (const DataValue* v = tree.FindValue("Version"); v && !ParseFileVersion(v->Text(), parts))
        Error(root["Version"], "Version must be one to four numbers from 0 to 65535 with dots between (1.2.3)");
}

// Returns false when the type or any key is rejected; the caller drops such records.
bool Compiler::TypedRecord(const YAML::Node& n, schema::TypeTable table, const char* what,
                           DataGroup* out) {
    // A record is either a map with a Type key or a bare scalar that is itself the type name.
    YAML::Node typeNode = n.IsMap() ? n["Type"] : n;
    if (!typeNode.IsDefined()) return Error(n, "%s without 'Type'", what), false;
    if (!typeNode.IsScalar()) return Error(typeNode, "the type of %s must be a name", what), false;
    const schema::RecordType* type = nullptr;
    // A type matches by name or by its numeric code written in decimal. The loop does not stop at
    // a match, so the last matching row wins.
    for (const schema::RecordType& t : table)
        if (typeNode.Scalar() == t.name || typeNode.Scalar() == std::to_string(t.code)) type = &t;
    if (!type) {
        std::string names;
        // Builds the comma-separated list of valid names for the message, with no separator before
        // the first.
        for (const schema::RecordType& t : table) names += std::string(names.empty() ? "" : ", ") + t.name;
        return Error(typeNode, "unknown %s '%s' (one of: %s)", what, typeNode.Scalar().c_str(), names.c_str()), false;
    }
    // The type code is stored before any key is checked, so the record keeps its type even when a
    // key fails later.
    out->SetValue(schema::kType, IntValue(type->code));
    // Only install actions are checked against the installer fields set by Settings. With
    // UseInstaller off, an existing Installer gives a warning and a missing one an error; neither
    // changes the return value.
    if (table.data() == schema::kActionTypes && type->code == schema::kActionInstall && !useInstaller_) {
        if (hasInstaller_) Warn(typeNode, "UseInstaller is off: the install action's wizard would install nothing");
        else Error(typeNode, "the install action needs an Installer, and this project has none");
    }
    // The scalar form has no keys, so the record is complete once its type is stored.
    if (!n.IsMap()) return true;
    // Only Type and the keys of the matched type are allowed; ReadMap gets a label such as "action
    // 'NAME'" for its messages.
    std::vector<std::string> allowed = {"Type"};
    for (const schema::RecordKey& k : type->keys) allowed.push_back(k.name);
    Map m = ReadMap(n, (std::string(what) + " '" + type->name + "'").c_str(), allowed);
    // ok collects each key's result with &=, so one bad key fails the record while the remaining
    // keys are still checked and reported.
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
                // Each Language value is also queued with its node in languageChecks_.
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
            // Integer keys take any 32-bit signed value.
            if ((ok &= Int(v, k.name, INT32_MIN, INT32_MAX, &number))) out->SetValue(k.name, IntValue(number));
            break;
        case schema::KeyKind::Root: {
            // A source may also give a root's short name, in the order of the root table.
            static const char* const shortRoots[] = {"HKCR", "HKCU", "HKLM"};
            // The index r pairs both tables, so the short names have to stay as long as
            // core::kRegistryRoots.
            static_assert(std::size(shortRoots) == std::size(core::kRegistryRoots));
            const core::RegistryRoot* found = nullptr;
            // A non-scalar never matches and falls to the error below, like an unknown name.
            for (size_t r = 0; r < std::size(core::kRegistryRoots); ++r)
                if (v.IsScalar() && (v.Scalar() == core::kRegistryRoots[r].name || v.Scalar() == shortRoots[r]))
                    found = &core::kRegistryRoots[r];
            if (!found) {
                ok = false;
                Error(v, "'Root' must be HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
            } else {
                // The root is stored as the table row's number, not as its text.
                out->SetValue(k.name, IntValue(found->number));
            }
            break;
        }
        case schema::KeyKind::RegType:
            if (v.IsScalar() && (v.Scalar() == "dword" || v.Scalar() == "string")) {
                // dword is stored as 0 and string as 1.
                out->SetValue(k.name, IntValue(v.Scalar() == "dword" ? 0 : 1));
            } else {
                ok = false;
                Error(v, "'RegType' must be dword or string");
            }
            break;
        case schema::KeyKind::Color:
            // A colour is either "#RRGGBB" with exactly six hex digits, or plain decimal digits,
            // which are stored unchanged when Int accepts them in 0..0xFFFFFF.
            if (v.IsScalar() && v.Scalar().size() == 7 && v.Scalar()[0] == '#' &&
                v.Scalar().find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                // Example: "#1B2A4A" parses to 0x1B2A4A, and the byte swap below stores 0x4A2A1B.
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
    // Launch, open and copy actions name a file, under the key Filename, URL or Source
    // respectively.
    const bool namesFile = table.data() == schema::kActionTypes &&
                           (type->code == schema::kActionLaunch || type->code == schema::kActionOpen ||
                            type->code == schema::kActionCopy);
    // Only a record with no failed key and a non-empty name is queued, with its Directory (empty
    // when absent) and the key's location for later messages.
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

// Each numbered controller becomes a child group keyed "1", "2", … in input order, holding its ID,
// flags, sound and its Actions and Dependencies records.
void Compiler::Controllers(const YAML::Node& n) {
    DataGroup* group = out_->tree.AddChild(schema::kControllers);
    std::vector<YAML::Node> entries = Numbered(n, "Controllers");
    // An empty but present list is reported only while errors_ is still zero.
    if (n.IsDefined() && entries.empty() && errors_ == 0) Error(n, "a menu needs at least one controller");
    // IDs seen so far; derived and explicit IDs share this set for the duplicate check.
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
                // An explicit ID must be 38 characters with braces at both ends, and
                // core::ParseGuidText must accept the 36 between them.
                if (id.size() != 38 || id[0] != '{' || id[37] != '}' ||
                    !core::ParseGuidText(std::string_view(id).substr(1, 36), guid))
                    Error(m["ID"], "'ID' must be a braced GUID such as {0A1B2C3D-0000-4000-8000-000000000001}");
            }
        } else if (m.Has("Name")) {
            // Without an ID the name decides it, so two controllers with the same Name collide in
            // the check below, which is why that message asks for different names.
            id = ControllerIdFromName(name);
        } else {
            Error(e, "controller %zu needs a Name (or an ID)", i + 1);
        }
        if (!id.empty()) {
            // insert gives false in .second for a repeat, which is reported with the 1-based
            // controller number.
            if (!ids.insert(id).second) Error(e, "controller %zu: ID %s is used twice (names must differ)", i + 1, id.c_str());
            c.SetValue("ID", TextValue(id));
        }
        bool b;
        // Selectable defaults to true; a present value that Bool rejects counts as false.
        c.SetValue("Selectable", BoolValue(m.Has("Selectable") ? (Bool(m["Selectable"], "Selectable", &b) && b) : true));
        c.SetValue("Invisible", BoolValue(m.Has("Invisible") && Bool(m["Invisible"], "Invisible", &b) && b));
        bool useSound = m.Has("Sound");
        // UseSound follows whether Sound is present, unless UseSound is given and Bool accepts it.
        if (m.Has("UseSound") && Bool(m["UseSound"], "UseSound", &b)) useSound = b;
        c.SetValue("UseSound", BoolValue(useSound));
        if (m.Has("Sound")) {
            DataValue sound;
            if (Sound(m["Sound"], "Sound", &sound)) c.SetValue("Sound", sound);
        } else if (useSound) {
            Error(e, "UseSound is on but the controller has no Sound");
        }
        // Both lists run through the same loop, and the first letter tells Actions from
        // Dependencies.
        for (const char* listKey : {"Actions", "Dependencies"}) {
            const bool actions = listKey[0] == 'A';
            DataValue::List list;
            YAML::Node ln = m[listKey];
            // A null value, as from a key written with nothing after it, counts as an empty list;
            // anything else that is not a sequence is an error.
            if (ln.IsDefined() && !ln.IsNull() && !ln.IsSequence()) {
                Error(ln, "'%s' must be a list", listKey);
            } else if (ln.IsDefined()) {
                for (const YAML::Node& r : ln) {
                    DataGroup record;
                    const schema::TypeTable table = actions ? schema::TypeTable(schema::kActionTypes)
                                                            : schema::TypeTable(schema::kDependencyTypes);
                    // Records for which TypedRecord returns false are left out of the list.
                    if (TypedRecord(r, table, actions ? "action" : "dependency", &record))
                        list.push_back(GroupValue(record));
                }
            }
            // The key is always written, as an empty list when it is absent or not a list.
            DataValue v;
            v.SetList(std::move(list));
            c.SetValue(listKey, v);
        }
        // Every controller is recorded in controllers_, even one with an empty name or ID.
        controllers_.push_back({name, id});
        group->SetValue(std::to_string(i + 1), GroupValue(c));
    }
}

namespace {

// Programs that Windows finds by name alone (system folders, the Windows folder).
const char* const kSystemPrograms[] = {
    "calc",     "charmap", "cmd",      "command", "control", "cscript", "dxdiag",   "explorer", "hh",
    "iexplore", "msiexec", "msinfo32", "mspaint", "notepad", "pbrush",  "regedit",  "regedt32", "rundll32",
    "sndvol32", "taskmgr", "winhelp",  "winhlp32", "wmplayer", "wordpad", "write",  "wscript",  "powershell"};

// Brings a path to the form used for comparisons. "./Docs//Read.TXT" turns into
// ".\Docs\\Read.TXT", then loses its ".\" prefix and the doubled backslash, and ends as
// "docs\read.txt".
std::string NormalPath(std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    while (p.compare(0, 2, ".\\") == 0) p.erase(0, 2);
    // Each pass removes one backslash of a doubled pair, so longer runs shrink to a single one.
    for (size_t at; (at = p.find("\\\\")) != std::string::npos;) p.erase(at, 1);
    return core::ToLowerAscii(p);
}


}  // namespace

// Files that actions name: a copy reads Setup.pac (or the disc), a launch or
// an open starts a file on the disc or a program Windows finds by name. Names
// with a text key or an environment variable are only known when they run.
void Compiler::CheckFileReferences() {
    // These four names always count as on the disc, next to every file in discFiles, all in
    // normalized lower-case form.
    std::set<std::string> disc = {"setup.exe", "setup.pac", "autorun.inf", "dsetup.dll"};
    for (const DiscFile& f : out_->discFiles) disc.insert(NormalPath(f.name));
    for (const FileReference& r : fileReferences_) {
        std::string file = r.file;
        if (r.action == schema::kActionLaunch) {  // the first word of the command line
            // A quoted command keeps what lies between the quotes, and an unquoted one stops at
            // the first space. So 'My App.exe' in quotes followed by /s gives My App.exe, and
            // tool.exe /q gives tool.exe. A quote with no closing one keeps the rest of the text.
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
        // Directory and file are joined before normalizing, so Directory "Docs" with "Read.txt" is
        // looked up as "docs\read.txt".
        const std::string path = NormalPath(r.directory.empty() ? file : r.directory + "\\" + file);
        // Messages quote the name as written, converted to UTF-8, not the normalized path.
        const std::string utf8 = AnsiToUtf8(r.file);
        if (r.action == schema::kActionCopy) {
            // A copy source may be any name in packageNames_ or on the disc; a miss is an error,
            // unlike the warnings given for launch and open.
            if (!packageNames_.count(path) && !disc.count(path))
                ErrorAt(r.where, "copy: '%s' is not in Setup.pac (nor on the disc), where the copy reads its Source",
                        utf8.c_str());
            continue;
        }
        const bool noExtension = fs::path(path).extension().empty();
        // A launch without an extension also matches the same name plus .exe on the disc, so
        // "setup" finds "setup.exe".
        if (disc.count(path) || (r.action == schema::kActionLaunch && noExtension && disc.count(path + ".exe"))) continue;
        // Only a bare launch name with no folder can be a system program. The lower-cased path is
        // compared, so "Notepad.EXE" gives stem "notepad" and extension ".exe" and is accepted.
        if (r.action == schema::kActionLaunch && r.directory.empty() && path.find('\\') == std::string::npos) {
            std::string stem = noExtension ? path : fs::path(path).stem().string();
            std::string ext = fs::path(path).extension().string();
            bool system = false;
            // Only no extension, .exe or .com count, so "notepad.txt" still gets the warning.
            for (const char* p : kSystemPrograms) system |= stem == p && (ext.empty() || ext == ".exe" || ext == ".com");
            if (system) continue;
        }
        const bool launch = r.action == schema::kActionLaunch;
        WarnAt(r.where, "%s: '%s' is not on the disc%s", launch ? "launch" : "open",
               AnsiToUtf8(r.directory.empty() ? file : r.directory + "\\" + file).c_str(),
               launch ? " and is no program Windows finds by name" : "");
    }
}

}  // namespace disctool::compiler
