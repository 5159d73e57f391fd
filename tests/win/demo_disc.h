// The demo disc as ./run test builds it (examples/demo.sh with the 64-bit
// runtime into <build>/demo/disc), and the project tree inside its Setup.exe.
#pragma once

#include <windows.h>

#include <string>

#include "automation.h"
#include "win_test_util.h"
#include "core/binary_buffer.h"
#include "core/data_group.h"

namespace testutil {

// Where the demo keeps its remembered language (HKCU) and installed state (HKLM).
inline constexpr const char* kDemoKey = "Software\\Trelvo\\Autorun\\DemoQuest";
// The text of a control that only the menu window holds.
inline constexpr const char* kMenuMarker = "$$_Qm_DummyButton_$$";

// Removes what an earlier run left of the demo in the registry: its keys and
// its entry in the list of installed programs.
inline void ForgetTheDemo() {
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kDemoKey);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDemoKey);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DemoQuest");
}

inline std::string DemoDisc() { return BuildFolder() + "\\demo\\disc"; }

// The project tree inside a Setup.exe.
inline bool ReadProject(const std::string& program, core::DataGroup* root) {
    HMODULE module = ::LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    bool read = false;
    if (HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(157), "VGF")) {
        HGLOBAL data = ::LoadResource(module, found);
        core::BinaryBuffer bytes(::LockResource(data), ::SizeofResource(module, found));
        read = root->ReadFrom(bytes);
    }
    ::FreeLibrary(module);
    return read;
}

// The demo's menu program, started from the disc as a user starts it; closed
// (or ended) however the test ends.
class DemoMenu {
public:
    bool Start(const std::string& disc) {
        ::SetCursorPos(0, 0);
        std::string line = "\"" + disc + "\\Setup.exe\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, disc.c_str(), &startup,
                              &process_))
            return false;
        menu_ = automation::WaitForWindowOf(process_.dwProcessId, kMenuMarker, nullptr, 30000);
        return menu_ != nullptr;
    }
    ~DemoMenu() {
        if (menu_) ::PostMessageA(menu_, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (!process_.hProcess) return;
        if (::WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) ::TerminateProcess(process_.hProcess, 9);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    HWND Menu() const { return menu_; }
    DWORD Id() const { return process_.dwProcessId; }
    // Ends the program as a crash or the task manager would: no close, no cleanup.
    void Kill() {
        ::TerminateProcess(process_.hProcess, 9);
        ::WaitForSingleObject(process_.hProcess, 20000);
        menu_ = nullptr;
    }
    bool WaitEnd(DWORD timeoutMs) const { return ::WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0; }
    HWND Object(int number) const { return ::GetDlgItem(menu_, 4700 + number - 1); }
    // The colour on screen at a client point of the menu.
    COLORREF Pixel(int x, int y) const {
        POINT point = {x, y};
        ::ClientToScreen(menu_, &point);
        HDC screen = ::GetDC(nullptr);
        COLORREF color = ::GetPixel(screen, point.x, point.y);
        ::ReleaseDC(nullptr, screen);
        return color;
    }
    void Click(int x, int y) const {
        ::SetForegroundWindow(menu_);
        POINT point = {x, y};
        ::ClientToScreen(menu_, &point);
        ::SetCursorPos(point.x, point.y);
        ::Sleep(200);
        ::mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        ::Sleep(100);
        ::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        // Away again, so that nothing shows its highlighted picture.
        ::Sleep(300);
        ::SetCursorPos(0, 0);
    }

private:
    PROCESS_INFORMATION process_ = {};
    HWND menu_ = nullptr;
};

}  // namespace testutil
