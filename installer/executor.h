// Carrying out install lines: every change is recorded as the delete line
// that undoes it; a cancelled install rolls back; a finished one leaves the
// uninstall log "Setup.uni" in the target folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "installer/journal.h"
#include "installer/operation_list.h"

namespace installer {

// What the wizard supplies to a run.
class InstallContext {
public:
    virtual ~InstallContext() = default;
    // Owner of the questions asked after an error.
    virtual HWND Owner() = 0;
    // Texts and placeholders ("[TargetFolder]", "[StartMenu]", "[KEY]") in the
    // wizard's context.
    virtual std::string Expand(std::string_view text) = 0;
    // Handles pending messages and idle work, so that the wizard stays alive.
    virtual void KeepAlive() = 0;
    // A per-user install: shortcuts go to the user's own Start menu.
    virtual bool PerUser() { return false; }
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetRange(uint64_t lower, uint64_t upper) = 0;
    virtual void SetPosition(uint64_t position) = 0;
};

// Progress units of one expanded line: a copy's source size, 2048 for the
// other known operations, 0 for unknown ones.
uint64_t OperationWeight(const Operation& expanded);

// What a run records besides its undo list.
struct RunRecords {
    // Each inverse record is written and flushed here before its change.
    JournalFile* journal = nullptr;
    // "path|size|time" of every file copied (see FileStamp).
    std::vector<std::string>* stamps = nullptr;
};

// Runs lines in order; the inverse records go to the end of undo, newest
// first. False exactly when the user answered Cancel after an error.
bool ExecuteOperations(InstallContext& context, const OperationList& lines, OperationList* undo,
                       ProgressSink* progress, const RunRecords& records = {});
// One line parsed already (its fields not yet expanded), without progress
// or records: the uninstall and the recovery check each line before they run it.
bool ExecuteOperation(InstallContext& context, const Operation& operation, OperationList* undo);

// What the install is of.
struct InstallIdentity {
    std::string applicationId;
    bool rightAligned = false;
    bool perUser = false;  // the log's digest then lives under HKEY_CURRENT_USER only
};

// The install: lines plus the copy of the running Setup.exe into the target
// folder, journalled (JournalPath of the application ID) so that a killed
// install can be undone. On Cancel rolls back and returns false; on success
// writes "[TargetFolder]\Setup.uni", stores its digest in the application's
// key and returns true. undo receives the records.
bool RunInstall(InstallContext& context, OperationList lines, OperationList* undo, ProgressSink* progress,
                const InstallIdentity& identity);

// Writes the uninstall log of undo (newest first, without the log's own line)
// to logPath and stores its digest; every change is journalled first. False
// when the user cancelled after an error (nothing is rolled back here).
bool WriteUninstallLog(InstallContext& context, OperationList* undo, const std::vector<std::string>& stamps,
                       const InstallIdentity& identity, const std::string& logPath, JournalFile* journal);

// For the tests that kill the program at a chosen instant: when the
// environment variable DISC_TEST_HALT is "point:count", the program creates
// the file DISC_TEST_HALT_SIGNAL names and waits there for ever. Points:
// "line" after each line of a journalled run, "midcopy" between two chunks
// of a copy, "log" once the log is in place (1) and once its digest is
// stored (2), "undo" after each line of an interrupted install's undo.
void HaltHereForTests(const char* point, unsigned count);

}  // namespace installer
