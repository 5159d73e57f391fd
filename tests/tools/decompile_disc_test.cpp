// disctool project decompile DISC: the source it writes builds the same disc
// again, file for file and byte for byte, and holds each medium once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "project_fixture.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

using testutil::Result;
using testutil::RunTool;

std::map<std::string, std::string> FilesOf(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = testutil::ReadFile(e.path().string());
    return files;
}

size_t CountFiles(const std::string& root) {
    size_t n = 0;
    if (fs::is_directory(root))
        for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
    return n;
}

// The build command decompile prints for the same disc, with the output folder filled in.
std::string RebuildCommand(const std::string& output, const std::string& disc) {
    const std::string marker = "to build the same disc: disctool ";
    size_t at = output.find(marker);
    if (at == std::string::npos) return "";
    std::string command = output.substr(at + marker.size(), output.find('\n', at) - at - marker.size());
    command.replace(command.find(" -o DISC"), 8, " -o " + disc);
    return command;
}

// Decompiles disc into a source, builds that with the printed command and
// expects the same files with the same bytes.
void ExpectSameDiscAgain(const testutil::TempFolder& dir, const std::string& disc, const std::string& tag) {
    const std::string source = dir.File(tag + "-source"), again = dir.File(tag + "-again");
    Result d = RunTool("project decompile " + disc + " -o " + source);
    ASSERT_EQ(d.status, 0) << d.output;
    const std::string command = RebuildCommand(d.output, again);
    ASSERT_FALSE(command.empty()) << d.output;
    Result b = RunTool(command);
    ASSERT_EQ(b.status, 0) << command << "\n" << b.output;
    const std::map<std::string, std::string> before = FilesOf(disc), after = FilesOf(again);
    ASSERT_EQ(before.size(), after.size()) << command;
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.count(name));
        EXPECT_TRUE(after.at(name) == bytes) << "differs after the round trip";
    }
}

}  // namespace

TEST(DecompileDisc, TheSourceBuildsTheSameDiscAgain) {
    // The good project with disc files, package files a copy reads and a label of its own.
    testutil::TempFolder dir("decompiledisc");
    const std::string project = testutil::CopyGoodProject(dir);
    fs::create_directories(project + "/discfiles/Docs");
    fs::create_directories(project + "/extra/Maps");
    testutil::WriteFile(project + "/discfiles/Docs/Manual.txt", "the manual\n");
    testutil::WriteFile(project + "/discfiles/dsetup.dll", "not really a library");
    testutil::WriteFile(project + "/extra/Maps/one.map", "a map\n");
    std::string text = testutil::ReadFile(project + "/project.yaml");
    text += "Disc:\n  Folder: discfiles\n  PackageFolder: extra\n  Label: Fixture Disc\n";
    testutil::WriteFile(project + "/project.yaml", text);

    static const char* const kPackOptions[] = {"", "--method none", "--method lzss --block-size 4096"};
    for (size_t i = 0; i < std::size(kPackOptions); ++i) {
        SCOPED_TRACE(kPackOptions[i]);
        const std::string disc = dir.File("disc" + std::to_string(i));
        Result r = RunTool("project build " + project + " -o " + disc + " --no-runtime " + kPackOptions[i]);
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectSameDiscAgain(dir, disc, "disc" + std::to_string(i));
    }
    // The click is the intro sound and the sound of an entry: written once.
    EXPECT_EQ(CountFiles(dir.File("disc0-source/sounds")), 1u);
    // The French menu shows the English background and first button: one file each.
    EXPECT_EQ(CountFiles(dir.File("disc0-source/pictures")), 6u);
}

TEST(DecompileDisc, TheScaffoldRoundTrips) {
    testutil::TempFolder dir("decompilenew");
    ASSERT_EQ(RunTool("project new " + dir.File("p") + " --languages English,Dansk").status, 0);
    Result r = RunTool("project build " + dir.File("p") + " -o " + dir.File("disc") + " --no-runtime");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectSameDiscAgain(dir, dir.File("disc"), "new");
    // Three buttons in four states and a background, shared by both languages; one click.
    EXPECT_EQ(CountFiles(dir.File("new-source/pictures")), 13u);
    EXPECT_EQ(CountFiles(dir.File("new-source/sounds")), 1u);
}

TEST(DecompileDisc, AFolderThatIsNoDiscIsNamed) {
    testutil::TempFolder dir("decompilenodisc");
    Result r = RunTool("project decompile " + dir.Str() + " -o " + dir.File("out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "disctool: " + dir.Str() + ": is a folder without Setup.exe (or project.vgf): not a disc folder\n");
}
