/*
 * Resolves shell32 and ole32 functions at run time and keeps each address in a function-local
 * static, so each lookup happens on the first call only. NeedCom starts COM at most once per
 * ComOnDemand lifetime, and only on the thread that built it. It records this in g_comStarted so
 * the destructor can pair it with CoUninitialize. Each shell wrapper calls NeedCom before its
 * function.
 */
#include "core/os/shell_api.h"

#include <objbase.h>
#include <shlobj.h>

#include <atomic>

#include "core/os/com_ptr.h"

namespace core::os {

namespace {

constexpr char kShell[] = "shell32.dll";
constexpr char kOle[] = "ole32.dll";

// The thread that holds the ComOnDemand (0: none), which other threads may
// ask for, and whether COM started there, which only that thread touches.
std::atomic<DWORD> g_comThread{0};
bool g_comStarted = false;

}  // namespace

void* SystemFunctionAddress(const char* library, const char* name) {
    // LoadLibraryA runs on each lookup and raises the library's load count; nothing here frees it.
    HMODULE module = ::LoadLibraryA(library);
    return module ? reinterpret_cast<void*>(::GetProcAddress(module, name)) : nullptr;
}

ComOnDemand::ComOnDemand() {
    // A new holder starts with COM not started and claims the current thread.
    g_comStarted = false;
    g_comThread = ::GetCurrentThreadId();
}

ComOnDemand::~ComOnDemand() {
    if (g_comStarted) {
        static auto* const uninitialize = SystemFunction<decltype(::CoUninitialize)>(kOle, "CoUninitialize");
        if (uninitialize) uninitialize();
    }
    g_comStarted = false;
    g_comThread = 0;
}

void NeedCom() {
    // Other threads and repeated calls return at once. The flag is set before CoInitialize, so
    // CoInitialize is tried once per holder.
    if (g_comThread != ::GetCurrentThreadId() || g_comStarted) return;
    g_comStarted = true;
    static auto* const initialize = SystemFunction<decltype(::CoInitialize)>(kOle, "CoInitialize");
    // Its result changes nothing here: where COM already ran, it keeps running.
    if (initialize) initialize(nullptr);
}

DWORD_PTR ShellFileInfo(const char* path, DWORD attributes, SHFILEINFOA* info, UINT flags) {
    NeedCom();
    static auto* const function = SystemFunction<decltype(::SHGetFileInfoA)>(kShell, "SHGetFileInfoA");
    return function ? function(path, attributes, info, sizeof *info, flags) : 0;
}

bool ShellSpecialFolderPath(int csidl, bool create, char* path) {
    NeedCom();
    static auto* const function =
        SystemFunction<decltype(::SHGetSpecialFolderPathA)>(kShell, "SHGetSpecialFolderPathA");
    return function && function(nullptr, path, csidl, create ? TRUE : FALSE);
}

bool ShellFolderPath(int csidl, std::string* path) {
    NeedCom();
    static auto* const location =
        SystemFunction<decltype(::SHGetSpecialFolderLocation)>(kShell, "SHGetSpecialFolderLocation");
    static auto* const fromList = SystemFunction<decltype(::SHGetPathFromIDListA)>(kShell, "SHGetPathFromIDListA");
    static auto* const shellMalloc = SystemFunction<decltype(::SHGetMalloc)>(kShell, "SHGetMalloc");
    // If any of the three functions is missing, the result is false.
    if (!location || !fromList || !shellMalloc) return false;
    LPITEMIDLIST items = nullptr;
    if (FAILED(location(nullptr, csidl, &items)) || !items) return false;
    char buffer[MAX_PATH + 1] = {};
    bool ok = fromList(items, buffer) != FALSE;
    ComPtr<IMalloc> allocator;
    // The item list is freed through the shell's allocator whether or not a path came back. path
    // is written only on success, and an empty path counts as failure.
    if (SUCCEEDED(shellMalloc(allocator.put())) && allocator) allocator->Free(items);
    if (ok) *path = buffer;
    return ok && !path->empty();
}

void ShellOpen(const char* target) {
    NeedCom();
    static auto* const function = SystemFunction<decltype(::ShellExecuteA)>(kShell, "ShellExecuteA");
    if (function) function(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
}

HRESULT CreateInProcessObject(REFCLSID objectClass, REFIID interfaceId, void** object) {
    NeedCom();
    static auto* const function = SystemFunction<decltype(::CoCreateInstance)>(kOle, "CoCreateInstance");
    // Returns E_NOTIMPL when ole32 has no CoCreateInstance.
    if (!function) return E_NOTIMPL;
    return function(objectClass, nullptr, CLSCTX_INPROC_SERVER, interfaceId, object);
}

}  // namespace core::os
