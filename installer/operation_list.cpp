/*
 * Turns the project's three installer trees into create lines, and supplies small text helpers for
 * install lines and the uninstall log. A Walker holds the output list and the optional rejection
 * list. Each tree is walked pre-order from the first child of its root: a node's "item" value
 * decides which line, if any, it adds, and then its children are visited in map order with their
 * names joined to the path by "\\". Every line passes through Add, which turns away a node whose
 * fields hold "|". NormalizedFolder, FormatWithArgument and BuildUninstallLog do not use the
 * walker.
 */
#include "installer/operation_list.h"

#include <cstdio>

namespace installer {

namespace {

using core::DataGroup;

// A node without an "item" value reads as -1.
int32_t Item(const DataGroup& node) {
    const core::DataValue* v = node.FindValue(core::schema::kItem);
    return v ? v->Int() : -1;
}

// Null when the node has no data; DataText then gives empty text, so such a node still yields a
// full line.
const DataGroup* Data(const DataGroup& node) {
    const core::DataValue* v = node.FindValue(core::schema::kData);
    return v ? v->Group() : nullptr;
}

std::string DataText(const DataGroup* data, const char* key) {
    const core::DataValue* v = data ? data->FindValue(key) : nullptr;
    return v ? std::string(v->Text()) : std::string();
}

class Walker {
public:
    Walker(OperationList* list, std::vector<RejectedNode>* rejected) : list_(list), rejected_(rejected) {}

    // Folder and file nodes add a line; any other node adds nothing, but its children are still
    // walked. Example: top "App", folder "bin", file "a.dll" gives target "App\\bin\\a.dll" and
    // copy source "bin\\a.dll".
    void Files(const DataGroup& node, const std::string& path) {
        switch (Item(node)) {
        case kItemFolder: Add(path, OperationKind::kCreateFolder, {path}); break;
        case kItemFile: Add(path, OperationKind::kCopyFile, {CopySource(node), path}); break;
        default: break;
        }
        for (const auto& [name, child] : node.Children()) Files(*child, Join(path, name));
    }

    // The path starts with the top key's name. A value node splits it at the last "\\":
    // "Software\\App\\Ver" gives key "Software\\App" and name "Ver". A value that is itself the
    // top node has no "\\" and is rejected; its children are still walked.
    void Registry(const DataGroup& node, const std::string& hive, const std::string& path) {
        int32_t item = Item(node);
        if (item == kItemRegistryKey) {
            Add(path, OperationKind::kCreateRegistryKey, {hive, path});
        } else if (item == kItemRegistryString || item == kItemRegistryDword) {
            size_t cut = path.rfind('\\');
            if (cut == std::string::npos) {
                Reject(hive + "\\" + path, "a registry value directly under the hive");
            } else {
                std::string key = path.substr(0, cut), name = node.Name();
                const DataGroup* data = Data(node);
                if (item == kItemRegistryString) {
                    Add(path, OperationKind::kCreateRegistryString, {hive, key, name, DataText(data, "String")});
                } else {
                    // A missing "DWord" is written as "0".
                    const core::DataValue* dword = data ? data->FindValue("DWord") : nullptr;
                    Add(path, OperationKind::kCreateRegistryDword,
                        {hive, key, name, std::to_string(dword ? dword->Word() : 0)});
                }
            }
        }
        for (const auto& [name, child] : node.Children()) Registry(*child, hive, Join(path, name));
    }

    // The shortcut fields follow the line's order: path, target, parameters, current folder, icon
    // name, icon index. A missing index becomes "0".
    void StartMenu(const DataGroup& node, const std::string& path) {
        int32_t item = Item(node);
        if (item == kItemStartMenuFolder) {
            Add(path, OperationKind::kCreateStartMenuFolder, {path});
        } else if (item == kItemShortcut) {
            const DataGroup* data = Data(node);
            const core::DataValue* index = data ? data->FindValue("IconIndex") : nullptr;
            Add(path, OperationKind::kCreateShortcut,
                {path, DataText(data, "Target"), DataText(data, "Params"), DataText(data, "CurrentDir"),
                 DataText(data, "IconName"), std::to_string(index ? index->Int() : 0)});
        }
        for (const auto& [name, child] : node.Children()) StartMenu(*child, Join(path, name));
    }

private:
    // An empty path gives just the name, so no path begins with a separator.
    static std::string Join(const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "\\" + name;
    }

    // The node path without its first component: the file's name relative to
    // the top folder, which is how the package and the disc name it.
    static std::string CopySource(const DataGroup& node) {
        // Climbs until the files-root ancestor, keeping the path one step short of the full one.
        // For "a.dll" under "bin" under "App", it returns "bin\\a.dll". A file directly below the
        // root returns empty.
        std::string current = node.Name(), remembered;
        for (const DataGroup* up = node.Parent(); up && Item(*up) != kItemFilesRoot; up = up->Parent()) {
            remembered = current;
            current = up->Name() + "\\" + current;
        }
        return remembered;
    }

    // The path is used only for the rejection report. One field holding "|" drops the node's whole
    // line.
    void Add(const std::string& path, OperationKind kind, std::initializer_list<std::string_view> fields) {
        for (std::string_view f : fields)
            if (f.find('|') != std::string_view::npos) {
                Reject(path, "\"|\" in a name or text would split the install line");
                return;
            }
        list_->push_back(OperationLine(kind, fields));
    }

    // Without a rejection list, refused nodes are left out silently.
    void Reject(const std::string& path, const char* reason) {
        if (rejected_) rejected_->push_back({path, reason});
    }

    OperationList* list_;
    std::vector<RejectedNode>* rejected_;
};

// The first child of a group in map order, or null.
const DataGroup* FirstChild(const DataGroup& group) {
    // Only this child is walked; any sibling of it under the root is ignored.
    return group.Children().empty() ? nullptr : group.Children().begin()->second.get();
}

}  // namespace

// A null tree, or one without an "Install Target" group, passes a null root, and that tree adds
// nothing.
void BuildOperationList(const DataGroup* files, const DataGroup* registry, const DataGroup* startMenu,
                        OperationList* list, std::vector<RejectedNode>* rejected) {
    BuildOperationListFromRoots(files ? files->FindGroup(core::schema::kInstallTarget) : nullptr,
                                registry ? registry->FindGroup(core::schema::kInstallTarget) : nullptr,
                                startMenu ? startMenu->FindGroup(core::schema::kInstallTarget) : nullptr, list, rejected);
}

void BuildOperationListFromRoots(const DataGroup* filesRoot, const DataGroup* registryRoot,
                                 const DataGroup* startMenuRoot, OperationList* list,
                                 std::vector<RejectedNode>* rejected) {
    Walker walker(list, rejected);
    if (filesRoot)
        if (const DataGroup* top = FirstChild(*filesRoot)) walker.Files(*top, top->Name());
    // Each child of the registry root is a hive; its name becomes the hive field, and only its
    // first child is walked as the top key.
    if (registryRoot)
        for (const auto& [hive, node] : registryRoot->Children())
            if (const DataGroup* top = FirstChild(*node)) walker.Registry(*top, node->Name(), top->Name());
    if (startMenuRoot)
        if (const DataGroup* top = FirstChild(*startMenuRoot)) walker.StartMenu(*top, top->Name());
}

// Blanks and tabs are trimmed first. Example: " C:/a//b/ " becomes "C:\\a\\b".
std::string NormalizedFolder(std::string_view folder) {
    while (!folder.empty() && (folder.front() == ' ' || folder.front() == '\t')) folder.remove_prefix(1);
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t')) folder.remove_suffix(1);
    std::string out;
    for (size_t i = 0; i < folder.size(); ++i) {
        char c = folder[i] == '/' ? '\\' : folder[i];
        // The two backslashes that open a network path are one mark, not a doubling.
        if (c == '\\' && !out.empty() && out.back() == '\\' && !(out.size() == 1 && i == 1)) continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '\\' && !(out.size() == 3 && out[1] == ':') && out != "\\\\") out.pop_back();
    return out;
}

// Only the first "%s" is replaced. The argument goes in literally, so a "%" in it is never read as
// a format. Without "%s", the format comes back unchanged.
std::string FormatWithArgument(std::string_view format, std::string_view argument) {
    size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    std::string out(format.substr(0, at));
    out += argument;
    out += format.substr(at + 2);
    return out;
}

// The undo records keep the order they are given in, and "Stamps" is written only when there are
// stamps.
core::DataGroup BuildUninstallLog(const std::vector<std::string>& undo, bool rightAligned,
                                  const std::vector<std::string>& stamps) {
    auto textList = [](const std::vector<std::string>& lines) {
        core::DataValue::List list;
        list.reserve(lines.size());
        for (const std::string& line : lines) list.emplace_back(std::string_view(line));
        return list;
    };
    core::DataGroup log;
    log.SetValue("ToDo", core::DataValue(textList(undo)));
    log.SetValue("RightAligned", core::DataValue(rightAligned));
    if (!stamps.empty()) log.SetValue("Stamps", core::DataValue(textList(stamps)));
    return log;
}

}  // namespace installer
