// The install journal's bytes (what a killed install leaves for the next
// start) and the SHA-256 that the uninstall log's digest uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sha256.h"
#include "installer/journal_format.h"

using namespace installer;

namespace {

// The target folder holds a '|', and the reads below check that it comes back whole, along with
// the ID and rightAligned.
const JournalHeader kHeader{JournalKind::kInstall, "DemoQuest", true, "C:\\Games\\Demo|Quest"};

// Builds journal bytes as a run writes them: the header line first, then each record through
// JournalLine.
std::string Journal(const std::vector<std::string>& records) {
    std::string bytes = JournalLine(JournalHeaderPayload(kHeader));
    for (const std::string& record : records) bytes += JournalLine(record);
    return bytes;
}

}  // namespace

TEST(Sha256, KnownDigests) {
    static const struct {
        std::string input;
        const char* digest;
    } kCases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        // Each input is hashed in one call and compared as lower-case hex.
        EXPECT_EQ(core::Sha256Hex(kCases[i].input.data(), kCases[i].input.size()), kCases[i].digest);
    }
    // Fed in uneven pieces, the same digest.
    const std::string& million = kCases[3].input;
    core::Sha256 pieces;
    // Steps run 1, 14, 27, 40 and so on, wrapping through step % 97 + 13, so the pieces end at
    // uneven points. The min keeps the last piece inside the text.
    for (size_t at = 0, step = 1; at < million.size(); at += step, step = step % 97 + 13)
        pieces.Update(million.data() + at, std::min(step, million.size() - at));
    std::array<uint8_t, 32> digest = pieces.Finish();
    // Finish returns raw bytes, whose first and last bytes must match the cd and d0 of the
    // one-call digest.
    EXPECT_EQ(digest[0], 0xcd);
    EXPECT_EQ(digest[31], 0xd0);
}

TEST(JournalFormat, ReadsWholeLinesUpToTheFirstDamage) {
    const std::vector<std::string> records = {"delete_folder|C:\\Games\\Demo", "delete_file|C:\\Games\\Demo\\a.txt",
                                              "delete_registry_key|HKEY_LOCAL_MACHINE|Software\\Demo"};
    const std::string whole = Journal(records);
    static const struct {
        const char* what;
        int cut;             // keep this many bytes (-1: all)
        int flip;            // change the byte at this offset from the end (-1: none)
        size_t recordsRead;  // of records
    } kCases[] = {
        {"whole", -1, -1, 3},
        {"the last line feed missing", -2, -1, 2},
        {"the last line cut in the middle", -20, -1, 2},
        {"a byte of the last line changed", -1, 5, 2},
        {"only the header", 0, -1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        if (c.cut == 0) bytes = whole.substr(0, whole.find('\n') + 1);
        else if (c.cut < -1) bytes.resize(bytes.size() + size_t(c.cut + 1));
        // flip 5 toggles bit 0x20 of the sixth byte from the end, inside the last line.
        if (c.flip >= 0) bytes[bytes.size() - 1 - size_t(c.flip)] ^= 0x20;
        JournalContents read;
        ASSERT_TRUE(ReadJournal(bytes, &read));
        EXPECT_EQ(read.header.applicationId, "DemoQuest");
        EXPECT_EQ(read.header.targetFolder, "C:\\Games\\Demo|Quest");
        EXPECT_TRUE(read.header.rightAligned);
        // Only whole, undamaged records come back, in order, and reading stops at the first
        // damaged one. The header is still read in every case.
        EXPECT_EQ(read.records, std::vector<std::string>(records.begin(), records.begin() + c.recordsRead));
        // None of these byte strings carries the finished marker.
        EXPECT_FALSE(read.finished);
    }

    // No header, or a damaged one: nothing was changed before it was written.
    JournalContents read;
    EXPECT_FALSE(ReadJournal("", &read));
    // Without the header line, or with one bit of it changed at offset 12, the journal is
    // rejected.
    EXPECT_FALSE(ReadJournal(whole.substr(whole.find('\n') + 1), &read));
    std::string badHeader = whole;
    badHeader[12] ^= 1;
    EXPECT_FALSE(ReadJournal(badHeader, &read));
}

TEST(JournalFormat, FinishedUnknownLinesAndTheUndoOrder) {
    std::string bytes = Journal({"delete_folder|C:\\X", "something newer", "delete_file|C:\\X\\a.txt",
                                 "delete_registry_string|HKEY_CURRENT_USER|Software\\X|Name"});
    JournalContents read;
    ASSERT_TRUE(ReadJournal(bytes, &read));
    // A line this reader does not know is passed over; the rest is read.
    EXPECT_EQ(read.records.size(), 3u);
    EXPECT_FALSE(read.finished);
    // An install is undone newest first, each copy's partial file with it.
    EXPECT_EQ(JournalUndoLines(read), (std::vector<std::string>{
                                          "delete_registry_string|HKEY_CURRENT_USER|Software\\X|Name",
                                          "delete_file|C:\\X\\a.txt.~part",
                                          "delete_file|C:\\X\\a.txt",
                                          "delete_folder|C:\\X",
                                      }));
    // One more line, kJournalFinished, marks the run as finished.
    ASSERT_TRUE(ReadJournal(bytes + JournalLine(kJournalFinished), &read));
    EXPECT_TRUE(read.finished);

    // A removal runs its lines in its own order.
    JournalHeader removal{JournalKind::kUninstall, "X", false, "C:\\X"};
    // An uninstall journal's lines come back in the order they were written, with no partial-file
    // lines added.
    std::string uninstall = JournalLine(JournalHeaderPayload(removal)) + JournalLine("delete_file|C:\\X\\a") +
                            JournalLine("delete_folder|C:\\X");
    ASSERT_TRUE(ReadJournal(uninstall, &read));
    EXPECT_EQ(read.header.kind, JournalKind::kUninstall);
    EXPECT_EQ(JournalUndoLines(read), (std::vector<std::string>{"delete_file|C:\\X\\a", "delete_folder|C:\\X"}));
}

// Characters that could add folders or are invalid in file names become % and two upper-case hex
// digits, while letters, digits and dots stay: "My Game 2.0" becomes My%20Game%202.0.journal.
TEST(JournalFormat, FileNamesOfApplicationIds) {
    EXPECT_EQ(JournalFileName("DemoQuest"), "DemoQuest.journal");
    EXPECT_EQ(JournalFileName("My Game 2.0"), "My%20Game%202.0.journal");
    EXPECT_EQ(JournalFileName("..\\..\\x"), "..%5C..%5Cx.journal");
    EXPECT_EQ(JournalFileName("a:b*?"), "a%3Ab%2A%3F.journal");
}
