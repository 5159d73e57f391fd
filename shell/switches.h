// The switches of Setup.exe. Beside the menu's own ("-uninst", "-restart",
// "-checkrestart"), those an administrator deploys with: a silent install or
// removal, its folders, language, log and answers. Words are split as
// Windows programs split them: a quoted part may hold blanks anywhere in a
// word (-dir="C:\Program Files\Demo"); a backslash is always a backslash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The exit codes of Setup.exe, the ones deployment tools already know.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitLicenseNotAccepted = 2,
    kExitCancelled = 1602,
    kExitFailed = 1603,            // the install was rolled back
    kExitAnotherRunning = 1618,    // another Setup.exe of this application
    kExitLogNotWritten = 1622,     // the -log file cannot be written
    kExitBadSwitch = 1639,
    kExitRestartStarted = 1641,
    kExitRestartNeeded = 3010,
};

struct Switches {
    std::string first;  // the first word, as the menu reads it ("-uninst", "-restart", ...)
    bool silent = false;
    bool progress = false;
    bool uninst = false;
    bool help = false;
    bool noStartMenu = false;
    bool noRestart = false;
    bool acceptLicense = false;
    std::optional<std::string> dir, group, lang, log, name, company;
    // Words that are no switch of Setup.exe, or a switch without its value.
    std::vector<std::string> bad;
    // Without a window: -silent or -progress (-progress shows its bar only).
    bool Unattended() const { return silent || progress; }
};

// The words after the program's own path.
std::vector<std::string> SplitCommandWords(std::string_view commandLine);

Switches ParseSwitches(const std::vector<std::string>& words);

// What -help and /? show.
std::string SwitchHelp();

}  // namespace shell
