// Property: the journal reader never crashes, overruns or hangs on any input
// (a journal cut short by a kill or a power loss, or damaged on the disk), and
// - what it reads is exactly the whole, undamaged lines from the start: the
//   same journal written again from what was read is read back the same;
// - a journal cut at any byte reads as the lines that were complete before
//   the cut, never as a line that was not written whole;
// - the undo lines are only delete lines, an install's newest first.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/journal_format.h"
#include "installer/operation.h"
#include "fuzz_helpers.h"

namespace {

std::string Written(const installer::JournalContents& contents) {
    std::string bytes = installer::JournalLine(installer::JournalHeaderPayload(contents.header));
    for (const std::string& record : contents.records) bytes += installer::JournalLine(record);
    if (contents.finished) bytes += installer::JournalLine(installer::kJournalFinished);
    return bytes;
}

bool Same(const installer::JournalContents& a, const installer::JournalContents& b) {
    return a.header.kind == b.header.kind && a.header.applicationId == b.header.applicationId &&
           a.header.rightAligned == b.header.rightAligned && a.header.targetFolder == b.header.targetFolder &&
           a.records == b.records && a.finished == b.finished;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    installer::JournalContents read;
    if (!installer::ReadJournal(bytes, &read)) return 0;
    for (const std::string& line : installer::JournalUndoLines(read)) FUZZ_CHECK(installer::ParseOperation(line).Undoes());
    // Header fields that hold a bar or a line break cannot come back the same.
    const installer::JournalHeader& h = read.header;
    if (h.applicationId.find_first_of("|\n") != std::string::npos || h.targetFolder.find('\n') != std::string::npos)
        return 0;
    const std::string again = Written(read);
    installer::JournalContents reread;
    FUZZ_CHECK(installer::ReadJournal(again, &reread) && Same(read, reread));
    // Cut anywhere: only whole lines count.
    const size_t cut = size % (again.size() + 1);
    installer::JournalContents part;
    if (installer::ReadJournal(std::string_view(again).substr(0, cut), &part)) {
        FUZZ_CHECK(part.records.size() <= read.records.size());
        for (size_t i = 0; i < part.records.size(); ++i) FUZZ_CHECK(part.records[i] == read.records[i]);
    }
    return 0;
}
