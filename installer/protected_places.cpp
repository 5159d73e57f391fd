// The system's own folders that no delete line may name (delete_rules.h).
#include <windows.h>
#include <shlobj.h>

#include "core/os/shell_api.h"
#include "core/registry.h"
#include "installer/delete_rules.h"

namespace installer {

namespace {

// The profile list key under HKEY_LOCAL_MACHINE, read by ProfileValue.
constexpr char kProfileList[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The returned count includes the terminating null, so n <= sizeof out means it fit. A failure or
// an overflow yields empty text.
std::string Expanded(const std::string& text) {
    char out[MAX_PATH * 2] = {};
    DWORD n = ::ExpandEnvironmentStringsA(text.c_str(), out, sizeof out);
    return n && n <= sizeof out ? std::string(out) : std::string();
}

// On success the count excludes the null, and a buffer that is too small returns the size it would
// need; so only n < sizeof value is a full value. An unset variable gives empty text.
std::string Environment(const char* name) {
    char value[MAX_PATH * 2] = {};
    DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? std::string(value) : std::string();
}

// Empty when the shell cannot resolve the folder; Add then skips it.
std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    return core::os::ShellSpecialFolderPath(csidl, false, path) ? std::string(path) : std::string();
}

// A value of the profile list, REG_SZ or REG_EXPAND_SZ, expanded.
std::string ProfileValue(const char* name) {
    // A missing key or value gives empty text.
    core::RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kProfileList) != ERROR_SUCCESS) return std::string();
    std::optional<std::string> value = key.QueryExpandableString(name);
    return value ? Expanded(*value) : std::string();
}

// Empty folders are skipped, so failed lookups add nothing. Duplicates are not removed: the same
// Windows folder can arrive from several sources.
void Add(std::vector<std::string>* list, const std::string& folder) {
    if (folder.empty()) return;
    list->push_back(folder);
    // "C:\PROGRA~1" is Program Files too.
    char shortName[MAX_PATH * 2] = {};
    // The short form is added only when it fits and differs from the long one.
    DWORD n = ::GetShortPathNameA(folder.c_str(), shortName, sizeof shortName);
    if (n && n < sizeof shortName && folder != shortName) list->push_back(shortName);
}

}  // namespace

// networkPaths is true for "\\\\server\\share…" but false for the "\\\\?\\" and "\\\\.\\"
// prefixes.
ProtectedPlaces CollectProtectedPlaces(const std::string& installedFolder) {
    ProtectedPlaces places;
    places.networkPaths = installedFolder.size() > 2 && installedFolder.compare(0, 2, "\\\\") == 0 &&
                          installedFolder.compare(0, 4, "\\\\?\\") != 0 && installedFolder.compare(0, 4, "\\\\.\\") != 0;
    std::vector<std::string>& folders = places.folders;

    char path[MAX_PATH * 2] = {};
    std::string windows;
    // The Windows folder is also kept aside, so that the System32 family of names can be built
    // from it.
    if (UINT n = ::GetSystemWindowsDirectoryA(path, sizeof path); n && n < sizeof path) windows = path;
    Add(&folders, windows);
    if (UINT n = ::GetWindowsDirectoryA(path, sizeof path); n && n < sizeof path) Add(&folders, path);
    if (UINT n = ::GetSystemDirectoryA(path, sizeof path); n && n < sizeof path) Add(&folders, path);
    if (!windows.empty()) {
        if (windows.back() != '\\') windows += '\\';
        // A 32-bit program sees System32 through a redirection: both names count.
        for (const char* system : {"System32", "SysWOW64", "Sysnative", "system"}) Add(&folders, windows + system);
    }

    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
                      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE, CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86})
        Add(&folders, SpecialFolder(csidl));
    // A 32-bit program is told the 32-bit folders; the 64-bit ones come
    // from the environment.
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                             "CommonProgramFiles(x86)", "CommonProgramW6432", "SystemRoot", "windir",
                             "ALLUSERSPROFILE", "PUBLIC", "USERPROFILE"})
        Add(&folders, Environment(name));

    const std::string profiles = ProfileValue("ProfilesDirectory");
    Add(&folders, profiles);
    // The profiles folder is both protected itself and listed among the parents.
    Add(&places.parents, profiles);
    // XP names the shared profiles relative to the profiles folder; later
    // versions give full paths.
    for (const char* name : {"AllUsersProfile", "DefaultUserProfile", "Default", "Public"}) {
        std::string value = ProfileValue(name);
        // A bare name without "\\" is joined to the profiles folder, e.g. "Public" becomes the
        // profiles folder plus "\\Public". It is left as it is when the profiles folder is
        // unknown.
        if (!value.empty() && value.find('\\') == std::string::npos && !profiles.empty())
            value = profiles + "\\" + value;
        Add(&folders, value);
    }
    return places;
}

}  // namespace installer
