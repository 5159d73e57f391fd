// Setup.exe as administrators deploy it: "-silent" installs (or with
// "-uninst" removes) without any window, "-progress" shows only a small
// progress window; every message goes to the -log file and the result is
// the exit code. Also "-help" and "/?".
#pragma once

#include <windows.h>

#include "shell/switches.h"

namespace shell {

// Runs the unattended install or removal, or shows the help; the exit code.
int RunUnattended(HINSTANCE instance, const Switches& switches);

}  // namespace shell
