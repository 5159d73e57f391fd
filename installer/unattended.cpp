/*
 * Keeps the process-wide unattended flag and an optional install log. LogLine appends a
 * timestamped line to the log while it is open. Message logs every message; attended, it shows a
 * box, and unattended, it returns a fixed answer without any window.
 */
#include "installer/unattended.h"

#include <vector>

#include "core/os/handle.h"

namespace installer {

namespace {

bool g_unattended = false;
core::os::UniqueHandle g_log;
std::string g_logPath;

// Converts from the ANSI code page to UTF-8 by way of UTF-16. If the first conversion fails, the
// text is returned unchanged.
std::string Utf8(std::string_view text) {
    if (text.empty()) return std::string();
    int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::vector<wchar_t> buffer(size_t(wide > 0 ? wide : 0));
    if (wide <= 0 || !::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), buffer.data(), wide))
        return std::string(text);
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

void SetUnattended(bool on) { g_unattended = on; }
bool Unattended() { return g_unattended; }

bool OpenInstallLog(const std::string& path) {
    // Opening a log again closes the previous one first.
    CloseInstallLog();
    // FILE_APPEND_DATA sends every write to the end; OPEN_ALWAYS keeps an existing log, and
    // sharing lets others read it while it is open.
    HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    g_log.Attach(file);
    g_logPath = path;
    return true;
}

void CloseInstallLog() {
    g_log.Close();
    g_logPath.clear();
}

const std::string& InstallLogPath() { return g_logPath; }

void LogLine(std::string_view text) {
    if (!g_log) return;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // "YYYY-MM-DD HH:MM:SS " takes 20 characters of the 32.
    char stamp[32];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    std::string line = stamp + Utf8(text);
    // A message of several lines stays one entry of the log.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    line += "\r\n";
    DWORD written = 0;
    ::WriteFile(g_log.Get(), line.data(), DWORD(line.size()), &written, nullptr);
}

int Message(HWND owner, const std::string& text, const char* caption, UINT type) {
    if (!g_unattended) {
        LogLine(std::string(caption) + ": " + text);
        return ::MessageBoxA(owner, text.c_str(), caption, type);
    }
    LogLine(std::string(caption) + ": " + text);
    // Unattended, every question takes its declining answer: Cancel where there is one without No,
    // No for yes/no boxes, OK for everything else.
    switch (type & MB_TYPEMASK) {
    case MB_RETRYCANCEL:
    case MB_OKCANCEL:
        return IDCANCEL;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    default:
        return IDOK;
    }
}

}  // namespace installer
