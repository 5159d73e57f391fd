#include "installer/executor.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "core/decimal.h"
#include "core/file_path.h"
#include "core/file_systems.h"
#include "core/mount_table.h"
#include "core/os/com_ptr.h"
#include "core/os/handle.h"
#include "core/os/os.h"
#include "core/os/shell_api.h"
#include "core/os_version.h"
#include "core/registry.h"
#include "core/registry_roots.h"
#include "core/schema.h"
#include "core/sha256.h"
#include "core/stream_copy.h"
#include "installer/unattended.h"
#include "installer/uninstall_log.h"

namespace installer {

namespace schema = core::schema;

namespace {

constexpr uint64_t kStepWeight = 2048;

const char kCaption[] = "Setup";
constexpr const char* kErrorCreateFolder = schema::text::kInstallGeneralErrorcreatefolder.ref;
constexpr const char* kErrorOpenFile = schema::text::kInstallGeneralErroropenfile.ref;
constexpr const char* kErrorCreateFile = schema::text::kInstallGeneralErrorcreatefile.ref;
constexpr const char* kErrorCreateRegistry = schema::text::kInstallGeneralErrorcreateregistry.ref;

std::string WithBackslash(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

// The Programs folder of the Start menu: all users' on the NT family, the
// user's own for a per-user install.
std::string ProgramsFolder(bool perUser) {
    core::OsVersion version;
    core::GetOsVersion(version);
    core::FilePath folder;
    folder.SetSpecialFolder(version.kind >= core::kOsWindowsNT && !perUser ? core::kFolderCommonPrograms
                                                                            : core::kFolderPrograms);
    return folder.FullPath();
}

// The operation with the fields its kind expands in the wizard's context,
// each expanded once for the whole run.
Operation Expanded(InstallContext& context, Operation op) {
    const OperationShape* shape = ShapeOf(op.kind);
    if (!shape) return op;
    for (size_t i = 1; i < op.fields.size() && i < 32; ++i)
        if (shape->expanded >> i & 1) op.fields[i] = context.Expand(op.fields[i]);
    return op;
}

// The delete line kind that undoes a value write.
OperationKind ValueUndo(bool dword) {
    return dword ? OperationKind::kDeleteRegistryDword : OperationKind::kDeleteRegistryString;
}

// Asks Retry (true) or Cancel (false) after an error with the text key.
bool AskRetryAfter(InstallContext& context, const char* key, const std::string& argument) {
    std::string text = FormatWithArgument(context.Expand(key), argument);
    return Message(context.Owner(), text, kCaption, MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

class Run {
public:
    Run(InstallContext& context, ProgressSink* progress, const RunRecords& records)
        : context_(context), progress_(progress), journal_(records.journal), stamps_(records.stamps) {}

    bool Execute(const std::vector<Operation>& parsed, OperationList* undo) {
        if (progress_) {
            progress_->SetRange(0, 1);
            progress_->SetPosition(0);
        }
        context_.KeepAlive();
        // Each line is expanded once: the weights, the journal and the run
        // itself work from the same records.
        std::vector<Operation> operations;
        std::vector<uint64_t> weights;
        operations.reserve(parsed.size());
        weights.reserve(parsed.size());
        uint64_t total = 0;
        for (const Operation& op : parsed) {
            operations.push_back(Expanded(context_, op));
            weights.push_back(OperationWeight(operations.back()));
            total += weights.back();
        }
        if (progress_) {
            progress_->SetRange(0, total);
            progress_->SetPosition(0);
        }
        std::vector<bool> ahead(parsed.size(), false);
        if (journal_ && !JournalAhead(operations, &ahead)) {
            failed_ = true;
            return false;
        }
        // The log of an unattended run shows each line as written, expanded whole.
        const bool logging = !InstallLogPath().empty();
        unsigned performed = 0;
        for (size_t i = 0; i < parsed.size(); ++i) {
            journalledAhead_ = ahead[i];
            bool copied = Perform(operations[i]);
            if (logging) LogLine(context_.Expand(parsed[i].Line()) + (failed_ ? "  -> failed" : "  -> done"));
            if (!copied) done_ += weights[i];
            if (progress_) progress_->SetPosition(done_);
            context_.KeepAlive();
            if (failed_) break;
            if (journal_) HaltHereForTests("line", ++performed);
        }
        undo->insert(undo->end(), records_.rbegin(), records_.rend());
        return !failed_;
    }

private:
    // Runs one line; true when it was a copy, which advanced the progress itself.
    bool Perform(const Operation& op) {
        auto field = [&op](size_t i) -> const std::string& { return op.Field(i); };
        switch (op.kind) {
        case OperationKind::kCreateFolder: CreateFolder(field(1)); break;
        case OperationKind::kCreateStartMenuFolder: CreateStartMenuFolder(field(1)); break;
        case OperationKind::kDeleteFolder: RemoveDirectoryA(field(1).c_str()); break;
        case OperationKind::kCopyFile: CopyFile(field(1), field(2)); return true;
        case OperationKind::kDeleteFile: DeleteFileA(field(1).c_str()); break;
        case OperationKind::kCreateRegistryKey: CreateRegistryKey(field(1), field(2)); break;
        case OperationKind::kDeleteRegistryKey:
            if (HKEY root = core::RootKeyByName(field(1))) core::RegistryKey::DeleteKeyIfEmpty(root, field(2).c_str());
            break;
        case OperationKind::kCreateRegistryString:
            WriteValue(field(1), field(2), field(3), false, field(4), 0);
            break;
        case OperationKind::kDeleteRegistryString: DeleteValue(field(1), field(2), field(3), REG_SZ); break;
        case OperationKind::kCreateRegistryDword:
            WriteValue(field(1), field(2), field(3), true, std::string(), core::ParseDecimalDword(field(4)));
            break;
        case OperationKind::kDeleteRegistryDword: DeleteValue(field(1), field(2), field(3), REG_DWORD); break;
        case OperationKind::kCreateShortcut:
            CreateShortcut(field(1) + ".lnk", field(2), field(3), field(4), field(5),
                           core::ParseDecimalInt32(field(6)));
            break;
        case OperationKind::kUnknown: break;
        }
        return false;
    }

    // Flushing the journal costs a disk write each time, so the changes to
    // things that do not exist yet (a new folder, file, key, value or
    // shortcut) are all listed before the run, with one flush: undoing one
    // that never came to pass removes nothing. A change to what exists
    // already (a file replaced, a value overwritten) is listed just before
    // it is made, so that nothing that was there before is listed early.
    bool JournalAhead(const std::vector<Operation>& operations, std::vector<bool>* ahead) {
        std::vector<std::string> records;
        for (size_t i = 0; i < operations.size(); ++i) {
            const Operation& op = operations[i];
            auto field = [&op](size_t n) -> const std::string& { return op.Field(n); };
            std::string record;
            switch (op.kind) {
            case OperationKind::kCreateFolder:
                if (!core::os::IsDirectory(field(1).c_str()))
                    record = OperationLine(OperationKind::kDeleteFolder, {field(1)});
                break;
            case OperationKind::kCreateStartMenuFolder: {
                std::string path = InPrograms(field(1));
                if (!path.empty() && !core::os::IsDirectory(path.c_str()))
                    record = OperationLine(OperationKind::kDeleteFolder, {path});
                break;
            }
            case OperationKind::kCopyFile:
            case OperationKind::kCreateShortcut: {
                std::string path = op.kind == OperationKind::kCopyFile ? field(2) : InPrograms(field(1) + ".lnk");
                if (!path.empty() && ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                    record = OperationLine(OperationKind::kDeleteFile, {path});
                break;
            }
            case OperationKind::kCreateRegistryKey:
            case OperationKind::kCreateRegistryString:
            case OperationKind::kCreateRegistryDword: {
                HKEY root = core::RootKeyByName(field(1));
                const std::string& key = field(2);
                core::RegistryKey existing;
                bool keyThere = root && existing.Open(root, key.c_str()) == ERROR_SUCCESS;
                if (op.kind == OperationKind::kCreateRegistryKey) {
                    if (root && !keyThere) record = OperationLine(OperationKind::kDeleteRegistryKey, {field(1), key});
                } else {
                    const std::string& name = field(3);
                    bool valueThere = keyThere && existing.QueryType(name.c_str()).has_value();
                    if (root && !valueThere)
                        record = OperationLine(ValueUndo(op.kind == OperationKind::kCreateRegistryDword),
                                               {field(1), key, name});
                }
                break;
            }
            default: break;
            }
            if (record.empty()) continue;
            records.push_back(record);
            (*ahead)[i] = true;
        }
        if (records.empty()) return true;
        while (!journal_->AppendAll(records))
            if (!AskRetry(kErrorCreateFile, journal_->Path())) return false;
        return true;
    }

    // The journal lists a change before it is made; a journal that cannot be
    // written is an error like any other (without it a kill would leave
    // changes that nothing can find). False on Cancel.
    bool Journal(const std::string& record) {
        if (!journal_ || journalledAhead_) return true;
        while (!journal_->Append(record))
            if (!AskRetry(kErrorCreateFile, journal_->Path())) return false;
        return true;
    }

    // Retry (true) or Cancel (false, which fails the run) after an error.
    bool AskRetry(const char* key, const std::string& argument) {
        if (AskRetryAfter(context_, key, argument)) return true;
        failed_ = true;
        return false;
    }

    void CreateFolder(const std::string& path) {
        if (core::os::IsDirectory(path.c_str())) return;
        const std::string record = OperationLine(OperationKind::kDeleteFolder, {path});
        if (!Journal(record)) return;
        for (;;) {
            std::vector<std::string> parts = core::SplitPathParts(path, true);
            bool ok = false;
            if (parts.size() > 1) {
                std::string current = parts[0];
                for (size_t i = 1; i < parts.size(); ++i) {
                    current = WithBackslash(current) + parts[i] + "\\";
                    // Folders on the way that exist already fail here, as expected.
                    ok = CreateDirectoryA(current.c_str(), nullptr) != FALSE;
                }
            }
            if (ok) {
                records_.push_back(record);
                return;
            }
            if (!AskRetry(kErrorCreateFolder, path)) return;
        }
    }

    // The Start menu's Programs folder, or empty when the system names none:
    // then nothing may land in the root of the current drive instead.
    std::string InPrograms(const std::string& name) {
        std::string programs = ProgramsFolder(context_.PerUser());
        return programs.empty() ? std::string() : WithBackslash(programs) + name;
    }

    void CreateStartMenuFolder(const std::string& name) {
        for (;;) {
            const std::string path = InPrograms(name);
            if (!path.empty()) {
                if (core::os::IsDirectory(path.c_str())) return;
                const std::string record = OperationLine(OperationKind::kDeleteFolder, {path});
                if (!Journal(record)) return;
                if (CreateDirectoryA(path.c_str(), nullptr)) {
                    records_.push_back(record);
                    return;
                }
            }
            if (!AskRetry(kErrorCreateFolder, path.empty() ? name : path)) return;
        }
    }

    // The copy goes to a partial file beside the target, renamed when it is
    // complete: a half-written file never stands under the target's name.
    void CopyFile(const std::string& source, const std::string& target) {
        const uint64_t start = done_;
        const std::string partial = PartialCopyName(target);
        const std::string record = OperationLine(OperationKind::kDeleteFile, {target});
        if (!Journal(record)) return;
        for (;;) {
            std::unique_ptr<core::Stream> in;
            while (!(in = core::OpenForReading(source.c_str())))
                if (!AskRetry(kErrorOpenFile, source)) return;
            std::unique_ptr<core::Stream> out;
            while (!(out = core::OpenForWriting(partial.c_str())))
                if (!AskRetry(kErrorCreateFile, target)) return;
            auto copied = [&](uint64_t chunk, uint64_t remaining) {
                done_ += chunk;
                if (progress_) progress_->SetPosition(done_);
                context_.KeepAlive();
                if (journal_ && remaining > 0) HaltHereForTests("midcopy", ++midCopies_);
            };
            // A short read or write is a failed copy, never one counted as made.
            bool complete = core::CopyInChunks(*in, *out, copied) == core::CopyOutcome::kComplete;
            in->Close();
            complete = out->Close() && complete;
            out.reset();
            if (complete && ::MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                records_.push_back(record);
                if (stamps_) stamps_->push_back(StampEntry(target, FileStamp(target)));
                return;
            }
            ::DeleteFileA(partial.c_str());  // no half-written file stays behind
            done_ = start;
            if (progress_) progress_->SetPosition(done_);
            if (!AskRetry(kErrorCreateFile, target)) return;
        }
    }

    void CreateRegistryKey(const std::string& rootName, const std::string& key) {
        HKEY root = core::RootKeyByName(rootName);
        {
            core::RegistryKey existing;
            if (root && existing.Open(root, key.c_str()) == ERROR_SUCCESS) return;
        }
        const std::string record = OperationLine(OperationKind::kDeleteRegistryKey, {rootName, key});
        if (root && !Journal(record)) return;
        for (;;) {
            core::RegistryKey created;
            if (root && created.Create(root, key.c_str()) == ERROR_SUCCESS) {
                records_.push_back(record);
                return;
            }
            if (!AskRetry(kErrorCreateRegistry, rootName + "/" + key)) return;
        }
    }

    void WriteValue(const std::string& rootName, const std::string& key, const std::string& name, bool dword,
                    const std::string& text, uint32_t number) {
        HKEY root = core::RootKeyByName(rootName);
        const std::string record = OperationLine(ValueUndo(dword), {rootName, key, name});
        if (root && !Journal(record)) return;
        for (;;) {
            core::RegistryKey k;
            bool ok = root && k.Open(root, key.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS &&
                      (dword ? k.SetDword(name.c_str(), number) : k.SetString(name.c_str(), text.c_str()));
            if (ok) {
                records_.push_back(record);
                return;
            }
            if (!AskRetry(kErrorCreateRegistry, rootName + "/" + key + "/" + name)) return;
        }
    }

    void DeleteValue(const std::string& rootName, const std::string& key, const std::string& name, DWORD type) {
        HKEY root = core::RootKeyByName(rootName);
        core::RegistryKey k;
        if (!root || k.Open(root, key.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
        if (k.QueryType(name.c_str()) == type) k.DeleteValue(name.c_str());
    }

    void CreateShortcut(const std::string& name, const std::string& target, const std::string& arguments,
                        const std::string& workdir, const std::string& icon, int iconIndex) {
        const std::string link = InPrograms(name);
        const std::string record = OperationLine(OperationKind::kDeleteFile, {link});
        if (!link.empty() && !Journal(record)) return;
        bool made = false;
        core::os::ComPtr<IShellLinkA> shellLink;
        if (!link.empty() && SUCCEEDED(core::os::CreateInProcessObject(CLSID_ShellLink, IID_IShellLinkA, shellLink.put_void()))) {
            shellLink->SetPath(target.c_str());
            shellLink->SetDescription("");
            shellLink->SetIconLocation(icon.c_str(), iconIndex);
            shellLink->SetWorkingDirectory(workdir.c_str());
            shellLink->SetArguments(arguments.c_str());
            core::os::ComPtr<IPersistFile> file;
            if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, file.put_void()))) {
                WCHAR wide[MAX_PATH] = {};
                MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, link.c_str(), -1, wide, MAX_PATH);
                wide[MAX_PATH - 1] = 0;
                file->Save(wide, TRUE);
                made = true;  // also when the save itself reported a failure
            }
        }
        if (made) {
            records_.push_back(record);
            return;
        }
        // Not a failure of the install: it goes on without the shortcut.
        std::string text = FormatWithArgument(context_.Expand(kErrorCreateFile), link.empty() ? name : link);
        Message(context_.Owner(), text, kCaption, MB_OK | MB_ICONERROR);
    }

    InstallContext& context_;
    ProgressSink* progress_;
    JournalFile* journal_;
    std::vector<std::string>* stamps_;
    unsigned midCopies_ = 0;
    bool journalledAhead_ = false;
    uint64_t done_ = 0;
    bool failed_ = false;
    OperationList records_;
};

}  // namespace

uint64_t OperationWeight(const Operation& expanded) {
    if (expanded.kind == OperationKind::kUnknown) return 0;
    if (expanded.kind != OperationKind::kCopyFile) return kStepWeight;
    if (expanded.fields.size() < 2) return 0;
    std::unique_ptr<core::Stream> source = core::OpenForReading(expanded.fields[1].c_str());
    return source ? source->GetSize() : 0;
}

bool ExecuteOperations(InstallContext& context, const OperationList& lines, OperationList* undo,
                       ProgressSink* progress, const RunRecords& records) {
    std::vector<Operation> operations;
    operations.reserve(lines.size());
    for (const std::string& line : lines) operations.push_back(ParseOperation(line));
    return Run(context, progress, records).Execute(operations, undo);
}

bool ExecuteOperation(InstallContext& context, const Operation& operation, OperationList* undo) {
    return Run(context, nullptr, {}).Execute({operation}, undo);
}

bool WriteUninstallLog(InstallContext& context, OperationList* undo, const std::vector<std::string>& stamps,
                       const InstallIdentity& identity, const std::string& logPath, JournalFile* journal) {
    auto journalled = [&](const std::string& record) {
        if (!journal) return true;
        while (!journal->Append(record))
            if (!AskRetryAfter(context, kErrorCreateFile, journal->Path())) return false;
        return true;
    };
    // The digest goes where only the installing account can write: the
    // application's key under HKEY_LOCAL_MACHINE, or under HKEY_CURRENT_USER
    // for an account that may not write there. Keys made on the way are the
    // install's own and are removed with it.
    std::string digestRoot;
    const std::string key = ApplicationKeyPath(identity.applicationId);
    OperationList made;  // oldest first
    // Whatever was made is undone with the rest when the user cancels.
    auto cancelled = [&] {
        undo->insert(undo->begin(), made.rbegin(), made.rend());
        return false;
    };
    if (!identity.applicationId.empty()) {
        for (const char* rootName : {core::kHiveLocalMachine, core::kHiveCurrentUser}) {
            if (identity.perUser && std::string_view(rootName) == core::kHiveLocalMachine) continue;
            HKEY root = core::RootKeyByName(rootName);
            bool writable = true;
            for (size_t at = key.find('\\'); writable; at = key.find('\\', at + 1)) {
                const std::string level = key.substr(0, at);
                core::RegistryKey existing;
                if (existing.Open(root, level.c_str()) != ERROR_SUCCESS) {
                    const std::string record = OperationLine(OperationKind::kDeleteRegistryKey, {rootName, level});
                    if (!journalled(record)) return cancelled();
                    core::RegistryKey created;
                    if (created.Create(root, level.c_str()) != ERROR_SUCCESS) writable = false;
                    else made.push_back(record);
                }
                if (at == std::string::npos) break;
            }
            core::RegistryKey opened;
            if (writable && opened.Open(root, key.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS) {
                digestRoot = rootName;
                break;
            }
        }
        if (digestRoot.empty()) {
            // Neither hive takes it: removing the log's keys again and going on
            // without a digest would hide the fault, so it is asked like a
            // registry value that cannot be written.
            if (!AskRetryAfter(context, kErrorCreateRegistry,
                               std::string(core::kHiveCurrentUser) + "/" + key + "/" + kLogDigestValue))
                return cancelled();
            undo->insert(undo->begin(), made.rbegin(), made.rend());
            return WriteUninstallLog(context, undo, stamps, identity, logPath, journal);
        }
        const std::string record =
            OperationLine(OperationKind::kDeleteRegistryString, {digestRoot, key, kLogDigestValue});
        if (!journalled(record)) return cancelled();
        made.push_back(record);
    }
    undo->insert(undo->begin(), made.rbegin(), made.rend());
    const std::string logRecord = OperationLine(OperationKind::kDeleteFile, {logPath});
    if (!journalled(logRecord)) return false;
    undo->push_back(logRecord);

    // Written beside and moved over, so that no half log stands as the log.
    core::BinaryBuffer bytes;
    BuildUninstallLog(*undo, identity.rightAligned, stamps).WriteTo(bytes);
    const std::string partial = PartialCopyName(logPath);
    for (;;) {
        if (bytes.SaveToFile(partial.c_str()) &&
            ::MoveFileExA(partial.c_str(), logPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            break;
        ::DeleteFileA(partial.c_str());
        if (!AskRetryAfter(context, kErrorCreateFile, logPath)) return false;
    }
    if (journal) HaltHereForTests("log", 1);
    if (!digestRoot.empty()) {
        const std::string digest = core::Sha256Hex(bytes.Data(), bytes.Size());
        while (!StoreLogDigest(digestRoot, identity.applicationId, digest))
            if (!AskRetryAfter(context, kErrorCreateRegistry, digestRoot + "/" + key + "/" + kLogDigestValue))
                return false;
    }
    if (journal) HaltHereForTests("log", 2);
    return true;
}

bool RunInstall(InstallContext& context, OperationList lines, OperationList* undo, ProgressSink* progress,
                const InstallIdentity& identity) {
    lines.push_back(OperationLine(OperationKind::kCopyFile, {"Setup.exe", "[TargetFolder]\\Setup.exe"}));
    const std::string target = context.Expand("[TargetFolder]");
    JournalFile journal;
    const std::string journalPath = JournalPath(identity.applicationId);
    while (!journal.Begin(journalPath, {JournalKind::kInstall, identity.applicationId, identity.rightAligned, target}))
        if (!AskRetryAfter(context, kErrorCreateFile, journalPath)) return false;
    auto rollBack = [&] {
        OperationList discarded;
        ExecuteOperations(context, *undo, &discarded, nullptr);
        journal.Remove();
        return false;
    };
    std::vector<std::string> stamps;
    if (!ExecuteOperations(context, lines, undo, progress, {&journal, &stamps})) return rollBack();
    // Without its log the install could not be removed: a log that cannot be
    // written is an error like any other, and Cancel rolls everything back.
    if (!WriteUninstallLog(context, undo, stamps, identity, context.Expand("[TargetFolder]\\Setup.uni"), &journal))
        return rollBack();
    journal.Append(kJournalFinished);
    journal.Remove();
    return true;
}

void HaltHereForTests(const char* point, unsigned count) {
    static const std::string wanted = [] {
        char text[64] = {};
        DWORD n = ::GetEnvironmentVariableA("DISC_TEST_HALT", text, sizeof text);
        return n && n < sizeof text ? std::string(text, n) : std::string();
    }();
    if (wanted.empty() || wanted != std::string(point) + ":" + std::to_string(count)) return;
    char signal[MAX_PATH] = {};
    DWORD n = ::GetEnvironmentVariableA("DISC_TEST_HALT_SIGNAL", signal, sizeof signal);
    if (n && n < sizeof signal) {
        core::os::UniqueHandle file(::CreateFileA(signal, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    for (;;) ::Sleep(INFINITE);
}

}  // namespace installer
