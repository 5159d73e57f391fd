// Which delete lines an uninstall may run: every way a line from an edited
// log could reach past what the install made (a drive, the system's folders,
// a whole hive, a path that only looks harmless) is refused with its reason.
#include <gtest/gtest.h>

#include <string>

#include "installer/delete_rules.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "core/registry_roots.h"
#include "installer/executor.h"
#endif

using installer::ProtectedPlaces;
using installer::RefusalOf;

namespace {

// The ProtectedPlaces a case is checked against: kShare allows network paths, kLocal does not.
enum Places { kLocal, kShare };

ProtectedPlaces MakePlaces(Places which) {
    ProtectedPlaces places;
    // Protected folders in several spellings, with and without a trailing backslash and by short
    // name. The cases below write them in other cases and forms and still expect a refusal.
    places.folders = {"C:\\Windows", "C:\\Windows\\System32", "C:\\Program Files\\", "C:\\PROGRA~1", "C:\\Users"};
    places.parents = {"C:\\Users\\"};
    places.networkPaths = which == kShare;
    return places;
}

// One line, the places it is checked against, and the exact refusal text expected.
struct Case {
    const char* line;
    Places places;
    const char* refusal;  // "" when the line may run
};

// Refusals are compared as exact text, so a change in a refusal's wording fails here just as a
// change in a rule does. Many lines differ from an accepted one by a single detail, such as a
// trailing backslash, a doubled separator or an extra field.
const Case kCases[] = {
    // What installs record.
    {"delete_file|C:\\Games\\Demo\\Game.exe", kLocal, ""},
    {"delete_folder|c:\\Program Files\\Demo", kLocal, ""},
    {"delete_folder|C:\\Users\\Ann\\Start Menu\\Programs\\Demo", kLocal, ""},
    {"delete_file|\\\\server\\share\\Demo\\a.txt", kShare, ""},
    {"delete_registry_key|HKEY_LOCAL_MACHINE|Software\\Trelvo", kLocal, ""},
    {"delete_registry_key|hkey_current_user|Software\\A\\B", kLocal, ""},
    {"delete_registry_string|HKEY_CURRENT_USER|Software|Name", kLocal, ""},
    {"delete_registry_dword|HKEY_CLASSES_ROOT|.demo|", kLocal, ""},
    // Not a path of its own.
    {"delete_file|", kLocal, "no path"},
    {"delete_file|Game.exe", kLocal, "not an absolute path"},
    {"delete_file|\\Games\\Game.exe", kLocal, "not an absolute path"},
    {"delete_folder|C:", kLocal, "not an absolute path"},
    {"delete_folder|C:Games", kLocal, "not an absolute path"},
    {"delete_folder|C:\\", kLocal, "a drive's root"},
    {"delete_folder|d:\\", kLocal, "a drive's root"},
    // Paths that name another place than they seem to.
    {"delete_folder|C:\\Games\\..\\Windows", kLocal, "a \".\" or \"..\" path component"},
    {"delete_folder|C:\\Games\\.\\Demo", kLocal, "a \".\" or \"..\" path component"},
    {"delete_folder|C:\\Games\\\\Demo", kLocal, "an empty path component"},
    {"delete_folder|C:\\Games\\Demo\\", kLocal, "an empty path component"},
    {"delete_folder|C:/Windows", kLocal, "a path with \"/\""},
    {"delete_folder|C:\\Games/..\\Windows", kLocal, "a path with \"/\""},
    {"delete_file|\\\\?\\C:\\Windows\\win.ini", kShare, "a device path"},
    {"delete_file|\\\\.\\PhysicalDrive0", kShare, "a device path"},
    {"delete_folder|C:\\Windows.", kLocal, "a name ending in a dot or a blank"},
    {"delete_folder|C:\\Windows ", kLocal, "a name ending in a dot or a blank"},
    {"delete_folder|C:\\Games\\...", kLocal, "a name ending in a dot or a blank"},
    {"delete_file|C:\\Games\\a.txt:stream", kLocal, "a character Windows does not allow in names"},
    {"delete_file|C:\\Games\\*.txt", kLocal, "a character Windows does not allow in names"},
    {"delete_file|C:\\Games\\a\tb", kLocal, "a character Windows does not allow in names"},
    // The system's own folders, however written.
    {"delete_folder|c:\\windows", kLocal, "a protected folder"},
    {"delete_folder|C:\\WINDOWS\\system32", kLocal, "a protected folder"},
    {"delete_folder|C:\\Program Files", kLocal, "a protected folder"},
    {"delete_folder|C:\\progra~1", kLocal, "a protected folder"},
    {"delete_folder|C:\\Users", kLocal, "a protected folder"},
    {"delete_folder|C:\\users\\Ann", kLocal, "a user profile folder"},
    // Shares only for an install on one, and never their root.
    {"delete_file|\\\\server\\share\\Demo\\a.txt", kLocal, "a network path"},
    {"delete_folder|\\\\server\\share", kShare, "a share's root"},
    {"delete_folder|\\\\server\\share\\", kShare, "a share's root"},
    {"delete_folder|\\\\server", kShare, "a share's root"},
    {"delete_folder|\\\\\\share\\Demo", kShare, "an empty path component"},
    // The registry.
    {"delete_registry_key|HKEY_LOCAL_MACHINE|Software", kLocal, "a top-level key of a hive"},
    {"delete_registry_key|HKEY_USERS|Software\\Demo", kLocal, "an unknown registry root"},
    {"delete_registry_key|HKLM|Software\\Demo", kLocal, "an unknown registry root"},
    {"delete_registry_key|HKEY_LOCAL_MACHINE|", kLocal, "no registry key"},
    {"delete_registry_key|HKEY_LOCAL_MACHINE|\\Software\\Demo", kLocal, "a registry key with an empty component"},
    {"delete_registry_key|HKEY_LOCAL_MACHINE|Software\\Demo\\", kLocal, "a registry key with an empty component"},
    {"delete_registry_key|HKEY_LOCAL_MACHINE|Software\\\\Demo", kLocal, "a registry key with an empty component"},
    {"delete_registry_key|HKEY_LOCAL_MACHINE|\\", kLocal, "a registry key with an empty component"},
    {"delete_registry_string|HKEY_CURRENT_USER||Name", kLocal, "no registry key"},
    {"delete_registry_dword|HKEY_CURRENT_USER|\\|Name", kLocal, "a registry key with an empty component"},
    // Lines of another shape or operation.
    {"delete_registry_string|HKEY_CURRENT_USER|Software\\Demo", kLocal, "a line with the wrong number of fields"},
    {"delete_file|C:\\Games\\a.txt|C:\\Windows", kLocal, "a line with the wrong number of fields"},
    {"delete_file", kLocal, "a line with the wrong number of fields"},
    {"copy_file|C:\\a.txt|C:\\Games\\a.txt", kLocal, "an unknown operation"},
    {"DELETE_FILE|C:\\Games\\a.txt", kLocal, "an unknown operation"},
    {"", kLocal, "an unknown operation"},
};

}  // namespace

// Each case gets fresh places from MakePlaces, and SCOPED_TRACE names the line in any failure.
TEST(DeleteRules, EachLineIsRefusedForItsReasonOrRuns) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RefusalOf(c.line, MakePlaces(c.places)), c.refusal);
    }
}

#ifdef _WIN32
// This system's places: its Windows, system and program folders (also by
// their short names) and the profile roots are refused, what lies in them
// is not; the registry roots are the ones the executor knows.
TEST(DeleteRules, CollectedPlacesProtectThisSystem) {
    // Collected for a local target, so network paths stay refused. The expected places come from
    // the same system calls below.
    const ProtectedPlaces places = installer::CollectProtectedPlaces("C:\\Games\\Demo");
    char windows[MAX_PATH] = {}, system[MAX_PATH] = {}, programs[MAX_PATH] = {}, profile[MAX_PATH] = {};
    ASSERT_NE(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    ASSERT_NE(::GetSystemDirectoryA(system, MAX_PATH), 0u);
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE));
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, profile, CSIDL_PROFILE, FALSE));
    std::string programsShort(MAX_PATH, '\0');
    // GetShortPathNameA returns the length it wrote, or 0 on failure. A failure leaves the string
    // empty, which stops the test at the next line.
    programsShort.resize(::GetShortPathNameA(programs, programsShort.data(), MAX_PATH));
    ASSERT_FALSE(programsShort.empty());
    // The folder that holds the profile: for C:\Users\Ann it is C:\Users, so another user's folder
    // beside it must be refused too.
    const std::string profiles = std::string(profile).substr(0, std::string(profile).find_last_of('\\'));
    struct Row {
        std::string path;
        bool refused;
    };
    // Each row pairs a path with whether delete_folder on it is refused. Only whether a reason is
    // given is checked, not its text.
    const Row rows[] = {
        {windows, true},
        {system, true},
        {std::string(windows) + "\\SysWOW64", true},
        {programs, true},
        {programsShort, true},
        {profile, true},
        {profiles, true},
        {profiles + "\\Another User", true},
        {std::string(programs) + "\\Demo", false},
        {std::string(profile) + "\\Demo", false},
        {"C:\\Games\\Demo", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(!RefusalOf("delete_folder|" + row.path, places).empty(), row.refused);
    }
    EXPECT_FALSE(places.networkPaths);
    EXPECT_TRUE(installer::CollectProtectedPlaces("\\\\server\\share\\Demo").networkPaths);
    EXPECT_FALSE(installer::CollectProtectedPlaces("\\\\?\\C:\\Demo").networkPaths);

    // Whether each root is accepted must match whether core::RootKeyByName knows it, so the rules
    // and the executor agree. The list includes a lower-case name, an abbreviation and an empty
    // name.
    for (const char* root : {"HKEY_CLASSES_ROOT", "hkey_current_user", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                             "HKEY_CURRENT_CONFIG", "HKLM", ""}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(RefusalOf(std::string("delete_registry_key|") + root + "|Software\\Demo", places).empty(),
                  core::RootKeyByName(root) != nullptr);
    }
}
#endif
