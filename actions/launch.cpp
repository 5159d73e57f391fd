// Starting a program from the disc or an installed folder, optionally
// waiting for it with the menu hidden, and comparing its exit code.
#include "actions/action_keys.h"
#include "actions/actions.h"
#include "core/schema.h"
#include "installer/operation_list.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "ui/window.h"

namespace actions {

namespace schema = core::schema;

namespace {

// While messages are waiting, hand them on one at a time.
void PumpPending() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
        if (!ui::PumpOneMessage()) break;
}

void RemoveAtoms(const std::string& name) {
    for (ATOM atom = ::GlobalFindAtomA(name.c_str()); atom; atom = ::GlobalFindAtomA(name.c_str()))
        if (::GlobalDeleteAtom(atom) != 0) break;  // GlobalDeleteAtom gives 0 on success
}

}  // namespace

ProcessCommand BuildProcessCommand(const std::string& currentDirectory, const std::string& directory,
                                   const std::string& filename, const std::string& parameters) {
    ProcessCommand command;
    command.workingFolder = currentDirectory;
    if (!directory.empty()) {
        if (command.workingFolder.empty() || command.workingFolder.back() != '\\') command.workingFolder += '\\';
        command.workingFolder += directory;
    }
    command.commandLine = filename;
    if (!parameters.empty()) command.commandLine += ' ' + parameters;
    command.inheritHandles = true;
    return command;
}

bool LaunchProgram(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick&) {
    RecordKeys keys(menu, record);
    const std::string directory = keys.Text("Directory");
    const std::string filename = keys.Text("Filename");
    const std::string parameters = keys.Text("Parameters");
    const bool wait = keys.Bool("Wait");
    const bool minimize = keys.Bool("Minimize");
    const bool useReturnCode = keys.Bool("UseReturncode");
    const int32_t returnCode = keys.Int("ReturnCode");
    const std::string atomName = keys.RawText("AtomName");
    const bool atomWait = keys.Bool("WaitForAtom") && wait && !atomName.empty();

    // Only an atom added after the start may hold the menu.
    if (atomWait) RemoveAtoms(atomName);

    // The program finds its working folder as the current directory too.
    core::os::CurrentDirectoryScope restore;
    const ProcessCommand command = BuildProcessCommand(restore.Saved(), directory, filename, parameters);
    ::SetCurrentDirectoryA(command.workingFolder.c_str());
    ui::Window window(menu.Owner());
    RECT place = {};
    window.GetWindowRect(&place);

    // Stays empty when unreadable, so it cannot equal the expected code.
    std::optional<DWORD> exitCode;
    core::os::ProcessInformation process;
    if (!core::os::StartProcess(command, &process)) {
        std::string shown = command.workingFolder;
        if (shown.empty() || shown.back() != '\\') shown += '\\';
        shown += command.commandLine;
        std::string text =
            installer::FormatWithArgument(menu.TranslateText(schema::text::kAutorunErrorStartingFile.ref), shown);
        ui::ShowMessage(menu.Owner(), text, menu.TranslateText(schema::text::kAutorunError.ref),
                        MB_OK | MB_ICONINFORMATION, menu.CodePage());
        return false;
    }

    if (wait) {
        if (minimize) window.Show(SW_HIDE);
        exitCode = core::os::WaitForExit(process);
        if (atomWait) {
            ::Sleep(2000);
            while (::GlobalFindAtomA(atomName.c_str())) ::Sleep(1000);
        }
        if (minimize) {
            PumpPending();
            window.Show(SW_SHOW);
            window.Move(place.left, place.top, place.right - place.left, place.bottom - place.top, true);
            PumpPending();
            window.Show(SW_SHOW);
            PumpPending();
            window.CenterOnScreen();
            window.Show(SW_SHOW);
        }
    }
    return wait && useReturnCode ? exitCode == DWORD(returnCode) : true;
}

}  // namespace actions
