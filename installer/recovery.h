// The next start after an install or an uninstall that was killed or lost
// its power: its journal lists every change it made, and the user decides
// whether the install is undone (the default, as a Cancel would) or kept
// (it then gets its uninstall log, so that it can be removed later). An
// interrupted removal is finished. Undoing is itself resumable: the journal
// goes only once every line has run.
#pragma once

#include <windows.h>

#include <string>

namespace installer {

struct RecoveryRequest {
    std::string applicationId;
    std::string applicationName;  // as the user reads it
    HWND owner = nullptr;
    bool silent = false;  // no questions: an install is undone, a removal finished
};

enum class RecoveryOutcome {
    kNothing,     // no journal, or a finished one
    kInUse,       // a running install or removal holds it
    kRolledBack,  // the interrupted install was undone
    kKept,        // the interrupted install was kept and got its log
    kFinished,    // the interrupted removal was finished
    kLeft,        // the user left an interrupted removal for later
};

RecoveryOutcome ResolveInterruptedWork(const RecoveryRequest& request);

}  // namespace installer
