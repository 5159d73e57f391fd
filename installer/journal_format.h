// The install journal as bytes: what an install is about to change, written
// and flushed before each change, so that an install that was killed or lost
// its power can be undone (or kept) by the next start. Text lines, each
//   8 hexadecimal digits (CRC-32 of the payload), one blank, the payload, "\n"
// The first payload is the header ("journal|1|install|ID|0 or 1|folder"),
// then one delete line per change (the line that undoes it, as Setup.uni
// holds them), and "finished" once the install's log is written. A line cut
// short or damaged ends the journal: what follows it was never written whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer {

enum class JournalKind { kInstall, kUninstall };

struct JournalHeader {
    JournalKind kind = JournalKind::kInstall;
    std::string applicationId;
    bool rightAligned = false;
    std::string targetFolder;  // the folder the install went to, told to the user
};

struct JournalContents {
    JournalHeader header;
    // Delete lines in the order written: an install's oldest first; an
    // uninstall's in the order it runs them.
    std::vector<std::string> records;
    bool finished = false;
};

inline constexpr char kJournalFinished[] = "finished";

// CRC-32 (the polynomial of zip and PNG).
uint32_t Crc32(std::string_view bytes);

// One line of the journal for payload (which holds no line break).
std::string JournalLine(std::string_view payload);
std::string JournalHeaderPayload(const JournalHeader& header);

// Reads a journal: false when its first line is no header. Lines whose
// payload is no delete line are skipped; the first torn or damaged line ends
// the reading.
bool ReadJournal(std::string_view bytes, JournalContents* contents);

// A copy writes its target under this name first and renames it when the
// copy is complete, so that no half-written file stands under the real name.
std::string PartialCopyName(std::string_view target);

// The delete lines that undo what the journal lists: an install's newest
// first, with each copy's partial file before its target; an uninstall's in
// its own order.
std::vector<std::string> JournalUndoLines(const JournalContents& contents);

// A journal's file name for an application ID: letters, digits, "-", "_"
// and "." stay, every other byte becomes "%XX".
std::string JournalFileName(std::string_view applicationId);

}  // namespace installer
