// Every disctool command, given what it cannot use (a folder where a file
// belongs, an empty or damaged file, a huge source), ends with one line that
// names the file and what is wrong, and a failure exit code: never with an
// uncaught exception or a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>

#include "project_fixture.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

using testutil::Result;
using testutil::RunTool;

// Counts '\n' characters, so a single message must end with a newline; output without one counts
// as zero lines.
size_t LineCount(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

}  // namespace

TEST(Robustness, CommandsRefuseWhatIsNoFileOfTheirKind) {
    testutil::TempFolder dir("robust");
    const std::string folder = dir.File("folder"), empty = dir.File("empty"), junk = dir.File("junk");
    fs::create_directories(folder);
    testutil::WriteFile(empty, "");
    std::string bytes;
    // A fixed byte pattern, the same on every run, which is neither text nor any of the formats
    // the commands read.
    for (int i = 0; i < 3000; ++i) bytes += char((i * 7919 + 13) % 251);
    testutil::WriteFile(junk, bytes);
    // %s is the input; out is a fresh output name.
    static const char* const kCommands[] = {
        "tree dump %s",           "tree to-json %s",         "tree from-json %s out",   "pack list %s",
        "pack verify %s",         "pack extract %s -o out",  "ini dump %s",             "ini compile %s out",
        "project check %s",       "project build %s -o out --no-runtime",               "project preview %s -o out",
        "project decompile %s -o out",                       "pe resources %s",         "pe extract %s EXE 153 -o out",
    };
    // Each command is run against a folder, an empty file and the junk bytes.
    const std::string inputs[] = {folder, empty, junk};
    for (const char* command : kCommands) {
        for (const std::string& input : inputs) {
            std::string args = command;
            args.replace(args.find("%s"), 2, input);
            // Only the first " out" is replaced; the +1 keeps the space and swaps in the 3 letters
            // of "out".
            if (size_t out = args.find(" out"); out != std::string::npos) args.replace(out + 1, 3, dir.File("out"));
            SCOPED_TRACE(args);
            // Output from the previous run is removed first, so no command finds an earlier result
            // already in place.
            fs::remove_all(dir.File("out"));
            Result r = RunTool(args);
            // The runner reports -1 for a run ended by a signal, so a crash stops the test.
            ASSERT_NE(r.status, -1) << "ended by a signal: " << r.output;
            // A text configuration file is read leniently: any bytes are one.
            if (r.status == 0 && std::string(command).rfind("ini ", 0) == 0 && input != folder) continue;
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_EQ(LineCount(r.output), 1u) << r.output;
            EXPECT_NE(r.output.find(input), std::string::npos) << r.output;
            // A raw stream library error text would mean a low-level failure escaped instead of a
            // readable message.
            EXPECT_EQ(r.output.find("basic_filebuf"), std::string::npos) << r.output;
        }
    }
}

TEST(Robustness, ProjectInputsThatCannotBeUsed) {
    testutil::TempFolder dir("robustproject");
    const std::string project = testutil::CopyGoodProject(dir);
    const std::string source = testutil::ReadFile(testutil::kGoodProject / "project.yaml");
    const std::string png = testutil::ReadFile(testutil::kGoodProject / "pictures" / "button-1.png");
    const std::string wav = testutil::ReadFile(testutil::kGoodProject / "click.wav");
    fs::create_directories(project + "/sounds");
    testutil::WriteFile(project + "/pictures/cut.png", png.substr(0, png.size() / 2));
    // Cutting 2 bytes off the end leaves the data chunk's stated length longer than what remains.
    testutil::WriteFile(project + "/cut.wav", wav.substr(0, wav.size() - 2));
    std::string noFormat = wav;
    // Bytes 12 to 15 are the ID of the first chunk after the 12-byte RIFF/WAVE header; overwriting
    // it leaves the samples without a format chunk before them.
    noFormat.replace(12, 4, "junk");
    testutil::WriteFile(project + "/noformat.wav", noFormat);

    static const struct {
        const char* from;
        const char* to;
        const char* message;  // after the project folder
    } kCases[] = {
        {"IntroSound: click.wav", "IntroSound: sounds", "/project.yaml:7:13: sounds: is a folder, not a file"},
        {"IntroSound: click.wav", "IntroSound: cut.wav",
         "/project.yaml:7:13: cut.wav: a damaged WAVE file: its 'data' chunk runs past the end of the file"},
        {"IntroSound: click.wav", "IntroSound: noformat.wav",
         "/project.yaml:7:13: noformat.wav: a damaged WAVE file: its samples come before their format"},
        {"Image1: pictures/button-1.png, Image2", "Image1: pictures/cut.png, Image2",
         "/project.yaml:35:57: pictures/cut.png: not a readable PNG picture: "},
        {"Image1: pictures/button-1.png, Image2", "Image1: pictures, Image2",
         "/project.yaml:35:57: pictures: is a folder, not a file"},
        {"License: {File: license.txt}", "License: {File: payload}", "/project.yaml:8:17: payload: is a folder, not a file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.to);
        std::string text = source;
        testutil::Replace(text, c.from, c.to);
        testutil::WriteFile(project + "/project.yaml", text);
        for (const char* command : {"project check ", "project preview "}) {
            // Index 8 is the first letter after "project ", so only preview gets an output folder.
            Result r = RunTool(command + project + (command[8] == 'p' ? " -o " + dir.File("preview") : ""));
            EXPECT_EQ(r.status, 1) << r.output;
            testutil::Messages m = testutil::MessagesAbout(r.output);
            // Exactly one error, so a broken input gives no follow-on errors.
            ASSERT_EQ(m.errors.size(), 1u) << r.output;
            EXPECT_NE(m.errors[0].find(project + c.message), std::string::npos) << r.output;
        }
    }
}

TEST(Robustness, SourcesThatAreNoProject) {
    testutil::TempFolder dir("robustsource");
    const std::string project = dir.File("p");
    fs::create_directories(project);
    const std::string yaml = project + "/project.yaml";
    static const struct {
        const char* name;
        size_t repeat;     // the text is repeated this often
        // The text is written `repeat` times; a repeat of 0 makes project.yaml a folder instead.
        const char* text;  // "" with repeat 0: project.yaml is a folder
        const char* message;
    } kCases[] = {
        {"a folder", 0, "", "/p/project.yaml: is a folder, not a project source\n"},
        {"empty", 1, "", "/p/project.yaml:1:1: a project source is a mapping of settings (ApplicationName: ..., "
                         "Width: ..., ...)\n"},
        {"100 MB", 100 << 16, "# padding line.\n",  // 16 bytes
         "/p/project.yaml: 100.0 MB is more than a project source may hold (16 MB); put long texts in files "
         "({File: name.txt})\n"},
        {"nested", 100000, "[", "the source nests lists and mappings too deeply to be a project\n"},
        {"a list", 1, "- a\n- b\n", "/p/project.yaml:1:1: a project source is a mapping of settings "
                                     "(ApplicationName: ..., Width: ..., ...)\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file or folder, since either kind may be left behind.
        fs::remove_all(yaml);
        if (c.repeat == 0) {
            fs::create_directories(yaml);
        } else {
            std::ofstream out(yaml, std::ios::binary);
            const std::string line = c.text;
            for (size_t i = 0; i < c.repeat; ++i) out << line;
        }
        for (const char* command : {"project check ", "project build "}) {
            // Index 8 is 'b' only for "project build ", which alone gets an output folder.
            Result r = RunTool(command + project + (command[8] == 'b' ? " --no-runtime -o " + dir.File("disc") : ""));
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_EQ(LineCount(r.output), 1u) << r.output.substr(0, 400);
            // The output must end with the message; any path before it is not compared, which lets
            // the "nested" message leave out the file name.
            EXPECT_TRUE(r.output.size() >= std::strlen(c.message) &&
                        r.output.compare(r.output.size() - std::strlen(c.message), std::string::npos, c.message) == 0)
                << r.output.substr(0, 400);
        }
    }
}
