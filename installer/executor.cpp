#include "installer/executor.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "core/file_path.h"
#include "core/file_systems.h"
#include "core/mount_table.h"
#include "core/os/com_ptr.h"
#include "core/os/handle.h"
#include "core/os/os.h"
#include "core/os_version.h"
#include "core/registry.h"
#include "core/sha256.h"
#include "core/text.h"
#include "installer/unattended.h"
#include "installer/uninstall_log.h"

namespace installer {

namespace {

constexpr uint64_t kStepWeight = 2048;

const char kCaption[] = "Setup";
const char kErrorCreateFolder[] = "[INSTALL_GENERAL_ERRORCREATEFOLDER]";
const char kErrorOpenFile[] = "[INSTALL_GENERAL_ERROROPENFILE]";
const char kErrorCreateFile[] = "[INSTALL_GENERAL_ERRORCREATEFILE]";
const char kErrorCreateRegistry[] = "[INSTALL_GENERAL_ERRORCREATEREGISTRY]";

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

// Asks Retry (true) or Cancel (false) after an error with the text key.
bool AskRetryAfter(InstallContext& context, const char* key, const std::string& argument) {
    std::string text = FormatWithArgument(context.Expand(key), argument);
    return Message(context.Owner(), text, kCaption, MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

class Run {
public:
    Run(InstallContext& context, ProgressSink* progress, const RunRecords& records)
        : context_(context), progress_(progress), journal_(records.journal), stamps_(records.stamps) {}

    bool Execute(const OperationList& lines, OperationList* undo) {
        if (progress_) {
            progress_->SetRange(0, 1);
            progress_->SetPosition(0);
        }
        context_.KeepAlive();
        uint64_t total = 0;
        for (const std::string& line : lines) total += OperationWeight(context_, SplitLine(line));
        if (progress_) {
            progress_->SetRange(0, total);
            progress_->SetPosition(0);
        }
        std::vector<bool> ahead(lines.size(), false);
        if (journal_ && !JournalAhead(lines, &ahead)) {
            failed_ = true;
            return false;
        }
        unsigned performed = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            std::vector<std::string> f = SplitLine(line);
            journalledAhead_ = ahead[i];
            bool copied = Perform(f);
            LogLine(context_.Expand(line) + (failed_ ? "  -> failed" : "  -> done"));
            if (!copied) done_ += OperationWeight(context_, f);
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
    bool Perform(const std::vector<std::string>& f) {
        const std::string& op = f[0];
        auto field = [&f](size_t i) -> const std::string& {
            static const std::string empty;
            return i < f.size() ? f[i] : empty;
        };
        if (op == "create_folder") {
            CreateFolder(context_.Expand(field(1)));
        } else if (op == "create_startmenu_folder") {
            CreateStartMenuFolder(context_.Expand(field(1)));
        } else if (op == "delete_folder") {
            RemoveDirectoryA(field(1).c_str());
        } else if (op == "copy_file") {
            CopyFile(context_.Expand(field(1)), context_.Expand(field(2)));
            return true;
        } else if (op == "delete_file") {
            DeleteFileA(field(1).c_str());
        } else if (op == "create_registry_key") {
            CreateRegistryKey(field(1), context_.Expand(field(2)));
        } else if (op == "delete_registry_key") {
            if (HKEY root = RootFromName(field(1))) core::RegistryKey::DeleteKeyIfEmpty(root, field(2).c_str());
        } else if (op == "create_registry_string") {
            WriteValue(field(1), context_.Expand(field(2)), context_.Expand(field(3)), false,
                       context_.Expand(field(4)), 0);
        } else if (op == "delete_registry_string") {
            DeleteValue(field(1), field(2), field(3), REG_SZ);
        } else if (op == "create_registry_dword") {
            WriteValue(field(1), context_.Expand(field(2)), context_.Expand(field(3)), true, std::string(),
                       uint32_t(ParseDecimal(field(4))));
        } else if (op == "delete_registry_dword") {
            DeleteValue(field(1), field(2), field(3), REG_DWORD);
        } else if (op == "create_shortcut") {
            CreateShortcut(context_.Expand(field(1)) + ".lnk",
                           context_.Expand(field(2)), context_.Expand(field(3)), context_.Expand(field(4)),
                           context_.Expand(field(5)), int(ParseDecimal(field(6))));
        }
        return false;
    }

    // Flushing the journal costs a disk write each time, so the changes to
    // things that do not exist yet (a new folder, file, key, value or
    // shortcut) are all listed before the run, with one flush: undoing one
    // that never came to pass removes nothing. A change to what exists
    // already (a file replaced, a value overwritten) is listed just before
    // it is made, so that nothing that was there before is listed early.
    bool JournalAhead(const OperationList& lines, std::vector<bool>* ahead) {
        std::vector<std::string> records;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<std::string> f = SplitLine(lines[i]);
            auto field = [&f](size_t n) { return n < f.size() ? f[n] : std::string(); };
            const std::string& op = f[0];
            std::string record;
            if (op == "create_folder") {
                std::string path = context_.Expand(field(1));
                if (!core::os::IsDirectory(path.c_str())) record = "delete_folder|" + path;
            } else if (op == "create_startmenu_folder") {
                std::string path = InPrograms(context_.Expand(field(1)));
                if (!path.empty() && !core::os::IsDirectory(path.c_str())) record = "delete_folder|" + path;
            } else if (op == "copy_file" || op == "create_shortcut") {
                std::string path = op == "copy_file" ? context_.Expand(field(2))
                                                     : InPrograms(context_.Expand(field(1)) + ".lnk");
                if (!path.empty() && ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                    record = "delete_file|" + path;
            } else if (op == "create_registry_key" || op == "create_registry_string" ||
                       op == "create_registry_dword") {
                HKEY root = RootFromName(field(1));
                std::string key = context_.Expand(field(2));
                core::RegistryKey existing;
                bool keyThere = root && existing.Open(root, key.c_str()) == ERROR_SUCCESS;
                if (op == "create_registry_key") {
                    if (root && !keyThere) record = "delete_registry_key|" + field(1) + "|" + key;
                } else {
                    std::string name = context_.Expand(field(3));
                    bool valueThere = keyThere && existing.QueryType(name.c_str()).has_value();
                    if (root && !valueThere)
                        record = (op == "create_registry_string" ? "delete_registry_string|" : "delete_registry_dword|") +
                                 field(1) + "|" + key + "|" + name;
                }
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
        if (!Journal("delete_folder|" + path)) return;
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
                records_.push_back("delete_folder|" + path);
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
                if (!Journal("delete_folder|" + path)) return;
                if (CreateDirectoryA(path.c_str(), nullptr)) {
                    records_.push_back("delete_folder|" + path);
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
        if (!Journal("delete_file|" + target)) return;
        for (;;) {
            std::unique_ptr<core::Stream> in;
            while (!(in = core::OpenForReading(source.c_str())))
                if (!AskRetry(kErrorOpenFile, source)) return;
            std::unique_ptr<core::Stream> out;
            while (!(out = core::OpenForWriting(partial.c_str())))
                if (!AskRetry(kErrorCreateFile, target)) return;
            uint8_t* buffer = TransferBuffer();
            uint64_t remaining = in->GetSize();
            bool complete = true;
            while (remaining > 0) {
                uint64_t chunk = remaining < kTransferBufferSize ? remaining : kTransferBufferSize;
                // A short read or write is a failed copy, never one counted as made.
                if (in->Read(buffer, chunk) != chunk || out->Write(buffer, chunk) != chunk) {
                    complete = false;
                    break;
                }
                done_ += chunk;
                if (progress_) progress_->SetPosition(done_);
                context_.KeepAlive();
                remaining -= chunk;
                if (journal_ && remaining > 0) HaltHereForTests("midcopy", ++midCopies_);
            }
            in->Close();
            complete = out->Close() && complete;
            out.reset();
            if (complete && ::MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                records_.push_back("delete_file|" + target);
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
        HKEY root = RootFromName(rootName);
        {
            core::RegistryKey existing;
            if (root && existing.Open(root, key.c_str()) == ERROR_SUCCESS) return;
        }
        if (root && !Journal("delete_registry_key|" + rootName + "|" + key)) return;
        for (;;) {
            core::RegistryKey created;
            if (root && created.Create(root, key.c_str()) == ERROR_SUCCESS) {
                records_.push_back("delete_registry_key|" + rootName + "|" + key);
                return;
            }
            if (!AskRetry(kErrorCreateRegistry, rootName + "/" + key)) return;
        }
    }

    void WriteValue(const std::string& rootName, const std::string& key, const std::string& name, bool dword,
                    const std::string& text, uint32_t number) {
        HKEY root = RootFromName(rootName);
        const std::string record =
            std::string(dword ? "delete_registry_dword|" : "delete_registry_string|") + rootName + "|" + key + "|" + name;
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
        HKEY root = RootFromName(rootName);
        core::RegistryKey k;
        if (!root || k.Open(root, key.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
        if (k.QueryType(name.c_str()) == type) k.DeleteValue(name.c_str());
    }

    void CreateShortcut(const std::string& name, const std::string& target, const std::string& arguments,
                        const std::string& workdir, const std::string& icon, int iconIndex) {
        const std::string link = InPrograms(name);
        if (!link.empty() && !Journal("delete_file|" + link)) return;
        bool made = false;
        core::os::ComPtr<IShellLinkA> shellLink;
        if (!link.empty() && SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                                        shellLink.put_void()))) {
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
            records_.push_back("delete_file|" + link);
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

uint8_t* TransferBuffer() {
    static std::vector<uint8_t> buffer(kTransferBufferSize);
    return buffer.data();
}

HKEY RootFromName(std::string_view name) {
    std::string upper = core::ToUpperAscii(name);
    if (upper == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (upper == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (upper == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    return nullptr;
}

uint64_t OperationWeight(InstallContext& context, const std::vector<std::string>& f) {
    static const char* const steps[] = {
        "create_folder",          "create_startmenu_folder", "delete_folder",          "delete_file",
        "create_shortcut",        "create_registry_key",     "delete_registry_key",    "create_registry_string",
        "delete_registry_string", "create_registry_dword",   "delete_registry_dword",
    };
    if (f[0] == "copy_file") {
        if (f.size() < 2) return 0;
        std::unique_ptr<core::Stream> source = core::OpenForReading(context.Expand(f[1]).c_str());
        return source ? source->GetSize() : 0;
    }
    for (const char* op : steps)
        if (f[0] == op) return kStepWeight;
    return 0;
}

bool ExecuteOperations(InstallContext& context, const OperationList& lines, OperationList* undo,
                       ProgressSink* progress, const RunRecords& records) {
    return Run(context, progress, records).Execute(lines, undo);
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
        for (const char* rootName : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
            if (identity.perUser && std::string(rootName) == "HKEY_LOCAL_MACHINE") continue;
            HKEY root = RootFromName(rootName);
            bool writable = true;
            for (size_t at = key.find('\\'); writable; at = key.find('\\', at + 1)) {
                const std::string level = key.substr(0, at);
                core::RegistryKey existing;
                if (existing.Open(root, level.c_str()) != ERROR_SUCCESS) {
                    const std::string record = std::string("delete_registry_key|") + rootName + "|" + level;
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
            if (!AskRetryAfter(context, kErrorCreateRegistry, "HKEY_CURRENT_USER/" + key + "/" + kLogDigestValue))
                return cancelled();
            undo->insert(undo->begin(), made.rbegin(), made.rend());
            return WriteUninstallLog(context, undo, stamps, identity, logPath, journal);
        }
        const std::string record = "delete_registry_string|" + digestRoot + "|" + key + "|" + kLogDigestValue;
        if (!journalled(record)) return cancelled();
        made.push_back(record);
    }
    undo->insert(undo->begin(), made.rbegin(), made.rend());
    if (!journalled("delete_file|" + logPath)) return false;
    undo->push_back("delete_file|" + logPath);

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
    lines.push_back("copy_file|Setup.exe|[TargetFolder]\\Setup.exe");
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
