// Uninstall.exe: removes an installed application. Setup.exe writes this
// program and its script to the temporary folder and starts it as
//   "<temp>\{Trelvo_QmSetup}.exe" "<temp>\{Trelvo_QmSetup}.ini" [-quiet]
//   [-silent ["-log=PATH"]]
// Exit codes: 0 uninstalled, 1 declined or cancelled, 2 unusable script.
// With -silent nothing is shown: no question, no pages, no message; what
// would be shown goes to the install log.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "core/schema.h"
#include "installer/removal_after_exit.h"
#include "installer/unattended.h"
#include "ui/message_box.h"
#include "uninstaller/command_line.h"
#include "uninstaller/script.h"
#include "uninstaller/uninstall_work.h"
#include "wizard/wizard_frame.h"

namespace {

namespace schema = core::schema;

enum ExitCode { kUninstalled = 0, kNotUninstalled = 1, kBadScript = 2 };

int Uninstall(const uninstaller::Arguments& args) {
    uninstaller::Script script;
    uninstaller::ScriptStatus status = uninstaller::LoadScript(args.script, &script);
    if (status != uninstaller::ScriptStatus::kOk) {
        installer::Message(nullptr, uninstaller::BadScriptMessage(status, args.script, script), "Uninstall",
                           MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return kBadScript;
    }
    uninstaller::ScriptHost host(script);
    const uninstaller::UninstallJob job{script.todo,         script.targetFolder, script.rightAligned, script.stamps,
                                        script.applicationId, script.digestRoot,   args.silent};
    if (args.silent) {
        // An administrator's removal: the same work, with nobody to show it to.
        class NoWindow : public uninstaller::UninstallSteps {
        public:
            HWND Owner() override { return nullptr; }
            bool KeepAlive() override { return true; }
            void SetRange(uint64_t, uint64_t) override {}
            void SetPosition(uint64_t) override {}
        } steps;
        installer::LogLine("Removing " + host.Expand("[ApplicationName]", nullptr) + " from " + script.targetFolder);
        uninstaller::UninstallReport report;
        const bool done = uninstaller::PerformUninstall(steps, job, uninstaller::kLockWaitMs, &report);
        if (!report.Empty()) installer::LogLine(uninstaller::ReportMessage(report));
        installer::LogLine(done ? "Removed." : "The removal did not finish.");
        return done ? kUninstalled : kNotUninstalled;
    }
    // The menu's uninstall entry asked already and says so with -quiet.
    if (!args.quiet) {
        std::string warning = host.Expand(schema::text::kInstallGeneralUninstallWarning.ref, nullptr);
        if (ui::ShowMessage(nullptr, warning, "Setup", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND,
                            host.CodePage()) != IDYES)
            return kNotUninstalled;
    }
    wizard::WizardFrame frame(host, wizard::WizardMode::kUninstall);
    frame.SetTargetFolder(script.targetFolder);
    frame.SetUninstallWork([&job](wizard::UninstallingPage& page) {
        uninstaller::UninstallReport report;
        const bool done = uninstaller::PerformUninstall(page, job, uninstaller::kLockWaitMs, &report);
        // What was left on purpose is told before the done page says the
        // application is gone.
        if (done && !report.Empty())
            ::MessageBoxA(page.Owner(), uninstaller::ReportMessage(report).c_str(), "Uninstall",
                          MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        return done;
    });
    return frame.Run(nullptr) == wizard::WizardResult::kCompleted ? kUninstalled : kNotUninstalled;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);

    char self[MAX_PATH * 2] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
    std::string program = n && n < sizeof self ? std::string(self, n) : std::string();
    uninstaller::Arguments args = uninstaller::ParseCommandLine(::GetCommandLineA(), program);
    if (args.silent) installer::SetUnattended(true);
    if (!args.log.empty()) installer::OpenInstallLog(args.log);
    // Started from the installed folder, the uninstaller would keep that
    // folder busy as its current directory: work from its own folder.
    size_t slash = program.find_last_of('\\');
    if (slash != std::string::npos) ::SetCurrentDirectoryA(program.substr(0, slash + 1).c_str());

    int code = Uninstall(args);

    // Only the copy in the temporary folder removes itself and its script.
    if (installer::IsTemporaryCopy(program))
        installer::ScheduleSelfRemoval(program,
                                         installer::IsPartnerScript(program, args.script) ? args.script : "");
    return code;
}
