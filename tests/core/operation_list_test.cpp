/*
 * Exercises installer operation lists. BuildOperationList walks up to three data trees (files,
 * registry and start menu) beneath an "Install Target" node and emits pipe-separated operation
 * lines in that order; nodes it refuses can be reported through an optional vector. Tree builds
 * these inputs by path, giving each named node an item kind and optional data values. The
 * remaining tests cover the string helpers around the lines: splitting and formatting, parsing a
 * line into an Operation and back, the uninstall log's serialized bytes, and normalizing a typed
 * folder path.
 */
#include <gtest/gtest.h>

#include "core/data_group.h"
#include "installer/operation_list.h"

using namespace installer;
using core::DataGroup;
using core::DataValue;

namespace {

// Builds installer trees by path: Node("Install Target/[TargetFolder]/Data", kItemFolder).
class Tree {
public:
    // Walks the path one segment at a time. A child whose name matches exactly is reused and a
    // missing one is added, so a longer path extends the same branch. Only the final node gets
    // "item" and "flags"; a level created on the way has neither until its own path is added.
    // "Install Target/[TargetFolder]/Data" has the segments "Install Target", "[TargetFolder]" and
    // "Data". An existing final node keeps its children, but its item and flags are overwritten.
    DataGroup* Node(const std::string& path, int32_t item) {
        DataGroup* g = &root_;
        size_t start = 0;
        for (;;) {
            size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            DataGroup* next = nullptr;
            for (auto& [name, child] : g->Children())
                if (name == part) next = child.get();
            g = next ? next : g->AddChild(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        DataValue v;
        v.SetInt32(item);
        g->SetValue("item", v);
        g->SetValue("flags", DataValue(0u));
        return g;
    }
    // Read, modify, write: the node's current "data" group, if any, is copied, given the key and
    // stored back, so repeated calls accumulate keys on one node. An existing "data" value must
    // hold a group, because Group() is dereferenced unchecked.
    void Data(DataGroup* node, const std::string& key, const DataValue& value) {
        DataGroup data;
        if (const DataValue* old = node->FindValue("data")) data = *old->Group();
        data.SetValue(key, value);
        node->SetValue("data", DataValue(data));
    }
    const DataGroup* Root() const { return &root_; }

private:
    DataGroup root_;
};

// Builds a value through SetInt32, for data that must be an int32, such as the shortcut's
// IconIndex.
DataValue Int(int32_t n) {
    DataValue v;
    v.SetInt32(n);
    return v;
}

}  // namespace

// One tree of each kind, plus nodes that must add nothing. In the expected lines, folders and
// files below [TargetFolder] get backslash-joined paths. copy_file names the source relative to
// that folder and then the full destination. The dword line carries hive, key path, value name and
// value. The shortcut line lists name, target, parameters, working folder, icon file and icon
// index, and the empty Params leaves an empty field.
TEST(OperationList, TheThreeExamples) {
    Tree files, registry, menu;
    files.Node("Install Target", kItemFilesRoot);
    files.Node("Install Target/[TargetFolder]", kItemFolder);
    files.Node("Install Target/[TargetFolder]/Data", kItemFolder);
    files.Node("Install Target/[TargetFolder]/Data/Intro.dat", kItemFile);
    files.Node("Install Target/[TargetFolder]/Game.exe", kItemFile);
    files.Node("Install Target/zzz not installed", kItemFolder);  // sorts after "["

    registry.Node("Install Target", kItemRegistryRoot);
    registry.Node("Install Target/HKEY_LOCAL_MACHINE", kItemRegistryKey);
    registry.Node("Install Target/HKEY_LOCAL_MACHINE/Software", kItemRegistryKey);
    registry.Node("Install Target/HKEY_LOCAL_MACHINE/Software/[ApplicationID]", kItemRegistryKey);
    registry.Data(registry.Node("Install Target/HKEY_LOCAL_MACHINE/Software/[ApplicationID]/AppInstalled",
                                kItemRegistryDword),
                  "DWord", DataValue(1u));
    registry.Node("Install Target/HKEY_LOCAL_MACHINE/System", kItemRegistryKey);  // second child: ignored
    registry.Node("Install Target/HKEY_CURRENT_USER", kItemRegistryKey);         // no children: nothing

    menu.Node("Install Target", kItemStartMenuRoot);
    menu.Node("Install Target/[StartMenu]", kItemStartMenuFolder);
    DataGroup* link = menu.Node("Install Target/[StartMenu]/[GAME_TITLE]", kItemShortcut);
    menu.Data(link, "Target", DataValue("[TargetFolder]\\Game.exe"));
    menu.Data(link, "Params", DataValue(""));
    menu.Data(link, "CurrentDir", DataValue("[TargetFolder]"));
    menu.Data(link, "IconName", DataValue("[TargetFolder]\\Game.exe"));
    menu.Data(link, "IconIndex", Int(0));

    OperationList list;
    // Files come first, then registry, then start menu. Within each tree a folder's line precedes
    // its contents, and siblings follow name order ("Data" before "Game.exe").
    BuildOperationList(files.Root(), registry.Root(), menu.Root(), &list);
    const OperationList expected = {
        "create_folder|[TargetFolder]",
        "create_folder|[TargetFolder]\\Data",
        "copy_file|Data\\Intro.dat|[TargetFolder]\\Data\\Intro.dat",
        "copy_file|Game.exe|[TargetFolder]\\Game.exe",
        "create_registry_key|HKEY_LOCAL_MACHINE|Software",
        "create_registry_key|HKEY_LOCAL_MACHINE|Software\\[ApplicationID]",
        "create_registry_dword|HKEY_LOCAL_MACHINE|Software\\[ApplicationID]|AppInstalled|1",
        "create_startmenu_folder|[StartMenu]",
        "create_shortcut|[StartMenu]\\[GAME_TITLE]|[TargetFolder]\\Game.exe||[TargetFolder]|[TargetFolder]\\Game.exe|0",
    };
    EXPECT_EQ(list, expected);
}

TEST(OperationList, EdgeCases) {
    // A file directly under the root; byte order puts "Zeta" before "alpha";
    // a shortcut inside the files tree adds nothing, but its children are walked.
    Tree files;
    files.Node("Install Target", kItemFilesRoot);
    files.Node("Install Target/Readme.txt", kItemFile);
    Tree folders;
    folders.Node("Install Target", kItemFilesRoot);
    folders.Node("Install Target/[TargetFolder]", kItemFolder);
    folders.Node("Install Target/[TargetFolder]/alpha", kItemFolder);
    folders.Node("Install Target/[TargetFolder]/Zeta", kItemFolder);
    folders.Node("Install Target/[TargetFolder]/Odd", kItemShortcut);
    folders.Node("Install Target/[TargetFolder]/Odd/inner.bin", kItemFile);
    // In bad and pipes, "Install Target" is created only on the way and has no item, yet those
    // trees are still walked.
    Tree bad;
    bad.Node("Install Target/HKEY_CURRENT_USER", kItemRegistryKey);
    bad.Node("Install Target/HKEY_CURRENT_USER/Direct", kItemRegistryString);
    Tree pipes;
    pipes.Node("Install Target/HKEY_CURRENT_USER", kItemRegistryKey);
    pipes.Node("Install Target/HKEY_CURRENT_USER/Soft", kItemRegistryKey);
    pipes.Data(pipes.Node("Install Target/HKEY_CURRENT_USER/Soft/v", kItemRegistryString), "String",
               DataValue("a|b"));
    pipes.Node("Install Target/HKEY_CURRENT_USER/Soft/ok", kItemRegistryString);

    OperationList list;
    BuildOperationList(files.Root(), nullptr, nullptr, &list);
    // A file directly under the root has no folder above it, and the expected line keeps an empty
    // second field.
    EXPECT_EQ(list, OperationList{"copy_file||Readme.txt"});

    list.clear();
    BuildOperationList(folders.Root(), nullptr, nullptr, &list);
    // Siblings come in byte order: "Odd" (0x4F), then "Zeta" (0x5A), then "alpha" (0x61). The
    // shortcut gives no line of its own, while its file child is copied with "Odd" in both paths.
    EXPECT_EQ(list, (OperationList{"create_folder|[TargetFolder]",
                                   "copy_file|Odd\\inner.bin|[TargetFolder]\\Odd\\inner.bin",
                                   "create_folder|[TargetFolder]\\Zeta", "create_folder|[TargetFolder]\\alpha"}));

    list.clear();
    std::vector<RejectedNode> rejected;
    // A string value directly under a hive, with no key between them, gives no operation. It is
    // reported with the hive in its path.
    BuildOperationList(nullptr, bad.Root(), nullptr, &list, &rejected);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].path, "HKEY_CURRENT_USER\\Direct");

    list.clear();
    rejected.clear();
    // "a|b" contains the field separator, so that node is refused and reported as "Soft\\v". "ok"
    // has no data, so its line ends in an empty value field. The key line for Soft is still
    // emitted.
    BuildOperationList(nullptr, pipes.Root(), nullptr, &list, &rejected);
    EXPECT_EQ(list, (OperationList{"create_registry_key|HKEY_CURRENT_USER|Soft",
                                   "create_registry_string|HKEY_CURRENT_USER|Soft|ok|"}));
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].path, "Soft\\v");

    // Trees without "Install Target" give nothing.
    DataGroup empty;
    list.clear();
    // One empty group can stand for all three trees, since none has an "Install Target" child.
    BuildOperationList(&empty, &empty, &empty, &list);
    EXPECT_TRUE(list.empty());
}

TEST(OperationList, SplitAndFormat) {
    // SplitLine keeps every empty field, trailing ones included, and an empty line is one empty
    // field.
    EXPECT_EQ(SplitLine("a|b||c|"), (std::vector<std::string>{"a", "b", "", "c", ""}));
    EXPECT_EQ(SplitLine(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitLine("create_folder"), std::vector<std::string>{"create_folder"});

    // Only the first "%s" is replaced; any other '%' sequence is copied as plain text, and a
    // format without "%s" comes back unchanged.
    EXPECT_EQ(FormatWithArgument("Cannot create %s.", "C:\\a"), "Cannot create C:\\a.");
    EXPECT_EQ(FormatWithArgument("100% sure: %s %s %d %n", "x"), "100% sure: x %s %d %n");
    EXPECT_EQ(FormatWithArgument("no argument", "x"), "no argument");
}

// A line parses into its kind and keeps every field it has, so that it
// comes back byte for byte; names are compared exactly.
TEST(OperationList, ParseOperation) {
    // fields counts the kind's name as field 0, so "copy_file|a|b" has three and "" has one.
    // Field(fields) is one past the end and must read as empty. A name differing only in case or
    // followed by a space is kUnknown, but its fields are still kept.
    static const struct {
        const char* line;
        OperationKind kind;
        size_t fields;
        bool undoes;
    } kCases[] = {
        {"create_folder|[TargetFolder]\\Data", OperationKind::kCreateFolder, 2, false},
        {"copy_file|a|b", OperationKind::kCopyFile, 3, false},
        {"copy_file|a|b|extra", OperationKind::kCopyFile, 4, false},
        {"create_shortcut|Demo", OperationKind::kCreateShortcut, 2, false},
        {"delete_file", OperationKind::kDeleteFile, 1, true},
        {"delete_registry_dword|HKEY_CURRENT_USER|Software\\Demo|N", OperationKind::kDeleteRegistryDword, 4, true},
        {"Delete_File|C:\\a", OperationKind::kUnknown, 2, false},
        {"delete_file |C:\\a", OperationKind::kUnknown, 2, false},
        {"", OperationKind::kUnknown, 1, false},
        {"|||", OperationKind::kUnknown, 4, false},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.line);
        const Operation op = ParseOperation(c.line);
        EXPECT_EQ(op.kind, c.kind);
        EXPECT_EQ(op.fields.size(), c.fields);
        // Of these cases, only the delete_ kinds report Undoes.
        EXPECT_EQ(op.Undoes(), c.undoes);
        EXPECT_EQ(op.Line(), c.line);
        EXPECT_EQ(op.Field(c.fields), "");
    }
    // Joins the kind's name and its arguments with '|'; an empty last argument leaves a trailing
    // separator.
    EXPECT_EQ(OperationLine(OperationKind::kDeleteFile, {"C:\\a"}), "delete_file|C:\\a");
    EXPECT_EQ(OperationLine(OperationKind::kDeleteRegistryKey, {"HKEY_CURRENT_USER", ""}),
              "delete_registry_key|HKEY_CURRENT_USER|");
}

TEST(OperationList, UninstallLogBytes) {
    // Serializes the log built from one line. The expected bytes contain the names
    // "v_RightAligned" and "v_ToDo", and the latter is followed by the line's text.
    DataGroup log = BuildUninstallLog({"delete_file|C:\\a"}, true);
    core::BinaryBuffer out;
    ASSERT_TRUE(log.WriteTo(out));
    std::vector<uint8_t> expected = {0x67, 0x5F, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    for (uint8_t b : std::string("v_RightAligned")) expected.push_back(b);
    expected.insert(expected.end(), {0, 9, 1});
    for (uint8_t b : std::string("v_ToDo")) expected.push_back(b);
    expected.insert(expected.end(), {0, 0x10, 1, 0, 0, 0, 1, 11, 0, 0, 0});
    for (uint8_t b : std::string("delete_file|C:\\a")) expected.push_back(b);
    // The byte four places before the text was pushed as 11 and becomes 16, the length of
    // "delete_file|C:\\a" (11 + 1 + 4 characters).
    expected[expected.size() - 16 - 4] = 16;  // the record's length
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Size()), expected);
}

// Surrounding spaces are trimmed, '/' becomes '\\', repeated separators collapse and a trailing
// one is dropped. A drive root keeps its backslash, and a leading pair of separators stays
// doubled, as at the start of "\\\\server\\share".
TEST(OperationList, NormalizedFolder) {
    static const struct {
        const char* typed;
        const char* normalized;
    } kCases[] = {
        {"C:\\Games\\Demo", "C:\\Games\\Demo"},
        {"C:\\Games\\Demo\\", "C:\\Games\\Demo"},
        {"  C:/Games//Demo\\\\ ", "C:\\Games\\Demo"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"\\\\server\\share\\Demo\\", "\\\\server\\share\\Demo"},
        {"//server//share", "\\\\server\\share"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(NormalizedFolder(c.typed), c.normalized);
    }
}
