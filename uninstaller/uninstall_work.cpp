#include "uninstaller/uninstall_work.h"

#include "core/os/handle.h"
#include "core/registry.h"
#include "core/registry_roots.h"
#include "core/text.h"
#include "installer/executor.h"
#include "installer/journal.h"
#include "installer/operation_list.h"
#include "installer/uninstall_log.h"
#include "installer/uninstall_script.h"

namespace uninstaller {

namespace {

constexpr char kLogName[] = "Setup.uni";
constexpr char kProgramName[] = "Setup.exe";
constexpr char kLibraryName[] = "dsetup.dll";

// The delete lines stand as they were recorded: nothing in them is expanded.
class PageContext : public installer::InstallContext {
public:
    explicit PageContext(UninstallSteps& page) : page_(page) {}
    HWND Owner() override { return page_.Owner(); }
    std::string Expand(std::string_view text) override { return std::string(text); }
    void KeepAlive() override {
        if (!page_.KeepAlive()) cancelled_ = true;
    }
    bool Cancelled() const { return cancelled_; }

private:
    UninstallSteps& page_;
    bool cancelled_ = false;
};

std::string TrimmedFolder(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    std::string folder(path.substr(0, slash == std::string_view::npos ? 0 : slash));
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return core::ToUpperAscii(folder);
}

std::string FileName(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    return core::ToUpperAscii(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
}

using installer::Operation;
using installer::OperationKind;

// The file a delete_file line removes, if it is name in folder (any letter
// case, with or without a doubled separator).
bool DeletesFileIn(const Operation& op, const std::string& folder, const char* name) {
    return op.kind == OperationKind::kDeleteFile && op.fields.size() > 1 &&
           FileName(op.fields[1]) == core::ToUpperAscii(name) &&
           TrimmedFolder(op.fields[1]) == TrimmedFolder(folder + "\\");
}

bool IsRegistryOperation(const Operation& op) {
    return op.kind == OperationKind::kDeleteRegistryKey || op.kind == OperationKind::kDeleteRegistryString ||
           op.kind == OperationKind::kDeleteRegistryDword;
}

bool DeletesLogDigest(const Operation& op) {
    return op.kind == OperationKind::kDeleteRegistryString && op.fields.size() > 3 &&
           core::EqualsNoCase(op.fields[3], installer::kLogDigestValue);
}

// A delete_registry_key line of key or of a key above it, in the same hive.
bool DeletesKeyOf(const Operation& op, const Operation& value) {
    if (op.kind != OperationKind::kDeleteRegistryKey || op.fields.size() < 3 ||
        !core::EqualsNoCase(op.fields[1], value.Field(1)))
        return false;
    const std::string key = core::ToUpperAscii(op.fields[2]), valueKey = core::ToUpperAscii(value.Field(2));
    return key == valueKey || valueKey.rfind(key + "\\", 0) == 0;
}

bool StillThere(const std::string& line) {
    const Operation op = installer::ParseOperation(line);
    if (op.kind == OperationKind::kDeleteFile || op.kind == OperationKind::kDeleteFolder)
        return op.fields.size() > 1 && ::GetFileAttributesA(op.fields[1].c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!IsRegistryOperation(op)) return true;  // not ours to judge: kept as the install wrote it
    HKEY root = op.fields.size() > 2 ? core::RootKeyByName(op.fields[1]) : nullptr;
    core::RegistryKey key;
    if (!root || key.Open(root, op.fields[2].c_str()) != ERROR_SUCCESS) return false;
    if (op.kind == OperationKind::kDeleteRegistryKey) return true;
    if (op.fields.size() < 4) return false;
    return key.QueryType(op.fields[3].c_str()) ==
           DWORD(op.kind == OperationKind::kDeleteRegistryString ? REG_SZ : REG_DWORD);
}

class Waiter {
public:
    Waiter(UninstallSteps& page, DWORD budgetMs) : page_(page), budget_(budgetMs) {}

    // Deletes a file that is in use once it is free; false on Cancel, when
    // the caller still allows one.
    bool DeleteWhenFree(const std::string& path, bool cancellable) {
        for (;;) {
            if (::DeleteFileA(path.c_str())) return true;
            if (!IsInUse(path, ::GetLastError())) {
                // A program that ended between the failed delete and the
                // check has freed its file: one more try, then it stays.
                ::DeleteFileA(path.c_str());
                return true;
            }
            if (budget_ == 0) return true;
            DWORD start = ::GetTickCount();
            // Wakes early for input, so the window answers while it waits.
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            if (!page_.KeepAlive() && cancellable) return false;
            DWORD spent = ::GetTickCount() - start;
            budget_ = spent >= budget_ ? 0 : budget_ - spent;
        }
    }

private:
    UninstallSteps& page_;
    DWORD budget_;
};

// What every line of one run is checked against, and what it left.
struct Checks {
    installer::ProtectedPlaces places;
    installer::StampTable stamps;
    UninstallReport report;

    static void Note(std::vector<std::string>* list, const std::string& entry) {
        for (const std::string& known : *list)
            if (known == entry) return;
        list->push_back(entry);
    }
};

// One line with the executor's rules, then the wait for a file in use.
// False when the user cancelled and that is still allowed.
bool RunLine(PageContext& context, Waiter& waiter, Checks& checks, const std::string& line, bool cancellable) {
    const Operation op = installer::ParseOperation(line);
    if (std::string refusal = installer::RefusalOf(op, checks.places); !refusal.empty()) {
        Checks::Note(&checks.report.refused, line + " (" + refusal + ")");
        return true;
    }
    // Passed by the rules: a delete_file line has its path.
    const bool deletesFile = op.kind == OperationKind::kDeleteFile;
    if (deletesFile) {
        // A file the user changed since the install (a saved game, an edited
        // setting) is theirs now.
        const std::string recorded = installer::StampOf(checks.stamps, op.fields[1]);
        const std::string now = recorded.empty() ? std::string() : installer::FileStamp(op.fields[1]);
        if (!now.empty() && now != recorded) {
            Checks::Note(&checks.report.kept, op.fields[1]);
            return true;
        }
    }
    installer::OperationList records;
    installer::ExecuteOperation(context, op, &records);
    if (cancellable && context.Cancelled()) return false;
    return !(deletesFile && ::GetFileAttributesA(op.fields[1].c_str()) != INVALID_FILE_ATTRIBUTES &&
             !waiter.DeleteWhenFree(op.fields[1], cancellable));
}

// After a Cancel: the log keeps what is still there, in the same format, with
// the stamps of the files still listed, so that the installed Setup.exe can
// finish the job. It is written beside and then moved over the old one; when
// that fails the old, longer log stays, which is still right (what is gone is
// skipped). With a digest, the new log's is stored before the move and the
// old one put back when the move fails: the log in place always matches.
void KeepLog(const UninstallJob& job, const UninstallOrder& order) {
    if (order.logPath.empty() || ::GetFileAttributesA(order.logPath.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    const std::vector<std::string> left = LinesStillToDo(job.todo);
    std::vector<std::string> stamps;
    for (const std::string& entry : job.stamps) {
        const std::string file = "DELETE_FILE|" + core::ToUpperAscii(installer::SplitLine(entry)[0]);
        for (const std::string& line : left)
            if (core::ToUpperAscii(line) == file) {
                stamps.push_back(entry);
                break;
            }
    }
    const std::string fresh = order.logPath + ".new";
    auto move = [&] {
        return ::MoveFileExA(fresh.c_str(), order.logPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
               FALSE;
    };
    if (installer::BuildUninstallLog(left, job.rightAligned, stamps).Save(fresh.c_str())) {
        if (job.digestRoot.empty()) {
            if (move()) return;
        } else {
            const std::optional<installer::StoredDigest> old = installer::FindLogDigest(job.applicationId);
            const std::string digest = installer::DigestOfFile(fresh);
            if (old && !digest.empty() && installer::StoreLogDigest(job.digestRoot, job.applicationId, digest)) {
                if (move()) return;
                installer::StoreLogDigest(job.digestRoot, job.applicationId, old->digest);
            }
        }
    }
    ::DeleteFileA(fresh.c_str());
}

}  // namespace

std::string ReportMessage(const UninstallReport& report) {
    constexpr size_t kShown = 15;
    auto list = [](const std::vector<std::string>& entries) {
        std::string text;
        for (size_t i = 0; i < entries.size() && i < kShown; ++i) text += "    " + entries[i] + "\n";
        if (entries.size() > kShown) text += "    ... and " + std::to_string(entries.size() - kShown) + " more\n";
        return text;
    };
    std::string text = "Some of what was installed has been left in place.\n";
    if (!report.kept.empty())
        text += "\nThese files have been changed since the installation and were kept:\n" + list(report.kept);
    if (!report.refused.empty())
        text += "\nThese lines of the uninstall log name what an uninstall may not remove and were skipped:\n" +
                list(report.refused);
    return text;
}

bool IsInUse(const std::string& path, DWORD deleteError) {
    if (deleteError == ERROR_SHARING_VIOLATION || deleteError == ERROR_LOCK_VIOLATION) return true;
    if (deleteError != ERROR_ACCESS_DENIED) return false;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    // Opening for writing changes nothing; a program being run refuses it as
    // shared, a file the user may not touch as denied.
    core::os::UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file.IsValid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

UninstallOrder OrderUninstall(const std::vector<std::string>& todo, const std::string& fallbackFolder) {
    UninstallOrder order;
    std::vector<Operation> ops;
    ops.reserve(todo.size());
    for (const std::string& line : todo) ops.push_back(installer::ParseOperation(line));
    std::string folder = fallbackFolder;
    for (const Operation& op : ops) {
        if (op.kind == OperationKind::kDeleteFile && op.fields.size() > 1 &&
            FileName(op.fields[1]) == core::ToUpperAscii(kLogName)) {
            order.logPath = op.fields[1];
            folder = op.fields[1].substr(0, op.fields[1].find_last_of("\\/"));
        }
    }
    std::string library, log;
    std::vector<size_t> registry, digest;  // positions in todo
    // A project may install Setup.exe itself, so a line can come twice.
    for (size_t i = 0; i < todo.size(); ++i) {
        const Operation& op = ops[i];
        if (DeletesFileIn(op, folder, kProgramName)) {
            if (order.program.empty()) order.program = todo[i];
        } else if (DeletesFileIn(op, folder, kLibraryName)) {
            if (library.empty()) library = todo[i];
        } else if (!order.logPath.empty() && DeletesFileIn(op, folder, kLogName)) {
            log = todo[i];
        } else if (DeletesLogDigest(op)) {
            digest.push_back(i);
        } else if (IsRegistryOperation(op)) {
            registry.push_back(i);
        } else {
            order.first.push_back(todo[i]);
        }
    }
    if (!library.empty()) order.last.push_back(library);
    for (size_t i : registry) order.last.push_back(todo[i]);
    if (!log.empty()) order.last.push_back(log);
    for (size_t i : digest) order.last.push_back(todo[i]);
    for (size_t i : registry)
        for (size_t value : digest)
            if (DeletesKeyOf(ops[i], ops[value])) {
                order.last.push_back(todo[i]);
                break;
            }
    return order;
}

std::vector<std::string> LinesStillToDo(const std::vector<std::string>& todo) {
    std::vector<std::string> left;
    for (const std::string& line : todo)
        if (StillThere(line)) left.push_back(line);
    return left;
}

bool PerformUninstall(wizard::UninstallingPage& page, const UninstallJob& job, DWORD lockWaitMs,
                      UninstallReport* report) {
    class PageSteps : public UninstallSteps {
    public:
        explicit PageSteps(wizard::UninstallingPage& page) : page_(page) {}
        HWND Owner() override { return page_.Owner(); }
        bool KeepAlive() override { return page_.KeepAlive(); }
        void SetRange(uint64_t lower, uint64_t upper) override { page_.SetRange(lower, upper); }
        void SetPosition(uint64_t position) override { page_.SetPosition(position); }

    private:
        wizard::UninstallingPage& page_;
    } steps(page);
    return PerformUninstall(steps, job, lockWaitMs, report);
}

bool PerformUninstall(UninstallSteps& page, const UninstallJob& job, DWORD lockWaitMs,
                      UninstallReport* report) {
    PageContext context(page);
    Waiter waiter(page, lockWaitMs);
    Checks checks{installer::CollectProtectedPlaces(job.targetFolder), installer::ReadStamps(job.stamps), {}};
    const UninstallOrder order = OrderUninstall(job.todo, job.targetFolder);
    page.SetRange(0, order.first.size() + (order.program.empty() ? 0 : 1) + order.last.size());
    page.SetPosition(0);
    size_t done = 0;
    auto cancelled = [&] {
        KeepLog(job, order);
        if (report) *report = checks.report;
        return false;
    };
    if (!page.KeepAlive()) return cancelled();
    for (const std::string& line : order.first) {
        if (!RunLine(context, waiter, checks, line, true)) return cancelled();
        page.SetPosition(++done);
        if (!page.KeepAlive()) return cancelled();
    }
    if (!order.program.empty()) {
        Waiter once(page, 0);
        if (!RunLine(context, job.silent ? once : waiter, checks, order.program, true)) return cancelled();
        page.SetPosition(++done);
    }
    // The program that could finish the job is gone: from here the run goes
    // to its end, a Cancel now would only leave pieces nothing can remove.
    // Killed from here on, the rest (the entries that find the installed
    // copy among it) is listed in a journal that the application's next
    // Setup.exe start finishes.
    std::vector<std::string> folders;
    for (const std::string& line : job.todo)
        if (installer::ParseOperation(line).kind == OperationKind::kDeleteFolder) folders.push_back(line);
    installer::JournalFile journal;
    if (journal.Begin(installer::JournalPath(job.applicationId),
                      {installer::JournalKind::kUninstall, job.applicationId, job.rightAligned, job.targetFolder})) {
        std::vector<std::string> rest = order.last;
        rest.insert(rest.end(), folders.begin(), folders.end());
        journal.AppendAll(rest);
    }
    unsigned removed = 0;
    for (const std::string& line : order.last) {
        RunLine(context, waiter, checks, line, false);
        page.SetPosition(++done);
        page.KeepAlive();
        installer::HaltHereForTests("removal", ++removed);
    }
    // The log deletes itself after its folder: that folder is empty only now.
    for (const std::string& line : folders) {
        const Operation op = installer::ParseOperation(line);
        if (installer::RefusalOf(op, checks.places).empty()) ::RemoveDirectoryA(op.fields[1].c_str());
    }
    journal.Remove();
    if (report) *report = checks.report;
    return true;
}

}  // namespace uninstaller
