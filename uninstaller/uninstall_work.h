// Carrying out the script's delete operations behind the uninstalling page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "installer/delete_rules.h"
#include "wizard/pages.h"

namespace uninstaller {

// How long, in all, files that are still in use (above all the installed
// Setup.exe that started this uninstall) are waited for.
inline constexpr DWORD kLockWaitMs = 30000;

// Whether a file whose deletion failed with deleteError is in use, that is,
// worth waiting for: another handle without delete sharing, or a program or
// library being run (Windows refuses those with ERROR_ACCESS_DENIED too, and
// refuses to open them for writing). Any other denial will not go away by
// waiting: a read-only file, a folder, a file the user may not delete.
bool IsInUse(const std::string& path, DWORD deleteError);

// The order an uninstall runs the log in, so that until the very end what is
// left can still be found and removed: the application's files, shortcuts and
// folders first; then the installed Setup.exe, the program that removes it;
// only once that is gone its DirectX library, the registry lines (among
// them the entries that find the installed copy), the log itself and last
// the log's digest (a log is never left without it), followed once more by
// the deletes of the key that held the digest, which could not go before.
struct UninstallOrder {
    std::vector<std::string> first;  // may be cancelled between and during lines
    std::string program;             // the installed Setup.exe's line, or empty
    std::vector<std::string> last;   // runs to its end once the program is gone
    std::string logPath;             // the installed Setup.uni, or empty
};

// The installed folder is the log's own when the list names its log
// ("delete_file|<folder>\Setup.uni"), else fallbackFolder.
UninstallOrder OrderUninstall(const std::vector<std::string>& todo, const std::string& fallbackFolder);

// The lines of todo whose file, folder, key or value is still there, in order.
std::vector<std::string> LinesStillToDo(const std::vector<std::string>& todo);

struct UninstallJob {
    std::vector<std::string> todo;
    std::string targetFolder;  // the installed folder the script names
    bool rightAligned = false;
    std::vector<std::string> stamps;  // "path|size|time" of the files the install copied
    std::string applicationId;
    std::string digestRoot;  // the hive holding the log's digest; empty when none is stored
    // A silent removal: the Setup.exe that started it waits for its end, so
    // when that is the installed copy its file is not waited for (it goes
    // right after, see ScheduleSelfRemoval).
    bool silent = false;
};

// What an uninstall left on purpose, told to the user at its end.
struct UninstallReport {
    std::vector<std::string> refused;  // "line (reason)": lines the path rules refused
    std::vector<std::string> kept;     // files changed since the install
    bool Empty() const { return refused.empty() && kept.empty(); }
};

// The message that tells a report, in English like the uninstaller's other
// own messages; long lists are cut short.
std::string ReportMessage(const UninstallReport& report);

// Runs the lines in the order above with the executor's rules (nothing is
// asked, errors are ignored) and moves the page's bar one step a line. A line
// the path rules refuse (delete_rules.h) is skipped and reported; a file
// whose size or time differs from its stamp is kept and reported. A file
// in use is retried until it is free or the wait is used up. Afterwards the
// folders of the list are removed once more, now that the files that came
// after them in the list (the uninstall log) are gone; a folder that still
// holds anything stays. On Cancel the log is rewritten with what is still
// there (and the stamps of those files), its digest updated, so that the
// installed Setup.exe can finish the job later, and false is returned.
bool PerformUninstall(wizard::UninstallingPage& page, const UninstallJob& job, DWORD lockWaitMs = kLockWaitMs,
                      UninstallReport* report = nullptr);

// What a removal reports its steps to: the uninstalling page, or nothing at
// all in a silent removal.
class UninstallSteps {
public:
    virtual ~UninstallSteps() = default;
    virtual HWND Owner() = 0;
    // Keeps the window alive between steps; false once the user cancelled.
    virtual bool KeepAlive() = 0;
    virtual void SetRange(uint64_t lower, uint64_t upper) = 0;
    virtual void SetPosition(uint64_t position) = 0;
};

// The same removal behind any steps.
bool PerformUninstall(UninstallSteps& steps, const UninstallJob& job, DWORD lockWaitMs = kLockWaitMs,
                      UninstallReport* report = nullptr);

}  // namespace uninstaller
