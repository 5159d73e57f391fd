// The install journal on disk. An install (and an uninstall) writes, before
// each change, the delete line that undoes it and flushes it to the disk, so
// that a kill or a power loss never leaves a change that nothing lists. The
// journal lives in the installing account's own application data, named
// after the application ID, where every copy of Setup.exe of the application
// (the disc's or an installed one) finds it at its next start. A running
// install holds its journal open without sharing writes: a second start sees
// it in use and leaves it alone.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/os/handle.h"
#include "installer/journal_format.h"

namespace installer {

// The journal of applicationId in the folder of journals (created on demand).
std::string JournalPath(const std::string& applicationId);

class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile() { Close(); }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Opens path for appending, creating it and its folder when missing; an
    // existing journal that is finished or unreadable is started afresh, an
    // interrupted one is continued. The header is written when the file is new.
    bool Begin(const std::string& path, const JournalHeader& header);
    // Opens an existing journal to resolve it. False when there is none or it
    // cannot be opened; *inUse tells a journal that a running program holds.
    bool OpenExisting(const std::string& path, bool* inUse);
    // The whole journal as read from the disk.
    bool Read(JournalContents* contents);
    // One line, written and flushed to the disk before the call returns.
    bool Append(std::string_view payload);
    // Several lines with one write and one flush.
    bool AppendAll(const std::vector<std::string>& payloads);
    // Closes and deletes the file.
    bool Remove();
    void Close();
    bool IsOpen() const { return file_.IsValid(); }
    const std::string& Path() const { return path_; }

private:
    bool ReadAll(std::string* bytes);
    core::os::UniqueHandle file_;
    std::string path_;
};

}  // namespace installer
