// The actions other than launching a program: files, the shell, the
// registry, DirectX, the language, install and uninstall, copies and the
// information box.
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "actions/action_keys.h"
#include "actions/actions.h"
#include "core/decimal.h"
#include "core/mount_table.h"
#include "core/os/shell_api.h"
#include "core/registry.h"
#include "core/registry_roots.h"
#include "core/schema.h"
#include "core/stream_copy.h"
#include "installer/operation_list.h"
#include "installer/uninstall_run.h"
#include "shell/menu_wizard.h"
#include "shell/startup.h"
#include "ui/message_box.h"
#include "ui/window.h"
#include "wizard/info_box.h"
#include "wizard/wizard_frame.h"

namespace actions {

namespace schema = core::schema;

namespace {

constexpr DWORD kDirectXComponents = 0x00010018;  // core, display and sound drivers
constexpr char kTestModeOpenText[] =
    "Due to unknown behaviors in the Win32 API, this function does not work in test mode - sorry :(";

// Called by SetUpDirectX once the user has seen the restart prompt; SetRestartFunction puts
// RestartWindows back when it is given null.
RestartFunction g_restart = RestartWindows;

// Removes the file or folder named by Filename; a missing path counts as done and a failed removal
// goes unreported, so the list always continues.
bool DeletePath(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    const std::string path = RecordKeys(menu, record).Text("Filename");
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) ::RemoveDirectoryA(path.c_str());
    else ::DeleteFileA(path.c_str());
    return true;
}

bool OpenWithShell(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    const std::string url = RecordKeys(menu, record).Text("URL");
    // In test mode the URL is not opened; a fixed English message is shown instead and the list
    // still continues.
    if (menu.Settings().TestMode) {
        ui::ShowMessage(menu.Owner(), kTestModeOpenText, "Information", MB_OK | MB_ICONERROR);
        return true;
    }
    core::os::ShellOpen(url.c_str());
    return true;
}

// Always true: a missing root, or a key that neither creates nor opens, leaves the value unwritten
// without stopping the list.
bool WriteRegistryValue(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    RecordKeys keys(menu, record);
    HKEY root = core::RootKeyByNumber(keys.Int("Root"));
    const std::string key = keys.Text("Key"), name = keys.Text("Name"), value = keys.Text("Value");
    if (!root) return true;
    core::RegistryKey opened;
    // Create is tried first so the key path is made if absent; Open with full access is the
    // fallback when creating fails.
    if (opened.Create(root, key.c_str()) != ERROR_SUCCESS &&
        opened.Open(root, key.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return true;
    // RegType 0, which is also the default, writes a DWORD parsed from the Value text as a decimal
    // number; any other RegType writes Value as a string.
    if (keys.Int("RegType") == 0) opened.SetDword(name.c_str(), core::ParseDecimalDword(value));
    else opened.SetString(name.c_str(), value.c_str());
    return true;
}

bool DeleteRegistryValue(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    RecordKeys keys(menu, record);
    HKEY root = core::RootKeyByNumber(keys.Int("Root"));
    const std::string key = keys.Text("Key"), name = keys.Text("Name");
    core::RegistryKey opened;
    if (!root || opened.Open(root, key.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return true;
    std::optional<DWORD> type = opened.QueryType(name.c_str());
    // Only DWORD and string values are deleted; an empty optional, from a value that could not be
    // queried, matches neither type and leaves the key alone.
    if (type == DWORD(REG_DWORD) || type == DWORD(REG_SZ)) opened.DeleteValue(name.c_str());
    return true;
}

bool SetUpDirectX(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    RecordKeys keys(menu, record);
    std::string folder = keys.Text("Folder");
    const std::string prompt = keys.Text("Prompt", "Press OK to reboot machine.");
    const shell::DirectXLibrary& library = shell::DirectX();
    if (!library.Setup) return false;
    core::os::NeedCom();  // the system's DirectX setup may use COM on this thread
    // An empty Folder is passed as null rather than as an empty string; folder is not const
    // because data() must yield a writable pointer.
    int result = library.Setup(nullptr, folder.empty() ? nullptr : folder.data(), kDirectXComponents);
    // A setup result of 0 succeeds at once, any result other than 0 or 1 fails the action, and
    // only 1 reaches the restart handling.
    if (result == 0) return true;
    if (result != 1) return false;
    // An administrator's "-norestart": the restart is left to them, and the
    // exit code says that one is needed.
    if (shell::NoRestart()) {
        shell::NoteRestart(false);
        return true;
    }
    // The prompt shows before the restart; NoteRestart(true) is recorded only when the restart
    // call reports it started, and that result also decides whether the list goes on.
    menu.ShowMessage(prompt, menu.Settings().ApplicationName, MB_OK | MB_ICONINFORMATION);
    const bool started = g_restart();
    if (started) shell::NoteRestart(true);
    return started;
}

bool SwitchLanguage(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    return menu.ApplyLanguage(RecordKeys(menu, record).Text("Language"));
}

// A finished install restarts the program, so that the menu reads what is
// now installed.
bool Install(shell::MenuContext& menu, const core::DataGroup&, shell::AfterClick& after) {
    // The menu steps out of sight while the wizard runs.
    ui::Window window(menu.Owner());
    RECT place = {};
    window.GetWindowRect(&place);
    // Moves the menu to 2048,1536 without resizing, reordering or activating it; the rect saved
    // above is what puts it back.
    window.SetPos(nullptr, 2048, 1536, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A completed wizard raises the after-click result to close and restart and leaves the window
    // moved away; otherwise the saved rect restores it. True is returned either way.
    if (shell::RunWizard(menu, wizard::WizardMode::kInstall) == wizard::WizardResult::kCompleted)
        after = shell::Raise(after, shell::AfterClick::kCloseAndRestart);
    else
        window.Move(place.left, place.top, place.right - place.left, place.bottom - place.top, true);
    return true;
}

bool Uninstall(shell::MenuContext& menu, const core::DataGroup&, shell::AfterClick& after) {
    int answer = ui::ShowMessage(
        menu.Owner(), menu.ExpandText(schema::text::kInstallGeneralUninstallWarning.ref, nullptr),
        menu.ExpandText("[ApplicationName]", nullptr), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, menu.CodePage());
    // MB_DEFBUTTON2 makes No the default, so pressing Enter cancels; declining stops the list.
    if (answer != IDYES) return false;
    // When nothing could be handed over the user has been told why, and the
    // menu stays.
    if (installer::RunUninstall(true, menu.MakeUninstallRequest()).started())
        after = shell::Raise(after, shell::AfterClick::kClose);
    // Returns false even after a handover, so no later action in the list runs; the raised
    // after-click result is what closes the menu.
    return false;
}

// A failed copy is told with the installer's texts for files, naming the
// file at fault; the list stops.
bool CopyFailed(shell::MenuContext& menu, const char* key, const std::string& path) {
    std::string text = installer::FormatWithArgument(menu.TranslateText(key), path);
    ui::ShowMessage(menu.Owner(), text, menu.TranslateText(schema::text::kAutorunError.ref), MB_OK | MB_ICONERROR,
                    menu.CodePage());
    return false;
}

bool CopyOneFile(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    static constexpr const char* kOpenFile = schema::text::kInstallGeneralErroropenfile.ref;
    static constexpr const char* kCreateFile = schema::text::kInstallGeneralErrorcreatefile.ref;
    RecordKeys keys(menu, record);
    const std::string source = keys.Text("Source"), target = keys.Text("Target");
    DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CopyFailed(menu, kCreateFile, target);
        // A read-only target is made writable first; if the flag is still set afterwards, the copy
        // is refused before any data is read.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
            attributes = ::GetFileAttributesA(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                return CopyFailed(menu, kCreateFile, target);
        }
    }
    std::unique_ptr<core::Stream> in = core::OpenForReading(source.c_str());
    if (!in) return CopyFailed(menu, kOpenFile, source);
    std::unique_ptr<core::Stream> out = core::OpenForWriting(target.c_str());
    if (!out) return CopyFailed(menu, kCreateFile, target);
    // A read failure reports the source with the open-file text, a write failure reports the
    // target with the create-file text, and any other outcome counts as success.
    const core::CopyOutcome outcome = core::CopyInChunks(*in, *out);
    const char* failed = outcome == core::CopyOutcome::kReadFailed    ? kOpenFile
                         : outcome == core::CopyOutcome::kWriteFailed ? kCreateFile
                                                                      : nullptr;
    // Both streams are closed before the partial target is deleted, so this copy no longer holds
    // the file open.
    in->Close();
    out->Close();
    if (!failed) return true;
    ::DeleteFileA(target.c_str());
    return CopyFailed(menu, failed, failed == kOpenFile ? source : target);
}

bool ShowInformation(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    RecordKeys keys(menu, record);
    wizard::InfoBox box(menu.RightAligned(), menu.CodePage());
    box.caption = keys.Text("Title", "Information");
    box.text = keys.Text("Text", "...");
    box.textColor = COLORREF(keys.Int("TextColor", 0));
    box.backColor = COLORREF(keys.Int("BackColor", int32_t(wizard::InfoBox::kDefaultBackColor)));
    box.DoModal(menu.Owner());
    return true;
}

using ActionBody = bool (*)(shell::MenuContext&, const core::DataGroup&, shell::AfterClick&);

// Indexed by type; types 7 and 12 are handled by the list itself.
const ActionBody kActions[] = {
    LaunchProgram, DeletePath,  OpenWithShell, WriteRegistryValue, DeleteRegistryValue, SetUpDirectX,
    SwitchLanguage, nullptr,    Install,       Uninstall,          CopyOneFile,            ShowInformation,
};
// Every type but require-admin, the last, which the list handles itself.
static_assert(std::size(kActions) == core::schema::kActionTypeCount - 1);

}  // namespace

bool RunAction(shell::MenuContext& menu, int32_t type, const core::DataGroup& record, shell::AfterClick& after) {
    // Types outside the table and the null slot answer true, so the list treats them as succeeded.
    if (type < 0 || type >= int32_t(sizeof kActions / sizeof kActions[0]) || !kActions[type]) return true;
    return kActions[type](menu, record, after);
}

void SetRestartFunction(RestartFunction restart) { g_restart = restart ? restart : RestartWindows; }

// Off the NT platform the reboot is asked for directly and counted as started; on NT the shutdown
// privilege must be enabled first.
bool RestartWindows() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        ::ExitWindowsEx(EWX_REBOOT, 0);
        return true;
    }
    core::os::UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    ::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ::SetLastError(0);
    ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges can succeed without granting the privilege, so the last error, cleared
    // just before, decides; any non-zero code ends the attempt.
    if (::GetLastError() != 0) return false;
    // Shuts down the local machine with no message and no delay, forcing applications closed and
    // rebooting afterwards.
    bool started = ::InitiateSystemShutdownA(nullptr, nullptr, 0, TRUE, TRUE) != FALSE;
    if (started) {
        privileges.Privileges[0].Attributes = 0;
        ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    }
    return started;
}

}  // namespace actions
