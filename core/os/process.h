// Starting another program, and waiting for it.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string>

#include "core/os/handle.h"

namespace core::os {

struct ProcessStart {
    std::string commandLine;
    std::string workingFolder;  // empty: this process's current directory
    bool inheritHandles = false;
    bool busyFeedback = true;  // the app-starting cursor until the program shows a window
};

// False when the program cannot be started; started then holds nothing.
bool StartProcess(const ProcessStart& start, ProcessInformation* started);

// Waits for the program to end; its exit code, or nothing when it cannot be read.
std::optional<DWORD> WaitForExit(const ProcessInformation& process);

// Starts the program with its working folder also made this process's
// current directory while it runs (programs started from a disc menu have
// always found it so), waits for it to end and restores the directory.
// Nothing when it cannot be started or its exit code cannot be read.
std::optional<DWORD> RunAndWait(const ProcessStart& start);

}  // namespace core::os

#endif  // _WIN32
