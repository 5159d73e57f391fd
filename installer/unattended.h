// Runs without a desktop, and the install log. An administrator's silent
// install has nobody to answer a question: every message is written to the
// install log (the -log file, UTF-8) and answered as Cancel or OK would be,
// so an error rolls the install back and the exit code tells it. The log
// also takes every install line with its result, with or without -silent.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace installer {

void SetUnattended(bool on);
bool Unattended();

// Opens path for the install log (appended, shared with the uninstaller the
// run starts); false when it cannot be written.
bool OpenInstallLog(const std::string& path);
void CloseInstallLog();
const std::string& InstallLogPath();

// One line of the log (texts in the system's code page become UTF-8); nothing
// without a log.
void LogLine(std::string_view text);

// A message box, or in unattended mode its text logged and the answer a user
// would give to leave things as they are: Cancel for Retry/Cancel, No for
// Yes/No, OK for OK.
int Message(HWND owner, const std::string& text, const char* caption, UINT type);

}  // namespace installer
