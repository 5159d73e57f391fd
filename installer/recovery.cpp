#include "installer/recovery.h"

#include <algorithm>
#include <vector>

#include "core/os/os.h"
#include "installer/delete_rules.h"
#include "installer/executor.h"
#include "installer/journal.h"
#include "installer/unattended.h"
#include "installer/uninstall_log.h"

namespace installer {

namespace {

constexpr char kCaption[] = "Setup";

// Runs delete lines, which never ask; nothing to expand or keep alive.
class SilentContext : public InstallContext {
public:
    explicit SilentContext(HWND owner) : owner_(owner) {}
    HWND Owner() override { return owner_; }
    std::string Expand(std::string_view text) override { return std::string(text); }
    void KeepAlive() override {}

private:
    HWND owner_;
};

// Runs the journal's delete lines. The journal lies where only the
// installing account writes, but a line that names a place no install may
// remove is refused all the same, as the uninstaller refuses it; the refused
// lines are told unless the run is silent.
void RunLines(const std::vector<std::string>& lines, const RecoveryRequest& request, const std::string& folder) {
    SilentContext context(request.owner);
    const ProtectedPlaces places = CollectProtectedPlaces(folder);
    std::string refused;
    unsigned done = 0;
    for (const std::string& line : lines) {
        const Operation op = ParseOperation(line);
        const std::string why = RefusalOf(op, places);
        if (!why.empty()) {
            refused += line + " (" + why + ")\n";
            continue;
        }
        OperationList none;
        ExecuteOperation(context, op, &none);
        HaltHereForTests("undo", ++done);
    }
    if (!refused.empty() && !request.silent)
        Message(request.owner, "These lines of the journal " + JournalPath(request.applicationId) +
                                   " were not run:\n\n" + refused,
                kCaption, MB_OK | MB_ICONWARNING);
}

bool Ask(const RecoveryRequest& request, const std::string& text) {
    LogLine(text);
    if (request.silent || Unattended()) return true;
    return ::MessageBoxA(request.owner, text.c_str(), kCaption,
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1 | MB_SETFOREGROUND) == IDYES;
}

// Keeps an interrupted install: its partial copies go, everything else gets
// the uninstall log a finished install leaves. False when that log cannot be
// written; the journal then stays for the next start.
bool Keep(const JournalContents& contents, JournalFile& journal, HWND owner) {
    const std::string& folder = contents.header.targetFolder;
    const std::string logPath = folder + (folder.empty() || folder.back() != '\\' ? "\\" : "") + "Setup.uni";
    OperationList undo;
    std::vector<std::string> stamps;
    for (auto record = contents.records.rbegin(); record != contents.records.rend(); ++record) {
        const Operation op = ParseOperation(*record);
        // The log's own records come again when it is written now.
        if (*record == OperationLine(OperationKind::kDeleteFile, {logPath}) || op.Field(3) == kLogDigestValue) continue;
        if (std::find(undo.begin(), undo.end(), *record) != undo.end()) continue;
        if (op.kind == OperationKind::kDeleteFile && op.fields.size() > 1) {
            const std::string& file = op.fields[1];
            ::DeleteFileA(PartialCopyName(file).c_str());
            std::string stamp = FileStamp(file);
            if (!stamp.empty()) stamps.push_back(StampEntry(file, stamp));
        }
        undo.push_back(*record);
    }
    SilentContext context(owner);
    if (!WriteUninstallLog(context, &undo, stamps, {contents.header.applicationId, contents.header.rightAligned},
                           logPath, &journal))
        return false;
    journal.Append(kJournalFinished);
    return true;
}

}  // namespace

RecoveryOutcome ResolveInterruptedWork(const RecoveryRequest& request) {
    const std::string path = JournalPath(request.applicationId);
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return RecoveryOutcome::kNothing;
    JournalFile journal;
    bool inUse = false;
    if (!journal.OpenExisting(path, &inUse)) return inUse ? RecoveryOutcome::kInUse : RecoveryOutcome::kNothing;
    JournalContents contents;
    // No header: the first write was cut short, before anything was changed.
    if (!journal.Read(&contents) || contents.finished) {
        journal.Remove();
        return RecoveryOutcome::kNothing;
    }
    const std::string name = request.applicationName.empty() ? request.applicationId : request.applicationName;
    if (contents.header.kind == JournalKind::kUninstall) {
        if (!Ask(request, "The removal of " + name + " did not finish.\n\nFinish it now?")) return RecoveryOutcome::kLeft;
        RunLines(JournalUndoLines(contents), request, contents.header.targetFolder);
        journal.Remove();
        LogLine("The interrupted removal was finished.");
        return RecoveryOutcome::kFinished;
    }
    const std::string& folder = contents.header.targetFolder;
    const bool undo = Ask(request, "The installation of " + name + (folder.empty() ? "" : " into " + folder) +
                                       " did not finish.\n\n"
                                       "Undo what it changed? (recommended)\n\n"
                                       "No keeps what it installed; it can then be removed by uninstalling.");
    if (!undo && core::os::IsDirectory(folder.c_str())) {
        if (Keep(contents, journal, request.owner)) {
            journal.Remove();
            LogLine("The interrupted install was kept; its uninstall log is written.");
            return RecoveryOutcome::kKept;
        }
        // Without its log the install could not be removed later: it is
        // undone, with whatever the attempt to keep it had added.
        journal.Read(&contents);
    }
    RunLines(JournalUndoLines(contents), request, folder);
    journal.Remove();
    LogLine("The interrupted install was undone.");
    return RecoveryOutcome::kRolledBack;
}

}  // namespace installer
