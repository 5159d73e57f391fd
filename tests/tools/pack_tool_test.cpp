/*
 * Exercises the pack subcommands of the built disctool binary through the shell, checking exit
 * codes, captured output and the files left on disk. Disctool redirects stdout and stderr into
 * files inside the test folder and reads them back, so each test sees what a user would see when
 * stderr is not a terminal. MakeTree builds a small source tree and Files lists a tree's relative
 * paths in sorted order, so an extracted tree can be compared with its source. The tests cover a
 * create-list-verify-extract round trip for each method, names that climb out of the target
 * folder, damaged chunks, results that do not depend on the thread count, and creation failures.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../core/test_util.h"
#include "core/package.h"
#include "core/package_writer.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one disctool run: the exit code, then stdout and stderr as written to their capture
// files.
struct Result {
    int code;
    std::string out, err;
};

// Both capture files are overwritten on every call and read back at once, so one folder serves
// many runs. WEXITSTATUS is only meaningful after a normal exit, so a run ended by a signal
// reports -1.
Result Disctool(const testutil::TempFolder& dir, const std::string& args) {
    std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    int status = std::system((std::string(DISCTOOL_PATH) + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testutil::ReadFile(out), testutil::ReadFile(err)};
}

// Single quotes keep paths with spaces as one shell word.
std::string Q(const std::string& path) { return "'" + path + "'"; }

// The tests use this to demand exactly one error line, or at least one.
size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// Four files in all, matching the "4 entries" the list test expects, including an empty one. The
// readme is 3000 CRLF lines cycling through 97 numbers, so it is large and repetitive; the threads
// test reads its chunk 20 at a block size of 1000.
void MakeTree(const fs::path& root) {
    fs::create_directories(root / "Docs" / "Deep");
    testutil::WriteFile((root / "Setup.ini").string(), "[Setup]\r\nTitle=Demo\r\n");
    testutil::WriteFile((root / "empty.txt").string(), "");
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the readme\r\n";
    testutil::WriteFile((root / "Docs" / "Readme.txt").string(), text);
    // A fixed seed gives the same 70000 bytes of noise on every run, a payload that random-looking
    // data makes hard to compress.
    std::mt19937 rng(5);
    std::string noise(70000, '\0');
    for (char& c : noise) c = char(rng());
    testutil::WriteFile((root / "Docs" / "Deep" / "movie.bin").string(), noise);
}

// Sorted, '/'-separated relative paths, so two equal vectors mean two trees hold the same file
// names.
std::vector<std::string> Files(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Each method packs src with a block size of 4000, then list, verify and extract must succeed and
// reproduce every file byte for byte.
TEST(PackTool, CreateListExtractVerifyRoundTrip) {
    testutil::TempFolder dir("packtool");
    MakeTree(dir.Path() / "src");
    for (const char* method : {"none", "lzss", "bzip2", "best"}) {
        SCOPED_TRACE(method);
        std::string pac = dir.File(std::string(method) + ".pac"), out = dir.File(std::string("x-") + method);
        Result r = Disctool(dir, "pack create " + Q(pac) + " " + Q(dir.File("src")) + " --method " + method +
                                     " --block-size 4000");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;  // no progress line when stderr is no terminal

        r = Disctool(dir, "pack list " + Q(pac));
        ASSERT_EQ(r.code, 0) << r.err;
        // The list shows stored names with backslash separators, even though the tree was built
        // with '/'.
        EXPECT_NE(r.out.find("Docs\\Deep\\movie.bin"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("4 entries"), std::string::npos) << r.out;

        EXPECT_EQ(Disctool(dir, "pack verify " + Q(pac)).code, 0);
        r = Disctool(dir, "pack extract " + Q(pac) + " -C " + Q(out));
        ASSERT_EQ(r.code, 0) << r.err;
        // Names are compared first; the loop below then compares each file's contents.
        EXPECT_EQ(Files(out), Files(dir.File("src")));
        for (const std::string& f : Files(dir.File("src")))
            EXPECT_EQ(testutil::ReadFile(out + "/" + f), testutil::ReadFile(dir.File("src/" + f))) << f;
    }
}

// Each name would place a file outside the extraction folder: parent steps, rooted paths,
// drive-letter forms and mixed separators. The package is written with core::WritePackage from
// bytes, so the entry carries exactly the given name.
TEST(PackTool, ExtractRefusesNamesThatEscapeTheFolder) {
    const char* names[] = {"..\\evil.txt", "\\evil.txt", "/evil.txt", "C:\\evil.txt", "C:evil.txt",
                           "a\\..\\..\\evil.txt", "Docs/../../evil.txt"};
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + names[i]);
        // A fresh folder per case, so a file escaped in one case cannot affect the checks of the
        // next.
        testutil::TempFolder dir("packescape");
        std::string pac = dir.File("bad.pac"), error;
        ASSERT_TRUE(core::WritePackage(pac,
                                       {core::PackInput::FromBytes("fine.txt", {'o', 'k'}),
                                        core::PackInput::FromBytes(names[i], {'x'})},
                                       {}, &error))
            << error;
        // Extracting into out/inner means a name that climbs one level lands in out, where
        // Files(out) would see it.
        fs::create_directories(dir.Path() / "out" / "inner");
        Result r = Disctool(dir, "pack extract " + Q(pac) + " -C " + Q(dir.File("out/inner")));
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
        EXPECT_TRUE(Files(dir.File("out")).empty());  // not even the harmless entry
        EXPECT_FALSE(fs::exists(dir.File("evil.txt")));
    }
}

// The readme alone is packed with bzip2, then bytes inside its first chunk are flipped in the
// file.
TEST(PackTool, VerifyAndExtractReportADamagedChunk) {
    testutil::TempFolder dir("packdamage");
    MakeTree(dir.Path() / "src");
    std::string pac = dir.File("p.pac");
    ASSERT_EQ(Disctool(dir, "pack create " + Q(pac) + " " + Q(dir.File("src/Docs/Readme.txt")) + " --method bzip2").code,
              0);
    // The chunk offset is read through the library reader; the scope closes the package before the
    // file is rewritten.
    uint32_t offset;
    {
        core::PackageFile p;
        ASSERT_TRUE(p.Open(pac));
        offset = p.Entries()[0].chunks[0].offset;
    }
    std::string bytes = testutil::ReadFile(pac);
    for (size_t k = offset + 30; k < offset + 60; ++k) bytes[k] ^= 0x5A;  // inside the bzip2 stream
    testutil::WriteFile(pac, bytes);

    Result r = Disctool(dir, "pack verify " + Q(pac));
    EXPECT_EQ(r.code, 1);
    // Verify must name both the entry and the chunk index.
    EXPECT_NE(r.err.find("entry 'Readme.txt': chunk 0"), std::string::npos) << r.err;
    r = Disctool(dir, "pack extract " + Q(pac) + " -C " + Q(dir.File("out")));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_FALSE(fs::exists(dir.File("out/Readme.txt")));  // no half-written entry
}

// Decoding ahead on other threads changes nothing the reader commands say or
// write, also about a chunk damaged in the middle of an entry.
TEST(PackTool, VerifyAndExtractAreTheSameOnAnyNumberOfThreads) {
    // Packs the whole tree with the best method and a block size of 1000, then damages chunk 20 of
    // the readme in a copy, so the fault sits in the middle of a many-chunk entry.
    testutil::TempFolder dir("packthreads");
    MakeTree(dir.Path() / "src");
    std::string pac = dir.File("p.pac");
    ASSERT_EQ(Disctool(dir, "pack create " + Q(pac) + " " + Q(dir.File("src")) + " --method best --block-size 1000").code,
              0);
    uint32_t offset = 0;
    {
        core::PackageFile p;
        ASSERT_TRUE(p.Open(pac));
        // Stored names use backslashes, so the entry is looked up as "Docs\\Readme.txt".
        for (const core::PackageEntry& e : p.Entries())
            if (e.name == "Docs\\Readme.txt") offset = e.chunks[20].offset;
    }
    // An offset still 0 means the entry was not found.
    ASSERT_NE(offset, 0u);
    std::string damaged = testutil::ReadFile(pac);
    for (size_t k = offset + 6; k < offset + 30; ++k) damaged[k] ^= 0x5A;
    testutil::WriteFile(dir.File("damaged.pac"), damaged);

    // For each package the runs with 0, 1 and 3 threads are compared with the first run. The
    // verify record is the exit code plus stdout and stderr; the extract record is the exit code
    // plus stderr plus every extracted name and its contents.
    for (const char* file : {"p.pac", "damaged.pac"}) {
        std::string first[2];
        for (const char* threads : {"0", "1", "3"}) {
            SCOPED_TRACE(std::string(file) + ", --threads " + threads);
            std::string out = dir.File(std::string("x-") + file + threads);
            Result verify = Disctool(dir, "pack verify " + Q(dir.File(file)) + " --threads " + threads);
            Result extract = Disctool(dir, "pack extract " + Q(dir.File(file)) + " --threads=" + threads + " -C " + Q(out));
            std::string seen[2] = {std::to_string(verify.code) + verify.out + verify.err,
                                   std::to_string(extract.code) + extract.err};
            for (const std::string& f : Files(out)) seen[1] += f + ":" + testutil::ReadFile(out + "/" + f);
            for (int k = 0; k < 2; ++k) {
                // Each record begins with the exit code's digits and so is never empty; the first
                // run therefore always fills first[k].
                if (first[k].empty()) first[k] = seen[k];
                EXPECT_TRUE(seen[k] == first[k]) << (k ? "extract" : "verify") << ":\n" << seen[k].substr(0, 300);
            }
        }
        // The first character of the verify record is the exit code digit: 0 for the intact
        // package, 1 for the damaged one.
        EXPECT_EQ(first[0][0], std::string(file) == "p.pac" ? '0' : '1') << first[0];
    }
    // A thread count of 5 is refused with exit code 2, the code the create cases below expect for
    // bad options.
    EXPECT_EQ(Disctool(dir, "pack verify " + Q(pac) + " --threads 5").code, 2);
}

TEST(PackTool, CreateFailuresLeaveNoPackage) {
    testutil::TempFolder dir("packfail");
    fs::create_directories(dir.Path() / "twins");
    testutil::WriteFile(dir.File("twins/Read.me"), "1");
    testutil::WriteFile(dir.File("twins/READ.ME"), "2");
    std::string pac = dir.File("p.pac");
    struct Case {
        std::string args;
        int code;
    } cases[] = {
        {Q(pac) + " " + Q(dir.File("twins")), 1},  // names equal without case
        {Q(pac) + " " + Q(dir.File("missing")), 1},
        {Q(pac) + " " + Q(dir.File("twins")) + " --method zip", 2},
        {Q(pac) + " " + Q(dir.File("twins")) + " --block-size 0", 2},
        {Q(pac) + " " + Q(dir.File("twins")) + " --block-size 8388609", 2},  // chunks a reader would hold too much of
        {Q(pac), 2},
    };
    // Exit code 1 marks a failure of the input, 2 a bad command line (unknown method, block size
    // 0, one byte over 8 MiB, or no source given).
    for (size_t i = 0; i < std::size(cases); ++i) {
        Result r = Disctool(dir, "pack create " + cases[i].args);
        EXPECT_EQ(r.code, cases[i].code) << "case " << i << ": " << r.err;
        EXPECT_GE(Lines(r.err), 1u) << "case " << i;
        EXPECT_FALSE(fs::exists(pac)) << "case " << i;
    }
    // Help at each level exits 0 and prints usage on stdout; rfind with position 0 is a
    // starts-with test.
    for (const char* level : {"pack --help", "pack create --help", "pack list --help", "pack extract --help",
                              "pack verify --help"}) {
        Result r = Disctool(dir, level);
        EXPECT_EQ(r.code, 0) << level;
        EXPECT_EQ(r.out.rfind("usage: disctool pack", 0), 0u) << level;
    }
}
