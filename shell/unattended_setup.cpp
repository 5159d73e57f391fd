/*
 * Runs Setup.exe without its menu. RunUnattended checks the switches, opens the log and loads the
 * project. It then hands a filtered operation list to the installer or starts the uninstaller, and
 * turns each outcome into one of the ExitCode values. Every step reports through
 * installer::LogLine, and Fail pairs a reason with its exit code so a failing step can return at
 * once. ProgressWindow is both the optional -progress window and the progress sink.
 * UnattendedContext gives the installer an owner window, text expansion and message pumping
 * through that window. The core is set up and torn down inside one block, before the log is
 * closed.
 */
#include "shell/unattended_setup.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "core/core_startup.h"
#include "core/data_group.h"
#include "core/mount_table.h"
#include "core/os/process.h"
#include "core/os/shell_api.h"
#include "core/registry.h"
#include "core/schema.h"
#include "core/text_passes.h"
#include "installer/admin_rights.h"
#include "installer/executor.h"
#include "installer/operation_list.h"
#include "installer/recovery.h"
#include "installer/removal_after_exit.h"
#include "installer/unattended.h"
#include "installer/uninstall_run.h"
#include "shell/project.h"
#include "shell/startup.h"
#include "wizard/wizard_frame.h"

namespace shell {

namespace schema = core::schema;

namespace {

// One small window with a bar, for -progress; nothing at all for -silent.
class ProgressWindow : public installer::ProgressSink {
public:
    // With shown false no window is made and window_ and bar_ stay null. Every method below then
    // only keeps its scale.
    ProgressWindow(bool shown, const std::string& title) {
        if (!shown) return;
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&controls);
        const int width = 360, height = 90;
        // A STATIC popup with a caption, centred on the primary screen, serves as the frame.
        // WS_EX_TOPMOST keeps it above other windows.
        window_ = ::CreateWindowExA(WS_EX_TOPMOST, "STATIC", title.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                    (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                    (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr);
        if (window_)
            bar_ = ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 16, 16, width - 40, 20, window_,
                                     nullptr, ::GetModuleHandleA(nullptr), nullptr);
        // Pumping once lets the new window paint before the first long step begins.
        Pump();
    }
    ~ProgressWindow() override {
        if (window_) ::DestroyWindow(window_);
    }
    HWND Handle() const { return window_; }
    // Example: an upper bound of 5,000,000,000 exceeds INT_MAX (2,147,483,647). Scale 2 gives
    // 2,500,000,000, still too large, and scale 4 gives 1,250,000,000, so the bar counts in
    // quarters.
    void SetRange(uint64_t lower, uint64_t upper) override {
        // The bar counts in int: large totals are shown in larger units.
        scale_ = 1;
        while (upper / scale_ > uint64_t(INT_MAX)) scale_ *= 2;
        if (bar_) ::SendMessageA(bar_, PBM_SETRANGE32, WPARAM(lower / scale_), LPARAM(upper / scale_));
    }
    void SetPosition(uint64_t position) override {
        // Divides by the scale of the last SetRange, so positions must come after their range.
        // Before any SetRange, scale_ is 1.
        if (bar_) ::SendMessageA(bar_, PBM_SETPOS, WPARAM(position / scale_), 0);
    }
    void Pump() {
        MSG message;
        // Drains the thread's whole queue, not only this window's, without blocking. With no
        // window, nothing is pumped.
        while (window_ && ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }

private:
    HWND window_ = nullptr;
    HWND bar_ = nullptr;
    uint64_t scale_ = 1;
};

// Holds references, not copies, so the sources, folders and window passed in must outlive it. In
// Install all three are locals declared before the context.
class UnattendedContext : public installer::InstallContext {
public:
    UnattendedContext(const core::TextSources& sources, const core::WizardFolders& folders, ProgressWindow& window)
        : sources_(sources), folders_(folders), window_(window) {}
    HWND Owner() override { return window_.Handle(); }
    bool PerUser() override { return perUser_; }
    // Public and set after construction: Install copies the project's PerUser setting into it.
    bool perUser_ = false;
    std::string Expand(std::string_view text) override { return core::ExpandText(text, sources_, &folders_); }
    // Called by the installer while it works, so the progress window keeps painting and answering.
    void KeepAlive() override { window_.Pump(); }

private:
    const core::TextSources& sources_;
    const core::WizardFolders& folders_;
    ProgressWindow& window_;
};

// The language an unattended run speaks: -lang, else the one the user chose
// last time, else the project's default.
std::string ChosenLanguage(const Project& project, const Switches& switches) {
    if (switches.lang) return *switches.lang;
    core::RegistryKey key;
    // Reads the last choice under the project's registry path in HKEY_CURRENT_USER. A stored name
    // the project has no texts for falls through to the default, as does a key that does not open.
    if (key.Open(HKEY_CURRENT_USER, project.settings.RegistryPath.c_str()) == ERROR_SUCCESS) {
        std::string stored = key.QueryString("CurrentLanguage").value_or(std::string());
        if (project.languages.count(stored)) return stored;
    }
    return project.settings.DefaultLanguage;
}

// Logs the reason, then the exit code, and returns the code, so callers can end with return
// Fail(...).
int Fail(int code, const std::string& why) {
    installer::LogLine(why);
    installer::LogLine("Exit code " + std::to_string(code) + ".");
    return code;
}

int Install(const Project& project, const Switches& switches, const core::TextSources& sources) {
    const ProjectSettings& s = project.settings;
    // Checked before any folder is computed or any line runs, so a refused licence changes
    // nothing.
    if (s.ShowLicense && !switches.acceptLicense)
        return Fail(kExitLicenseNotAccepted,
                    "The licence of " + core::ExpandText("[ApplicationName]", sources, nullptr) +
                        " was not accepted: a silent install accepts it only with -acceptlicense. Nothing was installed.");
    core::WizardFolders folders;
    // Without -dir, the target is the default root for a per-user or per-machine install followed
    // by the expanded alternative name. Either way the folder is normalized before use.
    folders.targetFolder = installer::NormalizedFolder(
        switches.dir ? *switches.dir : core::ExpandText(wizard::DefaultInstallRoot(s.PerUser) + "[AltApplicationName]", sources, nullptr));
    folders.startMenu = switches.group ? *switches.group : core::ExpandText("[AltApplicationName]", sources, nullptr);
    if (switches.name || switches.company)
        installer::LogLine("Registered to " + switches.name.value_or(std::string()) + ", " + switches.company.value_or(std::string()));
    installer::OperationList lines;
    for (const std::string& line : s.Operations) {
        using installer::OperationKind;
        // Each line is parsed only for its kind. With -nostartmenu, Start-menu folders and
        // shortcuts are dropped, and every other line is kept as written.
        const OperationKind kind = installer::ParseOperation(line).kind;
        const bool startMenu = kind == OperationKind::kCreateStartMenuFolder || kind == OperationKind::kCreateShortcut;
        if (switches.noStartMenu && startMenu) continue;
        lines.push_back(line);
    }
    installer::LogLine("Installing " + core::ExpandText("[ApplicationName]", sources, nullptr) + " into " +
                       folders.targetFolder + (switches.noStartMenu ? "" : ", Start menu " + folders.startMenu));
    // Only -progress without -silent shows the window, so -silent wins when both are given.
    ProgressWindow window(switches.progress && !switches.silent, core::ExpandText("[ApplicationName]", sources, nullptr));
    UnattendedContext context(sources, folders, window);
    context.perUser_ = s.PerUser;
    installer::OperationList undo;
    // RunInstall fills the undo list. A false result is logged as a rolled-back failure and
    // returns 1603.
    if (!installer::RunInstall(context, lines, &undo, &window, {s.ApplicationID, s.RightAligned, s.PerUser}))
        return Fail(kExitFailed, "The install failed and was rolled back.");
    installer::LogLine("Installed. Exit code 0.");
    return kExitSuccess;
}

// Removing a per-machine install needs administrator rights. Without them it fails with the
// project's own text for that error, expanded in the chosen language.
int Uninstall(const Project& project, const core::TextSources& sources) {
    // A per-user install is the user's own to remove.
    if (!project.settings.PerUser && !installer::ComputeAdminRights())
        return Fail(kExitFailed, core::ExpandText(schema::text::kAutorunErrorAdminrights.ref, sources, nullptr));
    installer::UninstallRequest request;
    auto texts = project.languages.find(std::string(sources.currentLanguage));
    // The texts of the chosen language, or null when the project has none under that name.
    request.languageTexts = texts == project.languages.end() ? nullptr : &texts->second;
    request.applicationName = project.settings.ApplicationName;
    request.applicationId = project.settings.ApplicationID;
    request.rightAligned = project.settings.RightAligned;
    request.expand = [&sources](std::string_view text) { return core::ExpandText(text, sources, nullptr); };
    request.silent = true;
    // Started silently. launch reports whether the uninstaller started, its exit code and the
    // folder it removed from.
    const installer::UninstallLaunch launch = installer::RunUninstall(true, request);
    if (!launch.started()) return Fail(kExitFailed, "Nothing was removed.");
    // The uninstaller's own codes: 0 removed, 1 cancelled, 2 a log it refused.
    const int code = launch.exitCode == 0 ? kExitSuccess : launch.exitCode == 1 ? kExitCancelled : kExitFailed;
    // Run from the installed folder, this program's own file could not go
    // while it waited: it goes, with its folder when empty, the moment this
    // program has ended.
    const std::string self = ProgramFolder() + "Setup.exe";
    // Only after a full removal, only while this Setup.exe still exists, and only when the folder
    // it runs from is the installed folder, with both normalized before they are compared.
    if (code == kExitSuccess && ::GetFileAttributesA(self.c_str()) != INVALID_FILE_ATTRIBUTES &&
        installer::NormalizedFolder(ProgramFolder()) == installer::NormalizedFolder(launch.installedFolder)) {
        // Logged in the same delete_file form as the other lines, before the removal is scheduled.
        installer::LogLine("delete_file|" + self + "  -> when this program has ended");
        installer::ScheduleSelfRemoval(self, std::string(), installer::NormalizedFolder(launch.installedFolder));
    }
    installer::LogLine("Exit code " + std::to_string(code) + ".");
    return code;
}

}  // namespace

// Order matters here. Unattended mode is set before anything could show a message, and the log is
// opened before the first LogLine. Help and bad switches are answered before any project data is
// read.
int RunUnattended(HINSTANCE instance, const Switches& switches) {
    installer::SetUnattended(switches.Unattended());
    if (switches.log && !installer::OpenInstallLog(*switches.log)) {
        // A log that cannot be opened can only be reported in a box, and only when the run may
        // show one.
        if (!switches.Unattended())
            ::MessageBoxA(nullptr, ("The log " + *switches.log + " cannot be written.").c_str(), "Setup",
                          MB_OK | MB_ICONERROR);
        return kExitLogNotWritten;
    }
    installer::LogLine("Setup.exe started: " + std::string(::GetCommandLineA()));
    // -help is checked before bad switches, so -help -xyz shows the help and returns 0.
    if (switches.help) {
        installer::LogLine(SwitchHelp());
        if (!switches.Unattended()) ::MessageBoxA(nullptr, SwitchHelp().c_str(), "Setup", MB_OK | MB_ICONINFORMATION);
        return kExitSuccess;
    }
    if (!switches.bad.empty()) {
        std::string words;
        // Example: the bad words -x and foo give " -x foo", so the log reads Not a switch of
        // Setup.exe: -x foo.
        for (const std::string& word : switches.bad) words += " " + word;
        installer::LogLine(SwitchHelp());
        return Fail(kExitBadSwitch, "Not a switch of Setup.exe:" + words);
    }
    // Another menu or install of this program: deployment tools retry on 1618.
    if (FindRunningMenu()) return Fail(kExitAnotherRunning, "Another Setup.exe is running.");

    // The run works in the program's folder and gives the caller back its own.
    core::os::CurrentDirectoryScope restore;
    // The caller's folder, saved before the change below, becomes launchFolder for text expansion.
    const std::string& startDirectory = restore.Saved();
    ::SetCurrentDirectoryA(ProgramFolder().c_str());
    // Stays 1603 unless a branch below sets another code.
    int code = kExitFailed;
    {
        // COM, the core and the mounted data live only inside this block, so they are shut down
        // before the log is closed below.
        core::os::ComOnDemand com;
        core::Core& core = core::GetCore();
        core.Init(nullptr, instance);
        core::Mount("Setup.pac", "Virtual", false);
        core::DataGroup root;
        core::TreeReadError error;
        Project project;
        std::string missing;
        core::os::UniqueHandle running;
        // Each check fails with its own reason in the log: unreadable data, a missing setting, a
        // project that installs nothing, or a -lang the project lacks, which returns 1639 like a
        // bad switch.
        if (!root.Load(kProjectName, &error)) {
            code = Fail(kExitFailed, "The menu data cannot be read: " + error.reason + ".");
        } else if (!project.Read(root, &missing)) {
            code = Fail(kExitFailed, "The menu data is damaged: the setting \"" + missing + "\" is missing or invalid.");
        } else if (!project.settings.UseInstaller) {
            code = Fail(kExitFailed, "This disc installs nothing.");
        } else if (switches.lang && !project.languages.count(*switches.lang)) {
            code = Fail(kExitBadSwitch, "The project has no language " + *switches.lang + ".");
        } else {
            const ProjectSettings& s = project.settings;
            const std::string language = ChosenLanguage(project, switches);
            const std::string folder = CurrentDirectory();
            core::TextSources sources;
            sources.languages = &project.languages;
            sources.currentLanguage = language;
            sources.launchFolder = startDirectory;
            sources.applicationName = s.ApplicationName;
            sources.altApplicationName = s.AltApplicationName;
            sources.applicationId = s.ApplicationID;
            // One unattended run of an application at a time.
            running.Attach(::CreateMutexA(nullptr, FALSE, ("Local\\Trelvo.Setup." + s.ApplicationID).c_str()));
            if (running && ::GetLastError() == ERROR_ALREADY_EXISTS) {
                code = Fail(kExitAnotherRunning, "Another Setup.exe of " + s.ApplicationID + " is running.");
            } else if (installer::ResolveInterruptedWork({s.ApplicationID, core::ExpandText(s.ApplicationName, sources, nullptr),
                                                          nullptr, true}) == installer::RecoveryOutcome::kInUse) {
                code = Fail(kExitAnotherRunning, "Another Setup.exe of " + s.ApplicationID + " is installing.");
            } else {
                // -uninst ignores every install switch. Any other run installs.
                code = switches.uninst ? Uninstall(project, sources) : Install(project, switches, sources);
            }
        }
        // The mutex is released before the core shuts down.
        running.Close();
        core::GetCore().Shutdown();
        core::DestroyCore();
    }
    // Closed last, after every step above has logged.
    installer::CloseInstallLog();
    return code;
}

}  // namespace shell
