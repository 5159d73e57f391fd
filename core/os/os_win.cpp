// Version and special folders on Windows.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "core/file_path.h"
#include "core/os/shell_api.h"
#include "core/os_version.h"
#include "core/registry.h"

namespace core {

void GetOsVersion(OsVersion& version) {
    // The record is reset first, so a failed GetVersionExA leaves the default record.
    version = OsVersion();
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;  // the basic record, 148 bytes
    if (!GetVersionExA(&info)) return;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    // Only the low word of the build number is kept.
    version.build = info.dwBuildNumber & 0xFFFF;
    // In the Windows 95/98 family, minor 0 means Windows 95 and any other minor means Windows 98.
    // An unknown platform id is treated as XP.
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        version.kind = version.minor ? kOsWindows98 : kOsWindows95;
    else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        version.kind = NtOsKind(version.major, version.minor);
    else
        version.kind = kOsWindowsXP;
    // snprintf returns the length it wanted, so a cut text makes n reach the buffer size. Each
    // later append checks for this and stops. The numeric version is added only for the NT family.
    // A service-pack string shorter than two characters is left out.
    int n = std::snprintf(version.text, sizeof version.text, "Microsoft Windows %s",
                          OsName(version.kind, version.major, version.minor, version.build));
    if (version.kind >= kOsWindowsNT && n > 0 && size_t(n) < sizeof version.text)
        n += std::snprintf(version.text + n, sizeof version.text - n, " %u.%u", unsigned(version.major),
                           unsigned(version.minor));
    if (std::strlen(info.szCSDVersion) >= 2 && n > 0 && size_t(n) < sizeof version.text)
        std::snprintf(version.text + n, sizeof version.text - n, " (%s)", info.szCSDVersion);
}

namespace {

bool Buffered(DWORD n, const char* buffer, std::string* text) {
    // Zero means the call failed. A count above MAX_PATH is the size the call needed because the
    // buffer was too small. In either case text is left unchanged.
    if (n == 0 || n > MAX_PATH) return false;
    *text = std::string(buffer, n);
    return true;
}

}  // namespace

bool SpecialFolderText(int kind, std::string* text) {
    char buffer[MAX_PATH + 1] = {};
    switch (kind) {
    case kFolderProgramFile:
    case kFolderProgram: {
        // Both kinds give the path of the running program. A count of MAX_PATH means the name was
        // cut, so it is refused.
        DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
        return n < MAX_PATH && Buffered(n, buffer, text);
    }
    case kFolderCurrent: return Buffered(GetCurrentDirectoryA(MAX_PATH, buffer), buffer, text);
    case kFolderWindows: return Buffered(GetWindowsDirectoryA(buffer, MAX_PATH), buffer, text);
    case kFolderSystem: return Buffered(GetSystemDirectoryA(buffer, MAX_PATH), buffer, text);
    case kFolderTemp: return Buffered(GetTempPathA(MAX_PATH, buffer), buffer, text);
    case kFolderDesktop: return os::ShellFolderPath(CSIDL_DESKTOPDIRECTORY, text);
    case kFolderProgramFiles: {
        // Opened with full access, as the installer needs to be able to write there.
        RegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", KEY_ALL_ACCESS) !=
            ERROR_SUCCESS)
            return false;
        *text = key.QueryString("ProgramFilesDir").value_or(std::string());
        return !text->empty();
    }
    case kFolderStartMenu: return os::ShellFolderPath(CSIDL_STARTMENU, text);
    case kFolderPrograms: return os::ShellFolderPath(CSIDL_PROGRAMS, text);
    case kFolderStartup: return os::ShellFolderPath(CSIDL_STARTUP, text);
    case kFolderCommonPrograms: return os::ShellFolderPath(CSIDL_COMMON_PROGRAMS, text);
    case kFolderCommonStartup: return os::ShellFolderPath(CSIDL_COMMON_STARTUP, text);
    default: return false;
    }
}

}  // namespace core
