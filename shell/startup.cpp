#include "shell/startup.h"

#include <set>

#include "core/core_startup.h"
#include "core/mount_table.h"
#include "core/os/process.h"
#include "core/os/shell_api.h"
#include "core/schema.h"
#include "installer/application_record.h"
#include "installer/recovery.h"
#include "installer/unattended.h"
#include "installer/uninstall_run.h"
#include "shell/menu_window.h"
#include "shell/switches.h"
#include "shell/unattended_setup.h"

namespace shell {

namespace schema = core::schema;

namespace {

DirectXLibrary g_directX;

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::set<HWND>*>(param)->insert(hwnd);
    return TRUE;
}

bool HasMarker(HWND topLevel) {
    std::set<HWND> children;
    ::EnumChildWindows(topLevel, CollectWindow, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        char text[64] = {};
        ::GetWindowTextA(child, text, sizeof text);
        if (std::string(text) == MenuWindow::kMarkerCaption) return true;
    }
    return false;
}

bool SameFolder(std::string a, std::string b) {
    while (!a.empty() && a.back() == '\\') a.pop_back();
    while (!b.empty() && b.back() == '\\') b.pop_back();
    return ::lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The command line's say in the menu's start. "-checkrestart" and "-restart"
// (a copy started after an install) read what is installed, not the disc's
// package; "-uninst" runs the removal in place of the menu; "-restart" hands
// over to the installed copy when this one runs from elsewhere.
class CommandLineStart : public StartUpSteps {
public:
    void BeforeLoad() override {
        core::Core& core = core::GetCore();
        arg1_ = core.ArgumentCount() > 0 ? core.Arguments()[0] : std::string();
        if (arg1_ != "-checkrestart" && arg1_ != "-restart") core::Mount("Setup.pac", "Virtual", false);
    }

    bool AfterLoad(MenuContext& menu) override {
        const ProjectSettings& s = menu.Settings();
        if (!s.UseInstaller) return true;
        // An install or removal of this application that was killed is
        // settled before anything else: the menu's state depends on it.
        installer::ResolveInterruptedWork(
            {s.ApplicationID, menu.ExpandText(s.ApplicationName, nullptr), menu.Owner(), false});
        if (arg1_ == "-uninst") {
            if (!menu.HasAdminRights() && !s.PerUser) {
                menu.ShowMessage(schema::text::kAutorunErrorAdminrights.ref, schema::text::kAutorunError.ref,
                                 MB_ICONERROR);
            } else {
                // It tells the user what keeps it from starting.
                installer::RunUninstall(false, menu.MakeUninstallRequest());
            }
            return false;
        }
        if (arg1_ == "-restart" && !s.TestMode) {
            installer::ApplicationRecord record(s.ApplicationID.c_str());
            std::string installed = record.GetInstalledFolder();
            if (record.IsInstalled() && !SameFolder(installed, ProgramFolder())) {
                UnloadDirectX();
                if (installed.empty() || installed.back() != '\\') installed += '\\';
                StartCopy(core::QuotedCommandWord(installed + "Setup.exe") + " -restart", nullptr);
                return false;
            }
        }
        return true;
    }

private:
    std::string arg1_;
};

}  // namespace

DirectXLibrary& DirectX() { return g_directX; }

namespace {
bool g_noRestart = false;
int g_restartExitCode = kExitSuccess;
}  // namespace

void SetNoRestart(bool on) { g_noRestart = on; }
bool NoRestart() { return g_noRestart; }
void NoteRestart(bool started) { g_restartExitCode = started ? kExitRestartStarted : kExitRestartNeeded; }

bool LoadDirectX(const std::string& programFolder) {
    HMODULE module = ::LoadLibraryA(kDirectXLibrary);
    if (!module) {
        ::SetCurrentDirectoryA(programFolder.c_str());
        module = ::LoadLibraryA(kDirectXLibrary);
    }
    if (!module) return false;
    g_directX.module = module;
    g_directX.GetVersion =
        reinterpret_cast<DirectXSetupGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(module, "DirectXSetupGetVersion")));
    g_directX.Setup = reinterpret_cast<DirectXSetupAFn>(reinterpret_cast<void*>(::GetProcAddress(module, "DirectXSetupA")));
    return true;
}

std::string CurrentDirectory() {
    DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return std::string();
    std::string text(needed, '\0');
    DWORD got = ::GetCurrentDirectoryA(needed, text.data());
    text.resize(got < needed ? got : 0);
    return text;
}

void UnloadDirectX() {
    if (!g_directX.module) return;
    for (int i = 0; i < 3; ++i) ::FreeLibrary(g_directX.module);
    g_directX = DirectXLibrary();
}

std::string ProgramFolder() {
    char path[MAX_PATH * 2] = {};
    DWORD got = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, got < sizeof path ? got : 0);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}


HWND FindRunningMenu() {
    std::set<HWND> windows;
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows)
        if (HasMarker(window)) return window;
    return nullptr;
}

bool StartCopy(const std::string& commandLine, const char* workingFolder) {
    core::os::ProcessStart start;
    start.commandLine = commandLine;
    start.workingFolder = workingFolder ? workingFolder : "";
    start.busyFeedback = false;
    core::os::ProcessInformation process;
    return core::os::StartProcess(start, &process);
}

void RestartAfterClose() {
    UnloadDirectX();
    char path[MAX_PATH * 2] = {};
    DWORD got = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = ProgramFolder();
    StartCopy(core::QuotedCommandWord(std::string(path, got < sizeof path ? got : 0)) + " -checkrestart",
              folder.c_str());
}

int RunSetup(HINSTANCE instance, const ActionEngine& engine) {
    const Switches switches = ParseSwitches(SplitCommandWords(::GetCommandLineA()));
    if (switches.Unattended() || switches.help) return RunUnattended(instance, switches);
    // The install log is kept for the menu's own install too.
    if (switches.log && !installer::OpenInstallLog(*switches.log)) {
        ::MessageBoxA(nullptr, ("The log " + *switches.log + " cannot be written.").c_str(), "Setup", MB_OK | MB_ICONERROR);
        return kExitLogNotWritten;
    }
    SetNoRestart(switches.noRestart);
    // One menu per desktop: a second start brings the first forward and ends.
    if (HWND running = FindRunningMenu()) {
        ::ShowWindow(running, SW_SHOWNORMAL);
        ::SetForegroundWindow(running);
        return 0;
    }
    // The menu works in the program's folder and gives the caller back its own.
    core::os::CurrentDirectoryScope restore;
    const std::string programFolder = ProgramFolder();
    if (!LoadDirectX(programFolder)) {
        ::MessageBoxA(nullptr, kDirectXMissingText, "Error", MB_ICONEXCLAMATION);
        return 1;
    }
    ::SetCurrentDirectoryA(programFolder.c_str());
    {
        // COM starts with the first thing that needs it (a shortcut, a shell
        // folder, a link) and ends when the menu is gone.
        core::os::ComOnDemand com;
        CommandLineStart steps;
        MenuWindow menu(&engine);
        menu.EnableStartUp(&steps);
        menu.DoModal(nullptr);
        // The window is gone now, so the new copy does not find it as the
        // running menu.
        if (menu.RestartOnExit()) RestartAfterClose();
        core::GetCore().Shutdown();
        core::DestroyCore();
    }
    UnloadDirectX();
    (void)instance;
    installer::CloseInstallLog();
    return g_restartExitCode;
}

}  // namespace shell
