// The conditions that decide whether a menu entry is offered.
#include "actions/action_keys.h"
#include "actions/actions.h"
#include "shell/startup.h"

namespace actions {

namespace {

// True only when the key opens for reading and the named value exists as a DWORD or a string; a
// Root number that RegistryRootKey does not map gives false before any registry call.
bool RegistryValueExists(shell::MenuWindow& menu, const core::DataGroup& record) {
    RecordKeys keys(menu, record);
    HKEY root = RegistryRootKey(keys.Int("Root"));
    const std::string key = keys.Text("Key"), name = keys.Text("Name");
    HKEY handle = nullptr;
    if (!root || ::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    bool exists = ::RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                  (type == REG_DWORD || type == REG_SZ);
    ::RegCloseKey(handle);
    return exists;
}

// The installed DirectX minor version, or -1 when it cannot be read.
int64_t DirectXMinorVersion() {
    const shell::DirectXLibrary& library = shell::DirectX();
    DWORD version = 0, revision = 0;
    if (!library.GetVersion || !library.GetVersion(&version, &revision)) return -1;
    // The low 16 bits of the first number GetVersion fills in are taken as the minor version.
    return version & 0xFFFF;
}

bool HasDirectX(shell::MenuWindow& menu, const core::DataGroup& record) {
    int64_t minor = DirectXMinorVersion();
    // The minor >= 0 test keeps an unreadable version (-1) false even for a negative Version such
    // as -5; otherwise the installed minor must reach Version, and a missing Version reads as 0.
    return minor >= 0 && minor >= RecordKeys(menu, record).Int("Version");
}

bool PathExists(shell::MenuWindow& menu, const core::DataGroup& record) {
    return ::GetFileAttributesA(RecordKeys(menu, record).Text("Filename").c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ProgramReturns(shell::MenuWindow& menu, const core::DataGroup& record) {
    RecordKeys keys(menu, record);
    const int32_t expected = keys.Int("ReturnCode");
    // The current directory is switched to the working folder for the child and restored on both
    // return paths.
    const std::string saved = shell::CurrentDirectory();
    const ProcessCommand command =
        BuildProcessCommand(saved, keys.Text("Directory"), keys.Text("Filename"), keys.Text("Parameters"));
    ::SetCurrentDirectoryA(command.workingFolder.c_str());
    // Starts 0x10000 away from the expected code, which in 32-bit arithmetic never equals it, so
    // an exit code that cannot be read fails the test.
    DWORD exitCode = DWORD(expected) + 0x10000u;
    PROCESS_INFORMATION process = {};
    if (!StartProcess(command, &process)) {
        ::SetCurrentDirectoryA(saved.c_str());
        return false;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) exitCode = code;
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::SetCurrentDirectoryA(saved.c_str());
    return exitCode == DWORD(expected);
}

bool IsCurrentLanguage(shell::MenuWindow& menu, const core::DataGroup& record) {
    // Compared as stored with the menu's current language; an absent key gives an empty string.
    return RecordKeys(menu, record).RawText("Language") == menu.CurrentLanguage();
}

bool IsInstalled(shell::MenuWindow& menu, const core::DataGroup&) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, menu.Settings().RegistryPath.c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
        return false;
    // Installed means an AppInstalled value that is a 4-byte DWORD equal to 1; anything else, or a
    // key that will not open, reads as not installed.
    DWORD type = 0, value = 0, size = sizeof value;
    bool installed = ::RegQueryValueExA(handle, "AppInstalled", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                        &size) == ERROR_SUCCESS &&
                     type == REG_DWORD && size == sizeof value && value == 1;
    ::RegCloseKey(handle);
    return installed;
}

bool HasRights(shell::MenuWindow& menu, const core::DataGroup&) { return menu.HasAdminRights(); }

using Test = bool (*)(shell::MenuWindow&, const core::DataGroup&);

// Each test in its positive form; the odd types up to 10 ask for its opposite.
struct DependencyTest {
    Test test;
    bool negate;
};
// Indexed by dependency type; negate is set for types 1, 3, 5, 8 and 10.
const DependencyTest kTests[] = {
    {RegistryValueExists, false}, {RegistryValueExists, true}, {HasDirectX, false},   {HasDirectX, true},
    {PathExists, false},          {PathExists, true},          {ProgramReturns, false}, {IsCurrentLanguage, false},
    {IsCurrentLanguage, true},    {IsInstalled, false},        {IsInstalled, true},     {HasRights, false},
};
static_assert(std::size(kTests) == core::schema::kDependencyTypeCount);

}  // namespace

bool TestDependency(shell::MenuWindow& menu, int32_t type, const core::DataGroup& record) {
    // Negative or too-large types count as met, so an unknown test never hides an entry.
    if (type < 0 || type >= int32_t(sizeof kTests / sizeof kTests[0])) return true;
    // Comparing with negate acts as exclusive or: for type 3, HasDirectX giving true makes the
    // dependency fail.
    return kTests[type].test(menu, record) != kTests[type].negate;
}

}  // namespace actions
