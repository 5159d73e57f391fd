// The three installer trees (files, registry, Start menu) and the
// programs-list entry that Installer: { Register: true } adds.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <iterator>

#include "core/registry_roots.h"
#include "tools/disctool/project_compiler.h"

namespace disctool::compiler {

// Converts a name to the code page and checks it. Names holding '[' are recorded in usedTexts_
// with their place before the '|' and empty checks run. Callers skip the entry when this returns
// false.
bool Compiler::InstallerName(const YAML::Node& where, const std::string& utf8, std::string* ansi) {
    if (!Ansi(where, utf8, "name", ansi)) return false;
    if (ansi->find('[') != std::string::npos) usedTexts_.push_back({*ansi, At(where)});
    if (ansi->find('|') != std::string::npos) {
        Error(where, "'%s': \"|\" is not allowed in installer names (it separates the fields of install operations)",
              utf8.c_str());
        return false;
    }
    // Error returns nothing, so the comma expression reports and then yields false.
    if (ansi->empty()) return Error(where, "an installer name is empty"), false;
    return true;
}

// Texts read by Text face the same '|' rule as names.
bool Compiler::InstallerText(const YAML::Node& n, const char* key, std::string* ansi) {
    if (!Text(n, key, ansi)) return false;
    if (ansi->find('|') != std::string::npos) {
        Error(n, "'%s': \"|\" is not allowed in installer texts (it separates the fields of install operations)", key);
        return false;
    }
    return true;
}

// Finds or makes the child called name. An exact match is returned as it is, with an error when
// its kind differs. A name differing only in letter case is reported but still gets a node of its
// own, so Data and data become two children. A new node gets the kind in kItem and flags 0.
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

// Adds dir's entries below node in path order, so builds repeat. Folders recurse with a longer
// prefix; files become file nodes whose Data Path is their Setup.pac name and join the package
// under that name. An entry whose name fails a check is reported and left out. The result is false
// only when dir cannot be listed.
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
        // On a file system that allows '\' in names, one name would otherwise split into two
        // levels.
        if (name.find('\\') != std::string::npos) {
            Error(where, "%s: \"\\\" cannot be part of a file name on Windows", e.path().string().c_str());
            continue;
        }
        // Example: prefix bin and name a.dll give bin\a.dll.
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

// [TargetFolder] is made even for DiscFiles alone. The payload is added first so the DiscFiles
// check below sees its names. A DiscFiles entry gets a file node whose Path is the bare name and,
// unlike payload files, is not added to Setup.pac.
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
        // Only exact names are caught here; a name differing only in case reaches Node, which
        // reports it.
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

namespace {

// The path of a registry node below its hive, "\\" between keys.
std::string KeyPath(const DataGroup& key) {
    // Walks up, prepending names, and stops below the hive, whose parent is the kItemRegistryRoot
    // node. For App in HKEY_LOCAL_MACHINE\Software\Uninstall it gives Software\Uninstall\App.
    std::string path;
    for (const DataGroup* g = &key; g->Parent() && g->Parent()->Parent() &&
                                    g->Parent()->GetValue(schema::kItem).Int() != schema::kItemRegistryRoot;
         g = g->Parent())
        path = g->Name() + (path.empty() ? "" : "\\" + path);
    return path;
}

}  // namespace

// A mapping holding String or DWord is a value; any other mapping, or null, is a key. depth 0
// means the entries lie directly in the hive.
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
            // A value has exactly one of the two; with both, no node is made.
            if (vm.Has("String") && vm.Has("DWord")) {
                Error(v, "'%s' is either a String or a DWord", name.c_str());
                continue;
            }
            DataGroup data;
            const schema::NodeKind kind = vm.Has("String") ? schema::kItemRegistryString : schema::kItemRegistryDword;
            // The value's node is made even when its String or DWord fails to read; it then holds
            // an empty Data group.
            DataGroup* node = Node(key, ansi, kind, nodes.first);
            if (vm.Has("String")) {
                if (InstallerText(vm["String"], "String", &text)) data.SetValue("String", TextValue(text));
                const bool command = core::EqualsNoCase(ansi, "UninstallString") ||
                                     core::EqualsNoCase(ansi, "QuietUninstallString");
                // Checked only for the two uninstall command names, in a key whose path
                // IsUninstallEntry accepts; ProgramQuoted judges the text.
                if (command && IsUninstallEntry(KeyPath(*key)) && !ProgramQuoted(text))
                    Warn(vm["String"],
                         "'%s': the program's path is not in double quotes, so Windows cuts it at the first blank "
                         "of a folder such as C:\\Program Files (write \"\\\"[TargetFolder]\\\\Setup.exe\\\" -uninst\")",
                         ansi.c_str());
            } else {
                int64_t number;
                // A DWord takes 0 through UINT32_MAX and is stored as a 32-bit unsigned value.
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
        // Example: "A\B" makes key A and key B below it. A trailing or doubled backslash yields an
        // empty part, which InstallerName rejects; that ends the chain, and the keys made so far
        // stay.
        while (ok && start <= name.size()) {
            size_t end = name.find('\\', start);
            if (end == std::string::npos) end = name.size();
            std::string part;
            ok = InstallerName(nodes.first, name.substr(start, end - start), &part);
            if (ok) node = Node(node, part, schema::kItemRegistryKey, nodes.first);
            start = end + 1;
        }
        // A null value is an empty key; a mapping holds the next level's entries.
        if (ok && !v.IsNull()) RegistryEntries(v, node, depth + 1);
    }
}

// The allowed keys are the hive names of kRegistryRoots. Each hive becomes a key node below the
// root and gets its entries at depth 0.
void Compiler::RegistryTree(const YAML::Node& n, DataGroup* root) {
    std::vector<std::string> hives;
    for (const core::RegistryRoot& r : core::kRegistryRoots) hives.push_back(r.name);
    Map m = ReadMap(n, "Registry", hives);
    for (const auto& [hive, nodes] : m.entries) {
        // A per-user install runs without administrator rights.
        if (scope_ == InstallScope::PerUser && hive == core::kHiveLocalMachine)
            Warn(nodes.first, "InstallScope is per-user, and a standard user cannot write to HKEY_LOCAL_MACHINE: the "
                              "install would fail (write to HKEY_CURRENT_USER)");
        if (scope_ == InstallScope::PerUser && hive == core::kHiveClassesRoot)
            Warn(nodes.first, "InstallScope is per-user, and new keys of HKEY_CLASSES_ROOT go to HKEY_LOCAL_MACHINE\\"
                              "Software\\Classes, which a standard user cannot write: the install would fail (write to "
                              "HKEY_CURRENT_USER\\Software\\Classes)");
        DataGroup* h = Node(root, hive, schema::kItemRegistryKey, nodes.first);
        RegistryEntries(nodes.second, h, 0);
        // A hive may hold only one top key; the error names the first two in the order Children
        // keeps them.
        if (h->Children().size() > 1)
            Error(nodes.first,
                  "%s holds %zu top keys ('%s', '%s', ...); only the first is installed: put them below one key",
                  hive.c_str(), h->Children().size(), h->Children().begin()->first.c_str(),
                  std::next(h->Children().begin())->first.c_str());
    }
}

// A local struct carries a reference to the compiler so Folder can recurse while reaching its
// members. A mapping with Target is a shortcut; any other mapping, or null, is a folder, null
// being an empty one.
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
                    // All four texts are always stored, "" when absent or unreadable. IconIndex
                    // defaults to 0 and must fit in 32 signed bits.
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
    // As with registry hives, only one top entry is allowed.
    if (root->Children().size() > 1)
        Error(n, "the Start menu holds %zu top entries; only the first is installed: put them in one folder such as "
                 "[StartMenu]",
              root->Children().size());
}

// Register is read first into registerNode_ and register_; registerNode_ is where Register()
// places its messages. Each tree gets its own group, whose InstallTarget child is the root marked
// with the tree's root kind. All three trees are stored in out_->tree, even when empty.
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
    // Sums folders recursively. A file whose Path is a Setup.pac name is sized from its source
    // file. Otherwise it is a disc top file, sized from the first disc file of that name, or else
    // from the number options_.builtFiles holds for it. A Setup.exe among these sets
    // *installsSetup.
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
                // An unreadable disc file counts as 0 bytes.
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
    // Needs the registry tree's InstallTarget root and does nothing without it. The programs-list
    // data comes from the tree's ApplicationID, Version and Publisher values and from the build
    // time.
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
    // Reset so a missing or empty files tree gives 0. The sum starts at the first child of the
    // files root, the [TargetFolder] node that FilesTree makes.
    out_->installedBytes = 0;
    if (target && !target->Children().empty())
        out_->installedBytes = InstalledBytes(*target->Children().begin()->second, &out_->installsSetup);
    r.estimatedKb = KiloBytes(out_->installedBytes);
    // The entry's uninstall command runs [TargetFolder]\Setup.exe, hence the warning when
    // InstalledBytes saw no Setup.exe.
    if (!out_->installsSetup)
        Warn(registerNode_, "Register: the entry uninstalls with [TargetFolder]\\Setup.exe, which this install does "
                            "not copy (list Setup.exe in DiscFiles)");
    // An empty result from AddRegistration means success; anything else is the reason it failed.
    const std::string why = AddRegistration(root, r, &out_->estimatedSizeAt);
    if (!why.empty()) Error(registerNode_, "Register: %s", why.c_str());
}

}  // namespace disctool::compiler
