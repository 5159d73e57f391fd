/*
 * Tests the package format from writer to reader. Packages are made either with WritePackage
 * through the fixture's Write or byte by byte with BuildPackage, for layouts the writer never
 * produces. They are then opened with PackageFile, and entries are read through the Stream objects
 * that FindEntry and OpenEntry return. The cases cover chunk layout and the plain flag,
 * ChunkEncoder's choice between LZSS and bzip2, byte-identical output for any thread count, a
 * writer that leaves either a whole package or the previous file, mounting as a virtual file
 * system, damaged packages, and decode-ahead reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/mount_table.h"
#include "core/package.h"
#include "core/package_writer.h"
#include "test_util.h"

using namespace core;

namespace {

using Bytes = std::vector<uint8_t>;

// Seeded, so each run and each thread count sees the same input.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Picks from sixteen words and puts a line break after about one word in nine.
Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"Setup", "the", "install", "folder", "file", "copy", "registry", "value",
                                  "program", "menu", "disc", "language", "window", "button", "[KEY]", "of"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 16];
        s += (rng() % 9 == 0) ? "\r\n" : " ";
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// i * 7 alone would repeat every 256 bytes. i / 251 adds one more every 251 bytes, so v[256] is 1
// where v[0] is 0, and the sequence has no period of 256.
Bytes Pattern(size_t n) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 251);
    return v;
}

// Appends v with its low byte first, the byte order every BuildPackage field uses.
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites four bytes at at, low byte first, to patch a field written earlier.
void SetU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Hand-made packages, for layouts a correct writer never produces.
struct RawChunk {
    Bytes bytes;
    // Sets kStoredPlain in the row's stored word.
    bool plain = false;
    uint32_t storedLength = 0;  // 0: the byte count
    uint32_t offset = 0;        // 0: where the bytes are
};

struct RawEntry {
    std::string name;
    // The entry's declared size, written as given and independent of its chunks' bytes.
    uint32_t size = 0;
    std::vector<RawChunk> chunks;
    bool deleted = false;
    int64_t count = -1;       // chunk count written; -1: the real one
    int32_t nameLength = -1;  // name field length written; -1: the real one
};

// Writes 8 magic bytes, the block size, one method byte and a zero word: 17 bytes in all. For each
// entry it writes "<CL>", the total of its chunk bytes and those bytes. Then come "<FH>", size, a
// zero word, the stored total, the chunk count, a two-byte name length, the deleted byte, 24 zero
// bytes, the name with its terminator, and rows of offset and stored word. Rows are collected
// while the chunk bytes go out, because each default offset is the file position at that moment.
Bytes BuildPackage(uint32_t blockSize, uint8_t method, const std::vector<RawEntry>& entries) {
    Bytes b(kPackageMagic, kPackageMagic + 8);
    PutU32(b, blockSize);
    b.push_back(method);
    PutU32(b, 0);
    for (const RawEntry& e : entries) {
        b.insert(b.end(), {'<', 'C', 'L', '>'});
        size_t lengthAt = b.size();
        PutU32(b, 0);
        std::vector<ChunkRow> rows;
        uint32_t stored = 0;
        for (const RawChunk& c : e.chunks) {
            uint32_t length = c.storedLength ? c.storedLength : uint32_t(c.bytes.size());
            rows.push_back({c.offset ? c.offset : uint32_t(b.size()), length | (c.plain ? kStoredPlain : 0)});
            b.insert(b.end(), c.bytes.begin(), c.bytes.end());
            stored += uint32_t(c.bytes.size());
        }
        // The length field is patched once the chunks are written. It counts the bytes actually
        // present, so a storedLength override does not change it.
        SetU32(b, lengthAt, stored);
        b.insert(b.end(), {'<', 'F', 'H', '>'});
        PutU32(b, e.size);
        PutU32(b, 0);
        PutU32(b, stored);
        PutU32(b, e.count >= 0 ? uint32_t(e.count) : uint32_t(rows.size()));
        // By default the name field counts the terminating zero, so "good" gives 5.
        uint16_t n = e.nameLength >= 0 ? uint16_t(e.nameLength) : uint16_t(e.name.size() + 1);
        b.push_back(uint8_t(n));
        b.push_back(uint8_t(n >> 8));
        b.push_back(e.deleted ? 1 : 0);
        b.insert(b.end(), 24, 0);
        b.insert(b.end(), e.name.begin(), e.name.end());
        b.push_back(0);
        for (const ChunkRow& r : rows) PutU32(b, r.offset), PutU32(b, r.stored);
    }
    return b;
}

// Reads step bytes at a time until Read returns 0, so an entry that stops early yields exactly
// what it gave.
Bytes ReadAll(Stream& s, size_t step = 4096) {
    Bytes out, buf(step);
    while (uint64_t n = s.Read(buf.data(), buf.size())) out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

Bytes Slice(const Bytes& v, size_t from, size_t n) { return Bytes(v.begin() + from, v.begin() + from + n); }

// Each test gets its own temporary folder; Path names a file in it, "Setup.pac" by default.
class PackageTest : public ::testing::Test {
protected:
    testutil::TempFolder dir_{"package"};
    std::string Path(const char* name = "Setup.pac") { return dir_.File(name); }

    // An ASSERT inside this helper returns only from the helper, so the calling test goes on after
    // a failed write.
    void Write(const std::vector<PackInput>& inputs, PackMethod method, uint32_t blockSize, unsigned threads = 0,
               const char* name = "Setup.pac") {
        PackOptions options;
        options.method = method;
        options.blockSize = blockSize;
        options.threads = threads;
        std::string error;
        ASSERT_TRUE(WritePackage(Path(name), inputs, options, &error)) << error;
    }
    void WriteRaw(const Bytes& b, const char* name = "Setup.pac") {
        testutil::WriteFile(Path(name), std::string(b.begin(), b.end()));
    }
};

}  // namespace

// 100000 bytes at block size 65536 split into 65536 + 34464. Under None each row carries its raw
// length with kStoredPlain set, while storedSize totals the lengths without the flag. The
// 30000-byte reads cross the chunk boundary in the third read, which covers 60000 to 90000.
TEST_F(PackageTest, EntryOfTwoPlainChunks) {
    Bytes data = Pattern(100000);
    Write({PackInput::FromBytes("big.bin", data)}, PackMethod::None, 65536);
    PackageFile p;
    ASSERT_TRUE(p.Open(Path()));
    EXPECT_EQ(p.Method(), kMethodNone);
    ASSERT_EQ(p.Entries().size(), 1u);
    const PackageEntry& e = p.Entries()[0];
    ASSERT_EQ(e.chunks.size(), 2u);
    EXPECT_EQ(e.chunks[0].stored, 65536u | kStoredPlain);
    EXPECT_EQ(e.chunks[1].stored, 34464u | kStoredPlain);
    EXPECT_EQ(e.storedSize, 100000u);
    // After the last byte IsEOF holds and a further read returns 0.
    auto s = p.FindEntry("big.bin");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(*s, 30000), data);
    EXPECT_TRUE(s->IsEOF());
    EXPECT_EQ(s->Read(s.get(), 1), 0u);
}

TEST_F(PackageTest, EmptyEntry) {
    Write({PackInput::FromBytes("empty", {}), PackInput::FromBytes("after", {'x'})}, PackMethod::Best, 65536);
    PackageFile p;
    ASSERT_TRUE(p.Open(Path()));
    ASSERT_EQ(p.Entries().size(), 2u);
    EXPECT_TRUE(p.Entries()[0].chunks.empty());
    // "EMPTY" finds "empty", so lookup ignores letter case. The entry has no rows, and reading it
    // returns 0 with the buffer left at 0xCD.
    auto s = p.FindEntry("EMPTY");
    ASSERT_NE(s, nullptr);
    uint8_t b = 0xCD;
    EXPECT_EQ(s->Read(&b, 1), 0u);
    EXPECT_EQ(b, 0xCD);
    EXPECT_TRUE(s->IsEOF());
    EXPECT_EQ(ReadAll(*p.FindEntry("after")), Bytes{'x'});
}

TEST_F(PackageTest, ReadAcrossAChunkBoundary) {
    const uint32_t B = 65536;
    Bytes data = TextBytes(3 * B, 11);
    for (PackMethod m : {PackMethod::None, PackMethod::Lzss, PackMethod::Bzip2}) {
        SCOPED_TRACE(PackMethodName(m));
        Write({PackInput::FromBytes("t", data)}, m, B);
        PackageFile p;
        ASSERT_TRUE(p.Open(Path()));
        auto s = p.FindEntry("t");
        // From B - 4, a 10-byte read takes the last four bytes of chunk 0 and the first six of
        // chunk 1, leaving Tell at B + 6. This is repeated for each method.
        ASSERT_TRUE(s->Seek(B - 4, kSeekBegin));
        uint8_t buf[10];
        ASSERT_EQ(s->Read(buf, 10), 10u);
        EXPECT_EQ(Bytes(buf, buf + 10), Slice(data, B - 4, 10));
        EXPECT_EQ(s->Tell(), B + 6u);
        // Seeks are not range-checked; a position past the end reads nothing.
        EXPECT_TRUE(s->Seek(10, kSeekEnd));
        EXPECT_EQ(s->Read(buf, 10), 0u);
        EXPECT_TRUE(s->Seek(-6, kSeekEnd));
        EXPECT_EQ(s->Read(buf, 10), 6u);
    }
}

TEST_F(PackageTest, HandMadeLzssChunks) {
    // The four bytes before each code stream equal the number of code bytes after them: 9 for a
    // flag and eight literals, and 3 for a flag and one match. The declared sizes 8 and 3 match
    // what the codes decode to.
    Bytes literals{0x09, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    Bytes spaces{0x03, 0, 0, 0, 0x00, 0xEE, 0xF0};
    WriteRaw(BuildPackage(4096, kMethodLzss, {{"lit", 8, {{literals}}}, {"ring", 3, {{spaces}}}}));
    PackageFile p;
    ASSERT_TRUE(p.Open(Path()));
    EXPECT_EQ(ReadAll(*p.FindEntry("lit")), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    EXPECT_EQ(ReadAll(*p.FindEntry("ring")), (Bytes{' ', ' ', ' '}));
}

TEST_F(PackageTest, DeletedEntriesAreSkipped) {
    Write({PackInput::FromBytes("a", {'1'}), PackInput::FromBytes("gone", {'2'}), PackInput::FromBytes("c", {'3'})},
          PackMethod::Lzss, 4096);
    uint64_t mark;
    {
        PackageFile p;
        ASSERT_TRUE(p.Open(Path()));
        mark = p.Entries()[1].headerMark;
    }
    std::string bytes = testutil::ReadFile(Path());
    // headerMark + 22 skips "<FH>" and the size, zero, stored and count words (4 * 5), plus the
    // two-byte name length.
    bytes[mark + 22] = 1;  // the deleted flag
    testutil::WriteFile(Path(), bytes);
    PackageFile p;
    ASSERT_TRUE(p.Open(Path()));
    ASSERT_EQ(p.Entries().size(), 2u);
    EXPECT_EQ(p.FindEntry("gone"), nullptr);
    EXPECT_EQ(ReadAll(*p.FindEntry("c")), Bytes{'3'});
    // TotalSize counts only the two one-byte entries left. The deleted entry does not count as
    // damage, so ScanStop stays empty.
    EXPECT_EQ(p.TotalSize(), 2u);
    EXPECT_TRUE(p.ScanStop().empty());
}

TEST_F(PackageTest, NamesDifferingInCaseFirstWins) {
    Write({PackInput::FromBytes("Docs\\Readme.txt", {'A'}), PackInput::FromBytes("DOCS\\README.TXT", {'B'})},
          PackMethod::None, 4096);
    PackageFile p;
    ASSERT_TRUE(p.Open(Path()));
    // Both names match the lookup, and the earlier entry wins.
    EXPECT_EQ(ReadAll(*p.FindEntry("docs\\readme.TXT")), Bytes{'A'});
    EXPECT_EQ(p.FindEntry("docs/readme.txt"), nullptr);  // names are compared as stored
}

// Reads of 1000 bytes alternate between two streams until both return 0, so each stream must keep
// its own position and decoded data while the other reads. The sizes 5 * B + 17 and 3 * B + 5 make
// both entries end in the middle of a chunk.
TEST_F(PackageTest, TwoStreamsReadAlternately) {
    const uint32_t B = 4096;
    Bytes one = TextBytes(5 * B + 17, 1), two = TextBytes(3 * B + 5, 2);
    for (PackMethod m : {PackMethod::None, PackMethod::Lzss, PackMethod::Best}) {
        SCOPED_TRACE(PackMethodName(m));
        Write({PackInput::FromBytes("one", one), PackInput::FromBytes("two", two)}, m, B);
        PackageFile p;
        ASSERT_TRUE(p.Open(Path()));
        auto a = p.FindEntry("one"), b = p.FindEntry("two");
        Bytes gotA, gotB, buf(1000);
        for (;;) {
            uint64_t na = a->Read(buf.data(), buf.size());
            gotA.insert(gotA.end(), buf.begin(), buf.begin() + na);
            uint64_t nb = b->Read(buf.data(), buf.size());
            gotB.insert(gotB.end(), buf.begin(), buf.begin() + nb);
            if (!na && !nb) break;
        }
        EXPECT_EQ(gotA, one);
        EXPECT_EQ(gotB, two);
    }
}

TEST_F(PackageTest, RoundTripsOfEveryMethod) {
    // 60000 noise bytes are inserted at 70000 into 150000 bytes of text, giving a 210000-byte
    // entry with compressible text on both sides of random data.
    Bytes mixed = TextBytes(150000, 4);
    Bytes noise = RandomBytes(60000, 5);
    mixed.insert(mixed.begin() + 70000, noise.begin(), noise.end());
    struct Data {
        const char* name;
        Bytes bytes;
    } data[] = {
        {"random.bin", RandomBytes(200000, 3)},
        {"text\\readme.txt", TextBytes(200000, 6)},
        {"mixed.dat", mixed},
        {"tiny", {'t', 'i', 'n', 'y'}},
    };
    std::vector<PackInput> inputs;
    for (const Data& d : data) inputs.push_back(PackInput::FromBytes(d.name, d.bytes));
    // Block sizes of 65536, 1000 and 7 give few, many and tiny chunks under every method.
    for (uint32_t B : {65536u, 1000u, 7u})
        for (PackMethod m : {PackMethod::None, PackMethod::Lzss, PackMethod::Bzip2, PackMethod::Best}) {
            SCOPED_TRACE(std::string(PackMethodName(m)) + ", block size " + std::to_string(B));
            Write(inputs, m, B);
            PackageFile p;
            ASSERT_TRUE(p.Open(Path()));
            EXPECT_EQ(p.Method(), PackMethodByte(m));
            ASSERT_EQ(p.Entries().size(), std::size(data));
            for (const Data& d : data) EXPECT_EQ(ReadAll(*p.FindEntry(d.name), 3000), d.bytes) << d.name;
            for (const PackageEntry& e : p.Entries())
                for (const ChunkRow& row : e.chunks) {
                    // &row - e.chunks.data() is the row's index, so length is what remains of the
                    // entry from that chunk's start, and min(length, B) is the chunk's raw size.
                    // For 210000 bytes at B = 65536, row 3 holds 210000 - 196608 = 13392. The
                    // stored length, with the flag cleared, may not exceed that raw size. Under
                    // None, or below kMinCompressedChunk, the chunk must be plain.
                    uint32_t length = e.size - uint32_t(&row - e.chunks.data()) * B;
                    bool mustBePlain = m == PackMethod::None || std::min(length, B) < kMinCompressedChunk;
                    if (mustBePlain) {
                        EXPECT_TRUE(row.stored & kStoredPlain) << e.name;
                    }
                    EXPECT_LE(row.stored & ~kStoredPlain, std::min(length, B)) << e.name;
                }
        }
}

TEST_F(PackageTest, ParallelOutputEqualsSingleThreaded) {
    Bytes text = TextBytes(700000, 8);
    std::vector<PackInput> inputs = {PackInput::FromBytes("a", text), PackInput::FromBytes("b", RandomBytes(90000, 9)),
                                     PackInput::FromBytes("c", {})};
    // One and five threads must give the same file bytes; the empty entry is included.
    Write(inputs, PackMethod::Best, 16384, 1, "one.pac");
    Write(inputs, PackMethod::Best, 16384, 5, "five.pac");
    EXPECT_EQ(testutil::ReadFile(Path("one.pac")), testutil::ReadFile(Path("five.pac")));
}

// Best keeps the shorter of the two coders' results, LZSS on a tie, each coder
// asked on its own: stopping LZSS early where bzip2 has won changes no choice.
TEST(ChunkEncoderTest, BestIsTheSmallerOfBothCodersAndLzssKeepsTies) {
    Bytes zeros(65536, 0), halfRandom = TextBytes(32768, 12);
    Bytes noise = RandomBytes(32768, 13);
    halfRandom.insert(halfRandom.end(), noise.begin(), noise.end());
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"text", TextBytes(65536, 10)},
        {"short text", TextBytes(300, 11)},
        {"random", RandomBytes(65536, 14)},
        {"zeros", zeros},
        {"pattern", Pattern(65536)},
        {"text then noise", halfRandom},
        {"shortest compressed chunk", TextBytes(kMinCompressedChunk, 15)},
    };
    bool lzssWon = false, bzip2Won = false, plainWon = false;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].what);
        const Bytes& d = cases[i].data;
        // Each coder runs on a fresh ChunkEncoder and appends after a 0xEE byte that must survive;
        // a return of 0 means that coder gave no result.
        Bytes lz = {0xEE}, bz = {0xEE}, best = {0xEE};
        uint32_t lzLength = ChunkEncoder().EncodeLzss(d.data(), uint32_t(d.size()), lz);
        uint32_t bzLength = ChunkEncoder().EncodeBzip2(d.data(), uint32_t(d.size()), bz);
        uint32_t word = ChunkEncoder().Encode(PackMethod::Best, d.data(), uint32_t(d.size()), best);
        ASSERT_EQ(best[0], 0xEE);
        best.erase(best.begin());
        // The expected choice: LZSS when it has a result and bzip2 has none or a longer one;
        // otherwise bzip2 if it has a result; otherwise the raw bytes, with kStoredPlain in the
        // word.
        if (lzLength && (!bzLength || lzLength <= bzLength)) {
            EXPECT_EQ(word, lzLength);
            EXPECT_EQ(best, Bytes(lz.begin() + 1, lz.end()));
            lzssWon = true;
        } else if (bzLength) {
            EXPECT_EQ(word, bzLength);
            EXPECT_EQ(best, Bytes(bz.begin() + 1, bz.end()));
            bzip2Won = true;
        } else {
            EXPECT_EQ(word, uint32_t(d.size()) | kStoredPlain);
            EXPECT_EQ(best, d);
            plainWon = true;
        }
    }
    // Guards the cases themselves: each of the three outcomes must occur at least once.
    EXPECT_TRUE(lzssWon && bzip2Won && plainWon) << "the cases no longer cover every outcome";
}

// The stream header names the smallest bzip2 block size that holds the chunk,
// which is what a decoder allocates for.
TEST(ChunkEncoderTest, Bzip2HeaderNamesTheSmallestBlockThatHoldsTheChunk) {
    static const struct {
        uint32_t size;
        char digit;
    } cases[] = {{2000, '1'}, {65536, '1'}, {99981, '1'}, {99982, '2'}, {899981, '9'}, {899982, '9'}, {2000000, '9'}};
    // One text serves all sizes, and each case encodes its first size bytes. Every output holds
    // kBzip2ChunkHeader bytes before the "BZh" stream header and its size digit.
    Bytes text = TextBytes(2000000, 16);
    ChunkEncoder encoder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Bytes out;
        ASSERT_NE(encoder.EncodeBzip2(text.data(), cases[i].size, out), 0u) << "case " << i;
        ASSERT_GT(out.size(), kBzip2ChunkHeader + 4) << "case " << i;
        EXPECT_EQ(std::string(out.begin() + kBzip2ChunkHeader, out.begin() + kBzip2ChunkHeader + 4),
                  std::string("BZh") + cases[i].digit)
            << "case " << i << ": " << cases[i].size << " bytes";
        // One spare byte past the size lets the check show that Decode returns exactly size bytes,
        // no more.
        Bytes plain(cases[i].size + 1, 0xCD);
        EXPECT_EQ(ChunkDecoder().Decode(out.data(), uint32_t(out.size()), plain.data(), uint32_t(plain.size())),
                  cases[i].size)
            << "case " << i;
        EXPECT_TRUE(std::equal(text.begin(), text.begin() + cases[i].size, plain.begin())) << "case " << i;
    }
}

// Every method, chunks of one job and of several per job, gives the same
// bytes on any number of threads.
TEST_F(PackageTest, OutputIsTheSameForAnyThreadCount) {
    Bytes mixed = TextBytes(120000, 17), noise = RandomBytes(40000, 18);
    mixed.insert(mixed.begin() + 50000, noise.begin(), noise.end());
    std::vector<PackInput> inputs = {PackInput::FromBytes("mixed", mixed), PackInput::FromBytes("empty", {}),
                                     PackInput::FromBytes("pattern", Pattern(70000)),
                                     PackInput::FromBytes("small", TextBytes(100, 19))};
    for (PackMethod m : {PackMethod::Lzss, PackMethod::Bzip2, PackMethod::Best})
        for (uint32_t B : {65536u, 3000u}) {
            Write(inputs, m, B, 1, "one.pac");
            const std::string one = testutil::ReadFile(Path("one.pac"));
            for (unsigned threads : {2u, 3u, 8u}) {
                Write(inputs, m, B, threads, "many.pac");
                EXPECT_TRUE(testutil::ReadFile(Path("many.pac")) == one)
                    << PackMethodName(m) << ", block size " << B << ", " << threads << " threads";
            }
        }
}

TEST_F(PackageTest, WriterEitherCompletesOrLeavesNothing) {
    testutil::WriteFile(Path("real.txt"), "contents");
    testutil::WriteFile(Path(), "previous package");
    PackOptions options;
    std::string temporary;
    // Records the temporary path the writer reports, so the test can check afterwards that nothing
    // is left there.
    options.temporaryName = [&](const std::string& t) { temporary = t; };
    std::string error;
    std::vector<PackInput> inputs = {PackInput::FromFile("real.txt", Path("real.txt")),
                                     PackInput::FromFile("missing.txt", Path("missing.txt"))};
    // The missing input fails the write: the error names it, the existing package keeps its old
    // bytes, and a new target path is never created.
    EXPECT_FALSE(WritePackage(Path(), inputs, options, &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
    EXPECT_EQ(testutil::ReadFile(Path()), "previous package");
    EXPECT_FALSE(WritePackage(Path("new.pac"), inputs, options, &error));
    EXPECT_FALSE(std::filesystem::exists(Path("new.pac")));

    // With the missing input removed the write succeeds, and the temporary file no longer exists
    // afterwards.
    inputs.pop_back();
    ASSERT_TRUE(WritePackage(Path(), inputs, options, &error)) << error;
    EXPECT_FALSE(temporary.empty());
    EXPECT_FALSE(std::filesystem::exists(temporary));
    size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir_.Path())) (void)f, ++files;
    EXPECT_EQ(files, 2u);  // real.txt and the package: no leftovers
    PackageFile p;
    ASSERT_TRUE(p.Open(Path()));
    EXPECT_EQ(ReadAll(*p.FindEntry("real.txt")), Bytes({'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));

    // A target in a folder that does not exist fails, and so does an entry with an empty name.
    EXPECT_FALSE(WritePackage(dir_.File("no folder/x.pac"), inputs, options, &error));
    EXPECT_FALSE(WritePackage(Path("bad.pac"), {PackInput::FromBytes("", {})}, options, &error));
}

TEST_F(PackageTest, MountedAsVirtualFileSystem) {
    Bytes data = TextBytes(70000, 12);
    Write({PackInput::FromBytes("Images\\Logo.bmp", data)}, PackMethod::Best, 65536);
    // Earlier mounts are cleared first, so lookups find only this package under "Virtual".
    UnmountAll();
    FileSystem* fs = Mount(Path().c_str(), "Virtual", false);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->Open("images\\logo.BMP", true, false), nullptr);  // nothing is created in a package
    // The mount-table lookup ignores letter case, like FindEntry.
    std::unique_ptr<Stream> s = OpenForReading("images\\logo.BMP");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSize(), data.size());
    // A package stream refuses writes and returns 0xFFFFFFFF.
    EXPECT_EQ(s->Write("x", 1), 0xFFFFFFFFu);
    // A stream keeps the package's buffers alive past the unmount.
    UnmountAll();
    EXPECT_EQ(ReadAll(*s), data);
    // Close may be called twice, and a closed stream reads nothing. A package file that does not
    // exist does not mount.
    s->Close();
    s->Close();
    EXPECT_EQ(s->Read(data.data(), 1), 0u);
    EXPECT_EQ(Mount(Path("none.pac").c_str(), "Virtual", false), nullptr);
}

// Each damaged package opens (or is refused) cleanly, keeps the entries before
// the damage, and reads a damaged entry short without passing its buffers.
TEST_F(PackageTest, DamagedPackages) {
    const uint32_t B = 64;
    // Every hand-made case puts this plain 10-byte entry first, so each case can check that damage
    // after it loses nothing before it.
    const RawEntry good{"good", 10, {{Bytes(10, 'g'), true}}};
    Bytes text = TextBytes(B, 1);
    ChunkEncoder encoder;
    Bytes bzip2;
    // A real bzip2 chunk of 64 'z' bytes, the base for two damaged copies. One has every byte from
    // 20 on XORed with 0x55; the other has the word at offset 4 set to 100000.
    ASSERT_NE(encoder.EncodeBzip2(Bytes(B, 'z').data(), B, bzip2), 0u);
    Bytes brokenBzip2 = bzip2;
    for (size_t i = 20; i < brokenBzip2.size(); ++i) brokenBzip2[i] ^= 0x55;
    Bytes bigBzip2 = bzip2;
    SetU32(bigBzip2, 4, 100000);  // claims more than a block
    // Four bytes count the 17 code bytes after them: a zero flag and eight matches of 18 spaces,
    // 144 bytes for a 64-byte entry.
    Bytes spaces144{17, 0, 0, 0, 0x00};
    for (int m = 0; m < 8; ++m) spaces144.insert(spaces144.end(), {0xEE, 0xFF});
    // Twelve code bytes: eight literals under flag 0xFF, then flag 0x03 followed only by 'i' and
    // 'j', so decoding ends after 10 bytes of a 64-byte entry.
    Bytes short10{12, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x03, 'i', 'j'};

    struct Case {
        const char* what;
        Bytes package;
        bool opens;
        std::vector<std::string> names;
        int64_t badRead;  // bytes that ReadAll gives for "bad"; -1 when not listed
        bool stops;       // ScanStop reports damage
    };
    // with builds good followed by bad at block size 64, using LZSS unless a method is given; cut
    // drops the last n bytes.
    auto with = [&](RawEntry bad, uint8_t method = kMethodLzss) { return BuildPackage(B, method, {good, bad}); };
    auto cut = [](Bytes b, size_t n) { return Bytes(b.begin(), b.end() - n); };
    Bytes badMagic = with({"bad", 1, {{{'x'}, true}}});
    badMagic[0] = 'p';
    Bytes noHeaderMark = with({"bad", 1, {{{'x'}, true}}});
    // 17 header bytes, then good's "<CL>" and length (8), its 10 bytes, its 47 bytes of "<FH>"
    // fields, its 5-byte name and its 8-byte row, then bad's 4-byte "<CL>". That lands on bad's
    // length word, set to 2 where one byte follows.
    SetU32(noHeaderMark, 17 + 8 + 10 + 47 + 5 + 8 + 4, 2);  // "bad"'s L points into its chunk
    Bytes trailing = with({"bad", 1, {{{'x'}, true}}});
    trailing.insert(trailing.end(), {'<', 'C', 'L'});
    // Damage to bad's header or table leaves only good, with ScanStop set; a stray "<CL" keeps
    // both entries and also sets ScanStop. Damage inside chunks keeps both entries with an empty
    // ScanStop, and bad then reads B, 10, only its plain first chunk, or nothing, as listed per
    // case. B + B / 2 + 1 = 97 is the stored length claimed for 64 bytes actually present.
    const Case cases[] = {
        {"not a package", badMagic, false, {}, -1, false},
        {"block size 0", BuildPackage(0, kMethodLzss, {good}), false, {}, -1, false},
        {"block size above 64 MiB", BuildPackage(kMaxBlockSize + 1, kMethodLzss, {good}), false, {}, -1, false},
        {"header only", BuildPackage(B, kMethodLzss, {}), true, {}, -1, false},
        {"chunk table past the end", cut(with({"bad", 1, {{{'x'}, true}}}), 4), true, {"good"}, -1, true},
        {"name past the end", with({"bad", 1, {{{'x'}, true}}, false, -1, 65535}), true, {"good"}, -1, true},
        {"absurd chunk count", with({"bad", 1, {{{'x'}, true}}, false, 0x20000000}), true, {"good"}, -1, true},
        {"no header mark", noHeaderMark, true, {"good"}, -1, true},
        {"stray bytes after the last entry", trailing, true, {"good", "bad"}, 1, true},
        {"LZSS chunk decodes beyond the block", with({"bad", B, {{spaces144}}}), true, {"good", "bad"}, B, false},
        {"LZSS chunk decodes short", with({"bad", B, {{short10}}}), true, {"good", "bad"}, 10, false},
        {"compressed chunk longer than the buffer", with({"bad", B, {{text, false, B + B / 2 + 1}}}), true,
         {"good", "bad"}, 0, false},
        {"damaged bzip2 stream", with({"bad", 2 * B, {{text, true}, {brokenBzip2}}}), true, {"good", "bad"}, B,
         false},
        {"bzip2 chunk claims more than a block", with({"bad", B, {{bigBzip2}}}, kMethodBzip2), true,
         {"good", "bad"}, B, false},
        {"chunk beyond the end of the file", with({"bad", B, {{text, true, 0, 0x7FFFFF00}}}), true, {"good", "bad"},
         0, false},
        {"plain chunk longer than a block", with({"bad", B, {{Bytes(B + 8, 'p'), true}}}), true, {"good", "bad"}, B,
         false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.what);
        WriteRaw(c.package);
        PackageFile p;
        // Bad magic and block sizes of 0 or above kMaxBlockSize are refused outright, and nothing
        // more is checked for those cases.
        ASSERT_EQ(p.Open(Path()), c.opens);
        if (!c.opens) continue;
        std::vector<std::string> names;
        for (const PackageEntry& e : p.Entries()) names.push_back(e.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(!p.ScanStop().empty(), c.stops) << p.ScanStop();
        if (!names.empty()) {
            EXPECT_EQ(ReadAll(*p.FindEntry("good")), Bytes(10, 'g'));
        }
        auto bad = p.FindEntry("bad");
        // bad must be found exactly when the case lists a read count for it.
        ASSERT_EQ(bad != nullptr, c.badRead >= 0);
        if (bad) {
            EXPECT_EQ(int64_t(ReadAll(*bad).size()), c.badRead);
            uint8_t b;
            EXPECT_EQ(bad->Read(&b, 1), 0u);  // and stays stopped
        }
    }
}

// Decode-ahead changes only which thread decodes: every read, seek and
// failure gives what the caller's thread alone gives, for any number of
// threads, also across the window's end and in damaged entries.
TEST_F(PackageTest, DecodeAheadReadsWhatTheCallersThreadReads) {
    // The written package uses B = 64 and one thread, so every entry but the small ones spans many
    // chunks.
    const uint32_t B = 64;
    Bytes mixed = TextBytes(12000, 20), noise = RandomBytes(3000, 21);
    mixed.insert(mixed.begin() + 5000, noise.begin(), noise.end());
    Write({PackInput::FromBytes("mixed", mixed), PackInput::FromBytes("pattern", Pattern(9000)),
           PackInput::FromBytes("small", TextBytes(100, 22)), PackInput::FromBytes("empty", {}),
           PackInput::FromBytes("one chunk", TextBytes(B, 23)), PackInput::FromBytes("last", TextBytes(5000, 24))},
          PackMethod::Best, B, 1, "written.pac");

    // 200 chunks, the bzip2 one at 150 damaged, or the one at 100 beyond the file.
    ChunkEncoder encoder;
    Bytes bzip2;
    ASSERT_NE(encoder.EncodeBzip2(Bytes(B, 'z').data(), B, bzip2), 0u);
    Bytes broken = bzip2;
    for (size_t i = 20; i < broken.size(); ++i) broken[i] ^= 0x55;
    RawEntry damaged{"mixed", 200 * B, {}}, missing{"mixed", 200 * B, {}};
    for (uint32_t c = 0; c < 200; ++c) {
        // In damaged, every chunk whose index is a multiple of three holds plain bytes equal to
        // its index and the rest hold the good bzip2 chunk, except 150, which is the broken one.
        // In missing every chunk is plain, except that row 100's offset points far past the end of
        // the file.
        damaged.chunks.push_back(c == 150 ? RawChunk{broken} : c % 3 ? RawChunk{bzip2} : RawChunk{Bytes(B, uint8_t(c)), true});
        missing.chunks.push_back(c == 100 ? RawChunk{Bytes(B, 'x'), true, 0, 0x7FFFFF00} : RawChunk{Bytes(B, uint8_t(c)), true});
    }
    WriteRaw(BuildPackage(B, kMethodBzip2, {damaged}), "damaged.pac");
    WriteRaw(BuildPackage(B, kMethodBzip2, {missing}), "missing.pac");

    struct Step {
        int64_t seek;  // kSeekBegin position, -1: none, -2: 20000 from here, -3: 10 before the end
        uint64_t read;
    };
    // Script 0's 400 reads of 1000 bytes run past the end of every fixture, so the later reads
    // must keep returning 0. Script 2 ends by reading 100 chunks from chunk 2, which crosses
    // missing.pac's chunk 100.
    const std::vector<Step> scripts[] = {
        {{-1, 1000}},                                      // repeated until nothing comes
        {{-1, 3u << 20}},                                  // one read for everything
        {{-1, 5000}, {100, 9000}, {-3, 100}, {0, 7}, {-2, 1 << 20}, {64 * 70, 64 * 5}, {64 * 2, 64 * 100}},
    };
    // Collects each read's count, the position after it and the bytes received into one string, so
    // runs with different thread counts can be compared whole.
    auto trace = [&](const char* file, unsigned threads, size_t script) {
        PackageFile p;
        p.SetDecodeAhead(threads);
        std::string out;
        // A package that fails to open gives a fixed marker, so every thread count must fail
        // alike.
        if (!p.Open(Path(file))) return std::string("no package");
        auto s = p.FindEntry("mixed");
        Bytes buf;
        for (int round = 0; round < (script == 0 ? 400 : 1); ++round)
            for (const Step& step : scripts[script]) {
                if (step.seek >= 0) s->Seek(step.seek, kSeekBegin);
                if (step.seek == -2) s->Seek(20000, kSeekCurrent);
                if (step.seek == -3) s->Seek(-10, kSeekEnd);
                buf.assign(step.read, 0xEE);
                uint64_t n = s->Read(buf.data(), buf.size());
                out += std::to_string(n) + "@" + std::to_string(s->Tell()) + ":" + std::string(buf.begin(), buf.begin() + n) + "|";
            }
        // A second stream of the same package, read alongside, is not disturbed.
        auto other = p.FindEntry("mixed");
        Bytes a(700), b(700);
        // s is rewound, while other starts at 0, so both streams walk the same entry in step
        // through 40 reads of 700 bytes.
        s->Seek(0, kSeekBegin);
        for (int i = 0; i < 40; ++i) {
            uint64_t na = s->Read(a.data(), a.size()), nb = other->Read(b.data(), b.size());
            out += std::to_string(na) + "/" + std::to_string(nb) + ":" + std::string(a.begin(), a.begin() + na) +
                   std::string(b.begin(), b.begin() + nb);
        }
        s.reset();
        other.reset();
        // Every entry in package order (each one decoded before it is opened),
        // then backwards, then one opened twice.
        const size_t n = p.Entries().size();
        for (size_t k = 0; k < 2 * n + 2; ++k) {
            // Indexes 0 to n-1, then n-1 down to 0, then 0 twice. With n = 6 for written.pac, k =
            // 6 gives 5, k = 11 gives 0, and k = 12 and 13 give 0.
            size_t index = k < n ? k : k < 2 * n ? 2 * n - 1 - k : 0;
            auto e = p.OpenEntry(index);
            Bytes all = ReadAll(*e, 3000);
            out += "#" + std::to_string(index) + ":" + std::string(all.begin(), all.end());
        }
        return out;
    };
    for (const char* file : {"written.pac", "damaged.pac", "missing.pac"})
        for (size_t script = 0; script < std::size(scripts); ++script) {
            // The run without decode-ahead is the reference; 1, 2 and 4 threads must match it for
            // each fixture and script.
            const std::string alone = trace(file, 0, script);
            for (unsigned threads : {1u, 2u, 4u})
                EXPECT_TRUE(trace(file, threads, script) == alone)
                    << file << ", script " << script << ", " << threads << " threads";
        }
    // The fixtures do show what they are for.
    PackageFile p;
    ASSERT_TRUE(p.Open(Path("written.pac")));
    EXPECT_EQ(ReadAll(*p.FindEntry("mixed")), mixed);
    // The same PackageFile is reopened for each fixture. Damaged reads stop at the start of chunk
    // 150 (150 * 64 = 9600 bytes) and missing at chunk 100 (6400 bytes).
    for (auto [file, good] : {std::pair{"damaged.pac", 150 * B}, std::pair{"missing.pac", 100 * B}}) {
        ASSERT_TRUE(p.Open(Path(file)));
        EXPECT_EQ(ReadAll(*p.FindEntry("mixed"), 1000).size(), good) << file;
    }
}

// An entry whose chunk count is not ceil(size / B) is damaged on its own: the
// scan goes on past it, the entries after it are found and read whole, and
// the odd entry itself reads no further than its chunk rows and its size.
TEST_F(PackageTest, ChunkCountThatDoesNotMatchTheSizeHidesNothingAfterIt) {
    const uint32_t B = 64;
    // 3 * 64 + 5 = 197 bytes, cut below into plain rows of 64, 64, 64 and 5.
    Bytes later = Pattern(3 * B + 5);
    RawEntry laterEntry{"later", uint32_t(later.size()), {}};
    for (size_t at = 0; at < later.size(); at += B)
        laterEntry.chunks.push_back({Slice(later, at, std::min<size_t>(B, later.size() - at)), true});
    const RawEntry good{"good", 10, {{Bytes(10, 'g'), true}}};
    // Too few rows: 100 bytes need two chunks, one is listed (and it is short).
    const RawEntry tooFew{"few", 100, {{{'x'}, true}}};
    // Too many rows: 10 bytes need one chunk, three are listed.
    const RawEntry tooMany{"many", 10, {{Bytes(10, 'm'), true}, {Bytes(B, 'M'), true}, {Bytes(B, 'N'), true}}};
    // None at all for a size that needs one.
    const RawEntry none{"none", 5, {}};
    // Every chunk is plain, so both method bytes must give the same listing and reads, with an
    // empty ScanStop.
    for (uint8_t method : {kMethodNone, kMethodLzss}) {
        SCOPED_TRACE("method " + std::to_string(method));
        WriteRaw(BuildPackage(B, method, {good, tooFew, tooMany, none, laterEntry}));
        PackageFile p;
        ASSERT_TRUE(p.Open(Path()));
        std::vector<std::string> names;
        for (const PackageEntry& e : p.Entries()) names.push_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"good", "few", "many", "none", "later"}));
        EXPECT_TRUE(p.ScanStop().empty()) << p.ScanStop();
        for (const char* name : {"good", "few", "many", "none", "later"}) ASSERT_NE(p.FindEntry(name), nullptr) << name;
        EXPECT_EQ(ReadAll(*p.FindEntry("good")), Bytes(10, 'g'));
        EXPECT_EQ(ReadAll(*p.FindEntry("later")), later);
        EXPECT_EQ(ReadAll(*p.FindEntry("later"), 7), later);  // piece by piece, through the shared buffer
        // 10 + 100 + 10 + 5 + 197 = 322: TotalSize adds declared sizes, even where an entry reads
        // less.
        EXPECT_EQ(p.TotalSize(), 10u + 100 + 10 + 5 + later.size());

        // The odd entries read what their rows and sizes allow, and stay stopped.
        auto few = p.FindEntry("few");
        // few has one row holding one byte, so it reads 'x' and then nothing, even after a seek
        // into its unlisted second chunk.
        EXPECT_EQ(ReadAll(*few), Bytes{'x'});
        uint8_t b;
        EXPECT_EQ(few->Read(&b, 1), 0u);
        few->Seek(B, kSeekBegin);  // the missing second chunk
        EXPECT_EQ(few->Read(&b, 1), 0u);
        // many reads only its declared 10 bytes, whether in one read or three at a time, and never
        // its extra rows.
        EXPECT_EQ(ReadAll(*p.FindEntry("many")), Bytes(10, 'm'));
        EXPECT_EQ(ReadAll(*p.FindEntry("many"), 3), Bytes(10, 'm'));
        EXPECT_EQ(ReadAll(*p.FindEntry("none")), Bytes());
        // Through the mount table as well.
        ASSERT_NE(Mount(Path().c_str(), "Virtual", false), nullptr);
        // "LATER" finds "later" through the mount table as well, and reads it whole.
        auto s = OpenForReading("LATER");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ReadAll(*s), later);
        s.reset();
        UnmountAll();
    }
}
