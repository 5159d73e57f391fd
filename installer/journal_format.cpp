/*
 * Turns the journal to and from bytes. JournalLine puts the eight lower-case hex digits of each
 * payload's CRC-32 in front of it. ReadJournal walks the lines, checks each checksum through
 * CheckedPayload, takes the first line as the header and stops at the first torn or mismatching
 * line. JournalUndoLines puts the records in the order an undo runs them, and JournalFileName
 * builds a file name from an application ID.
 */
#include "installer/journal_format.h"

#include <cstdio>

#include "installer/operation.h"

namespace installer {

namespace {

constexpr char kHeaderMark[] = "journal";
constexpr char kVersion[] = "1";

// Only lower-case digits are accepted, matching the "%08x" that JournalLine writes; an upper-case
// checksum makes the line count as damaged.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The payload of one whole, undamaged line, or false.
bool CheckedPayload(std::string_view line, std::string_view* payload) {
    // A line needs eight digits and a blank at index 8, so "xxxxxxxx finished" is 17 characters
    // long.
    if (line.size() < 9 || line[8] != ' ') return false;
    uint32_t crc = 0;
    for (int i = 0; i < 8; ++i) {
        int d = HexDigit(line[i]);
        if (d < 0) return false;
        // Each digit shifts in four bits: "0000001f" gives 31.
        crc = crc << 4 | uint32_t(d);
    }
    *payload = line.substr(9);
    return Crc32(*payload) == crc;
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end, as standard CRC-32 does;
    // "123456789" yields CBF43926.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string JournalLine(std::string_view payload) {
    char crc[9];
    // Nine bytes hold the eight digits and snprintf's terminator.
    std::snprintf(crc, sizeof crc, "%08x", unsigned(Crc32(payload)));
    std::string line(crc, 8);
    line += ' ';
    line += payload;
    line += '\n';
    return line;
}

std::string JournalHeaderPayload(const JournalHeader& header) {
    // The target folder comes last, so a '|' inside it stays part of that field.
    return std::string(kHeaderMark) + "|" + kVersion + "|" +
           (header.kind == JournalKind::kInstall ? "install" : "uninstall") + "|" + header.applicationId + "|" +
           (header.rightAligned ? "1" : "0") + "|" + header.targetFolder;
}

bool ReadJournal(std::string_view bytes, JournalContents* contents) {
    *contents = JournalContents();
    bool first = true;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        // Without a final '\n' the last line is torn, and the reading keeps only what came before
        // it.
        if (end == std::string_view::npos) break;  // the last line was cut short
        std::string_view payload;
        // A damaged line ends the reading; any lines after it are ignored even if they are whole.
        if (!CheckedPayload(bytes.substr(0, end), &payload)) break;
        bytes.remove_prefix(end + 1);
        if (first) {
            std::vector<std::string> f = SplitLine(payload);
            if (f.size() < 6 || f[0] != kHeaderMark || f[1] != kVersion || (f[2] != "install" && f[2] != "uninstall"))
                return false;
            contents->header.kind = f[2] == "install" ? JournalKind::kInstall : JournalKind::kUninstall;
            contents->header.applicationId = f[3];
            contents->header.rightAligned = f[4] == "1";
            // The folder is the rest: it is the one field that may hold anything.
            size_t at = 0;
            // Steps past five bars: "journal|1|install|App|0|C:\a|b" leaves "C:\a|b". The check of
            // f.size() >= 6 ensures five bars exist.
            for (int i = 0; i < 5; ++i) at = payload.find('|', at) + 1;
            contents->header.targetFolder = std::string(payload.substr(at));
            first = false;
        } else if (payload == kJournalFinished) {
            contents->finished = true;
        } else if (ParseOperation(payload).Undoes()) {
            contents->records.emplace_back(payload);
        }
    }
    // False when no whole header line was read, as with empty bytes or a damaged first line.
    return !first;
}

// "C:\App\a.dll" becomes "C:\App\a.dll.~part".
std::string PartialCopyName(std::string_view target) { return std::string(target) + ".~part"; }

std::vector<std::string> JournalUndoLines(const JournalContents& contents) {
    if (contents.header.kind == JournalKind::kUninstall) return contents.records;
    std::vector<std::string> lines;
    // Records are walked newest first. For file-delete records with a path field, the partial
    // file's delete comes before the target's: records [delete A, delete B] give [B.~part, B,
    // A.~part, A].
    for (auto record = contents.records.rbegin(); record != contents.records.rend(); ++record) {
        const Operation op = ParseOperation(*record);
        if (op.kind == OperationKind::kDeleteFile && op.fields.size() > 1)
            lines.push_back(OperationLine(OperationKind::kDeleteFile, {PartialCopyName(op.fields[1])}));
        lines.push_back(*record);
    }
    return lines;
}

std::string JournalFileName(std::string_view applicationId) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string name;
    // For example, "My App" becomes "My%20App.journal", with hex digits in upper case.
    for (unsigned char c : applicationId) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (plain) {
            name += char(c);
        } else {
            name += '%';
            name += kDigits[c >> 4];
            name += kDigits[c & 15];
        }
    }
    return name + ".journal";
}

}  // namespace installer
