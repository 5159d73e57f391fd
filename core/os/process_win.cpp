/*
 * Starts programs with CreateProcessA and waits for them. RunAndWait does both under a
 * CurrentDirectoryScope, which saves the current directory when built and puts it back when
 * destroyed.
 */
#include "core/os/process.h"

#include "core/os/os.h"

namespace core::os {

CurrentDirectoryScope::CurrentDirectoryScope() : saved_(CurrentDirectory()) {}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    // An empty saved directory means it could not be read, so nothing is restored.
    if (!saved_.empty()) ::SetCurrentDirectoryA(saved_.c_str());
}

bool StartProcess(const ProcessStart& start, ProcessInformation* started) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = start.busyFeedback ? STARTF_FORCEONFEEDBACK : STARTF_FORCEOFFFEEDBACK;
    std::string line = start.commandLine;  // CreateProcessA may write into the line
    const char* folder = start.workingFolder.empty() ? nullptr : start.workingFolder.c_str();
    // put() first closes any handles held before. The Slot it returns lives to the end of this
    // statement, so its destructor hands the filled record, or the zeroed one on failure, to
    // started.
    return ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, start.inheritHandles, CREATE_DEFAULT_ERROR_MODE,
                            nullptr, folder, &startup, started->put()) != FALSE;
}

std::optional<DWORD> WaitForExit(const ProcessInformation& process) {
    ::WaitForSingleObject(process.Process(), INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.Process(), &code)) return std::nullopt;
    return code;
}

std::optional<DWORD> RunAndWait(const ProcessStart& start) {
    // Declared first so it is destroyed last, after the process handles are closed.
    CurrentDirectoryScope restore;
    if (!start.workingFolder.empty()) ::SetCurrentDirectoryA(start.workingFolder.c_str());
    ProcessInformation process;
    if (!StartProcess(start, &process)) return std::nullopt;
    return WaitForExit(process);
}

}  // namespace core::os
