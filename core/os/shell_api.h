// The shell's and COM's functions, bound when first called: a menu that
// installs nothing and opens no link starts without loading shell32.dll and
// ole32.dll, and COM starts only when something needs it.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace core::os {

// The address of NAME in the system library LIBRARY, which is loaded on the
// first call and kept to the end of the process; nullptr where it is missing.
void* SystemFunctionAddress(const char* library, const char* name);

template <typename Function>
Function* SystemFunction(const char* library, const char* name) {
    return reinterpret_cast<Function*>(SystemFunctionAddress(library, name));
}

// COM on a program's user-interface thread, started by the first NeedCom on
// that thread rather than when the program starts, and ended with the run.
// One at a time; the run that holds it outlives every COM object it made.
class ComOnDemand {
public:
    ComOnDemand();
    ~ComOnDemand();
    ComOnDemand(const ComOnDemand&) = delete;
    ComOnDemand& operator=(const ComOnDemand&) = delete;
};

// Starts COM once on the thread that holds the ComOnDemand. Elsewhere, or
// with none held (the uninstaller, the tests), a thread keeps COM as its
// owner set it up.
void NeedCom();

// The shell functions the programs call, each after NeedCom: the shell may
// hand the work to COM objects.
DWORD_PTR ShellFileInfo(const char* path, DWORD attributes, SHFILEINFOA* info, UINT flags);
// SHGetSpecialFolderPathA into a buffer of MAX_PATH characters.
bool ShellSpecialFolderPath(int csidl, bool create, char* path);
// The folder through its item list (SHGetSpecialFolderLocation), which the
// oldest shells answer too; false when it has no file-system path.
bool ShellFolderPath(int csidl, std::string* path);
void ShellOpen(const char* target);
HRESULT CreateInProcessObject(REFCLSID objectClass, REFIID interfaceId, void** object);

}  // namespace core::os
#endif
