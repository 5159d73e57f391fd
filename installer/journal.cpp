/*
 * Keeps the install journal file on disk: it finds the journal folder under local application data
 * (or the temporary folder), opens or creates the file, reads it back whole and appends
 * checksummed lines with a flush after each write. Begin starts or continues a run: it keeps an
 * interrupted journal and cuts anything else down to a fresh header. OpenExisting opens a journal
 * left behind so it can be resolved. Every read leaves the file pointer at the end, so appends
 * made after a Read still go to the tail.
 */
#include "installer/journal.h"

#include <shlobj.h>

#include "core/file_path.h"
#include "core/os/shell_api.h"

namespace installer {

namespace {

// The installing account's local application data; the temporary folder
// where a system names none.
std::string JournalFolder() {
    char folder[MAX_PATH] = {};
    std::string base;
    if (core::os::ShellSpecialFolderPath(CSIDL_LOCAL_APPDATA, true, folder)) {
        base = folder;
    } else {
        core::FilePath temp;
        temp.SetSpecialFolder(core::kFolderTemp);
        base = temp.FullPath();
    }
    // A trailing backslash is dropped so the join does not double it: "C:\Temp\" becomes
    // "C:\Temp\Trelvo\Setup journals".
    if (!base.empty() && base.back() == '\\') base.pop_back();
    return base + "\\Trelvo\\Setup journals";
}

void CreateFolders(const std::string& folder) {
    // The search starts at index 3 to step past a drive root such as "C:\"; for "C:\A\B" it
    // creates "C:\A" and then "C:\A\B". Failures, including folders that already exist, are
    // ignored, and the CreateFileA that follows reports any real failure.
    for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        ::CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryA(folder.c_str(), nullptr);
}

}  // namespace

std::string JournalPath(const std::string& applicationId) {
    return JournalFolder() + "\\" + JournalFileName(applicationId);
}

bool JournalFile::Begin(const std::string& path, const JournalHeader& header) {
    Close();
    CreateFolders(path.substr(0, path.find_last_of('\\')));
    // OPEN_ALWAYS keeps existing bytes so an interrupted journal can be read. Sharing only reads
    // makes a second opener that asks for write access fail with a sharing violation.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    file_.Attach(file);
    path_ = path;
    JournalContents earlier;
    // A new, empty file has no header, so Read fails and it gets one. An interrupted journal keeps
    // its old header, and the header passed in is then unused.
    bool continued = Read(&earlier) && !earlier.finished;
    if (!continued) {
        // Nothing worth keeping: a finished journal, or none.
        ::SetFilePointer(file_.Get(), 0, nullptr, FILE_BEGIN);
        // The file is rewound and cut to zero length before the header is written; if either step
        // fails the handle is closed, so IsOpen reports false.
        if (!::SetEndOfFile(file_.Get()) || !Append(JournalHeaderPayload(header))) {
            Close();
            return false;
        }
    }
    return true;
}

bool JournalFile::OpenExisting(const std::string& path, bool* inUse) {
    Close();
    *inUse = false;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *inUse = ::GetLastError() == ERROR_SHARING_VIOLATION;
        return false;
    }
    file_.Attach(file);
    path_ = path;
    return true;
}

bool JournalFile::ReadAll(std::string* bytes) {
    bytes->clear();
    if (!IsOpen()) return false;
    LARGE_INTEGER size;
    // A journal larger than 64 MiB (67108864 bytes) is treated as unreadable.
    if (!::GetFileSizeEx(file_.Get(), &size) || size.QuadPart > (64 << 20)) return false;
    bytes->resize(size_t(size.QuadPart));
    ::SetFilePointer(file_.Get(), 0, nullptr, FILE_BEGIN);
    DWORD got = 0;
    // An empty file counts as read without calling ReadFile; a short read fails.
    bool ok = bytes->empty() || (::ReadFile(file_.Get(), bytes->data(), DWORD(bytes->size()), &got, nullptr) &&
                                 got == bytes->size());
    ::SetFilePointer(file_.Get(), 0, nullptr, FILE_END);
    return ok;
}

bool JournalFile::Read(JournalContents* contents) {
    std::string bytes;
    return ReadAll(&bytes) && ReadJournal(bytes, contents);
}

bool JournalFile::Append(std::string_view payload) { return AppendAll({std::string(payload)}); }

bool JournalFile::AppendAll(const std::vector<std::string>& payloads) {
    if (!IsOpen()) return false;
    std::string line;
    // All lines are joined into one buffer, so they share a single write and a single flush.
    for (const std::string& payload : payloads) line += JournalLine(payload);
    ::SetFilePointer(file_.Get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    return ::WriteFile(file_.Get(), line.data(), DWORD(line.size()), &written, nullptr) && written == line.size() &&
           ::FlushFileBuffers(file_.Get());
}

bool JournalFile::Remove() {
    if (path_.empty()) return false;
    Close();
    // A file that is already gone counts as removed. Close keeps path_, so Remove can still delete
    // the file after closing.
    bool removed = ::DeleteFileA(path_.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return removed;
}

void JournalFile::Close() {
    file_.Close();
}

}  // namespace installer
