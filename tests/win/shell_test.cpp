/*
 * Exercises Windows-facing helpers against the live system: OS version detection, special-folder
 * resolution, path splitting, the nested busy cursor, recursive file listing and GUID text
 * parsing. Most tests compare a helper's result with a direct Win32 call, such as
 * GetFileAttributesA, GetWindowsDirectoryA or GetCursor, so results depend on the machine they run
 * on. The file-list test builds its own tree in a temporary folder. The cursor test sets the arrow
 * cursor first so that its restore can be checked.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ui/busy_cursor.h"
#include "core/file_list.h"
#include "core/file_path.h"
#include "core/guid.h"
#include "core/os_version.h"
#include "../core/test_util.h"

using namespace core;
using ui::BusyCursor;

TEST(OsVersion, KindAndText) {
    OsVersion v;
    // Preset before the call so the upper-bound check below fails unless GetOsVersion writes kind.
    v.kind = 0xDEADBEEF;
    GetOsVersion(v);
    EXPECT_LE(v.kind, uint32_t(kOsWindowsXP));
    // 18 is the length of the expected prefix "Microsoft Windows " including its trailing space.
    EXPECT_EQ(std::strncmp(v.text, "Microsoft Windows ", 18), 0) << v.text;
    if (v.kind >= kOsWindowsNT) {
        // On NT-family kinds the text must contain the version numbers, e.g. major 5 and minor 1
        // give " 5.1".
        std::string numbers = " " + std::to_string(v.major) + "." + std::to_string(v.minor);
        EXPECT_NE(std::string(v.text).find(numbers), std::string::npos) << v.text;
    }
}

TEST(SpecialFolders, EveryKindResolves) {
    for (int kind = kFolderProgramFile; kind <= kFolderCommonStartup; ++kind) {
        FilePath p;
        EXPECT_TRUE(p.SetSpecialFolder(kind)) << "kind " << kind;
        EXPECT_FALSE(p.FullPath().empty()) << "kind " << kind;
        if (kind != kFolderProgramFile) {
            // A resolved path that has a name must exist on disk; the program file kind is left
            // out of this check.
            EXPECT_TRUE(p.name.empty() || GetFileAttributesA(p.FullPath().c_str()) != INVALID_FILE_ATTRIBUTES)
                << "kind " << kind << ": " << p.FullPath();
        }
    }
    FilePath program;
    ASSERT_TRUE(program.SetSpecialFolder(kFolderProgramFile));
    EXPECT_EQ(program.extension, "exe");
    FilePath folder;
    ASSERT_TRUE(folder.SetSpecialFolder(kFolderProgram));
    // The program folder kind must resolve to the folder that holds the program file.
    EXPECT_EQ(folder.FullPath(), program.Folder());
    FilePath none;
    // A failed lookup must leave the path empty.
    EXPECT_FALSE(none.SetSpecialFolder(14));
    EXPECT_TRUE(none.FullPath().empty());
}

TEST(FilePath, ExistingFolderIsAllDirectory) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);  // e.g. C:\windows
    FilePath p(windows);
    // With C:\windows, drive takes the first three characters "C:\" and directory takes the rest,
    // "windows".
    EXPECT_EQ(p.drive, std::string(windows, 3));
    EXPECT_EQ(p.directory, std::string(windows + 3));
    EXPECT_TRUE(p.name.empty());
    EXPECT_TRUE(p.extension.empty());
}

TEST(BusyCursor, NestedScopesShowTheCursorOnce) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(arrow);
    {
        BusyCursor outer;
        EXPECT_EQ(BusyCursor::Depth(), 1);
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
        {
            BusyCursor inner(false);  // already showing: stays the wait cursor
            EXPECT_EQ(BusyCursor::Depth(), 2);
            EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
        }
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    }
    // Leaving the outer scope drops the depth to zero and brings back the cursor that was set
    // before it.
    EXPECT_EQ(BusyCursor::Depth(), 0);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST(FileList, RecursiveSearchListsFoldersBeforeTheirContent) {
    testutil::TempFolder dir("list");
    testutil::WriteFile(dir.File("a.txt"), "a");
    testutil::WriteFile(dir.File("skip.bin"), "s");
    CreateDirectoryA(dir.File("b").c_str(), nullptr);
    testutil::WriteFile(dir.File("b\\c.txt"), "c");

    FileList list;
    ASSERT_TRUE(list.Search(dir.Str(), "*.txt", true, FileList::kFiles | FileList::kFolders));
    std::vector<std::string> names;
    for (size_t i = 0; i < list.Count(); ++i) names.push_back(list[i].name);
    // Expects a.txt, b and c.txt: skip.bin fails the pattern, while folder b is listed although
    // its name does not match it.
    ASSERT_EQ(names.size(), 3u);
    auto b = std::find(names.begin(), names.end(), "b");
    ASSERT_NE(b, names.end());
    // The folder's content must come right after the folder itself.
    ASSERT_NE(b + 1, names.end());
    EXPECT_EQ(*(b + 1), "c.txt");
    EXPECT_NE(std::find(names.begin(), names.end(), "a.txt"), names.end());
    const FileEntry& folder = list[size_t(b - names.begin())];
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_EQ(folder.sortKey, "ab");
    EXPECT_EQ(folder.fullPath, dir.File("b"));

    // Folders only, no recursion: the way the product lists subfolders.
    FileList folders;
    ASSERT_TRUE(folders.Search(dir.Str(), "*", false, FileList::kFolders));
    ASSERT_EQ(folders.Count(), 1u);
    EXPECT_EQ(folders[0].name, "b");

    // A callback that says stop cancels the search.
    FileList stopped;
    int asked = 0;
    // The callback returns true on its first call (asked becomes 1) and false on its second, so
    // the search ends with only the first entry kept.
    stopped.Search(dir.Str(), "*", true, FileList::kFiles, [&](const FileEntry&) { return ++asked < 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stopped.Count(), 1u);

    FileList missing;
    // A folder that does not exist makes Search return false.
    EXPECT_FALSE(missing.Search(dir.File("nowhere"), "*", false, FileList::kFiles));
}

TEST(Guid, PlatformConversionAgreesWithTheLayout) {
    uint8_t bytes[16];
    ASSERT_TRUE(ParseGuidText("6b29fc40-ca47-1067-b31d-00dd010662da", bytes));
    CQmGUID viaWindows("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // The braced upper-case form built through the platform conversion must yield the same 16
    // bytes as the plain lower-case text parser.
    EXPECT_EQ(std::memcmp(viaWindows.Bytes(), bytes, 16), 0);
}
