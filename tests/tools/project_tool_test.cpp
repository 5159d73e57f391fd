// disctool project: validation messages, the tree a source becomes, and the
// build -> decompile -> build round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "../core/test_util.h"
#include "project_fixture.h"
#include "run_tool.h"
#include "core/data_group.h"

namespace fs = std::filesystem;

namespace {

using testutil::Result;
using testutil::RunTool;
using testutil::Replace;
using testutil::Shell;

const fs::path& kGood = testutil::kGoodProject;
const auto CopyGood = testutil::CopyGoodProject;

// Uses EXPECT rather than ASSERT, so a file that fails to load is reported with its path and the
// test goes on with the tree as it stands; the tree is returned by value.
core::DataGroup LoadTree(const std::string& path) {
    core::DataGroup tree;
    EXPECT_TRUE(tree.Load(path.c_str())) << path;
    return tree;
}

}  // namespace

TEST(ProjectTool, EveryValidationErrorNamesItsPlace) {
    // Each case changes one thing in the good project; the build must name the
    // line and column and say what is wrong.
    struct Case {
        // Exact text in the good project.yaml that is swapped for `to`; `expected` is a substring
        // the check output must contain, and an empty `expected` means the edited project must
        // still pass.
        const char* from;
        const char* to;
        const char* expected;
        size_t errors = 1;  // the edit makes this many mistakes
    } cases[] = {
        {"Width: 16\n", "", "project.yaml:2:1: missing required key 'Width'"},
        {"Actions: [install]", "Actions: [instal]", "project.yaml:12:15: unknown action 'instal' (one of: launch,"},
        {"Dependencies: [not-installed]", "Dependencies: [uninstalled]", "project.yaml:13:20: unknown dependency 'uninstalled'"},
        {"{Controller: Install, XPos: 0, YPos: 0, Image1: pictures/button-1.png}",
         "{Controller: Setup, XPos: 0, YPos: 0, Image1: pictures/button-1.png}",
         "project.yaml:41:22: object 1: no controller is named 'Setup'"},
        {"      - {Controller: Info, XPos: 8, YPos: 8, Image1: pictures/button-2.png}",
         "    Objects2: x", "project.yaml:41:7: language 'Français' has 1 objects, 'English' has 2",
         2},  // and an unknown key
        {"    Objects:\n      - {Controller: Install, XPos: 0, YPos: 0, Image1: pictures/button-1.png}\n"
         "      - {Controller: Info, XPos: 8, YPos: 8, Image1: pictures/button-2.png}",
         "    Objects:\n      1: {Controller: Install, XPos: 0, YPos: 0}\n      3: {Controller: Info, XPos: 8, YPos: 8}",
         "project.yaml:41:7: Objects must be numbered 1 to 2 without gaps: 2 is missing"},
        {"    Background: pictures/background.png\n    Objects:\n      - {Controller: Install, XPos: 0, YPos: 0, "
         "Image1: pictures/button-1.png}\n      - {Controller: Info, XPos: 8, YPos: 8, Image1: pictures/button-2.png}",
         "    Background: pictures/background.png", "project.yaml:38:5: language 'Français' has no Objects"},
        {"Image2: pictures/button-2.png", "Image2: pictures/wrong-size.png",
         "project.yaml:35:88: pictures/wrong-size.png is 7x4, object 1 is 8x4"},
        {"Background: pictures/background.png", "Background: pictures/button-1.png",
         "project.yaml:33:17: pictures/button-1.png is 8x4, the background must be 16x12 (Width x Height)"},
        {"IntroSound: click.wav", "IntroSound: missing.wav", "project.yaml:7:13: missing.wav: no such file"},
        {"IntroSound: click.wav", "IntroSound: notwave.wav", "project.yaml:7:13: notwave.wav: not a WAVE file"},
        {"{String: \"[TargetFolder]\\\\Setup.exe -uninst\"}", "{String: \"a|b\"}",
         "project.yaml:50:35: 'String': \"|\" is not allowed in installer texts"},
        {"\"[TITLE]\": {Target", "\"A|B\": {Target", "project.yaml:53:7: 'A|B': \"|\" is not allowed in installer names"},
        {"DefaultLanguage: English", "DefaultLanguage: Klingon",
         "project.yaml:4:18: DefaultLanguage 'Klingon' is not one of the Languages"},
        {"        Language: Français", "        Language: Deutsch",
         "project.yaml:29:19: 'Deutsch' is not one of the Languages"},
        {"Root: HKEY_CURRENT_USER", "Root: HKCX", "project.yaml:22:15: 'Root' must be HKEY_CLASSES_ROOT"},
        {"ApplicationID: FixtureApp", "ApplicationId: FixtureApp",
         "project.yaml:3:1: unknown key 'ApplicationId' in the project (keys are case-sensitive: did you mean "
         "'ApplicationID'?)"},
        {"Width: 16", "Width: wide", "project.yaml:5:8: 'Width' must be a whole number"},
        {"Software\\[ApplicationID]:", "Software\\[ApplicationID]:\n        X: {DWord: 1}\n      System:",
         "project.yaml:47:5: HKEY_LOCAL_MACHINE holds 2 top keys"},
        {"ID: \"{0A1B2C3D-0000-4000-8000-000000000001}\"", "ID: \"0A1B2C3D\"", "project.yaml:15:9: 'ID' must be a braced GUID"},
        {"Texts: {TITLE: Fixture,", "Texts: {TITLE: Fixture, ONLY_HERE: x,", ""},
    };
    testutil::TempFolder dir("projectbad");
    // The project is copied once; each case then rewrites only project.yaml, starting from the
    // good source and not from the copy, so edits never pile up from case to case.
    const std::string project = CopyGood(dir);
    const std::string source = testutil::ReadFile(kGood / "project.yaml");
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A fresh copy of the good text for each case, so each run differs from the good project
        // by exactly one edit.
        std::string text = source;
        Replace(text, cases[i].from, cases[i].to);
        testutil::WriteFile(project + "/project.yaml", text);
        Result r = RunTool("project check " + project);
        if (!*cases[i].expected) {
            EXPECT_EQ(r.status, 0) << "case " << i << ": " << r.output;
            continue;
        }
        EXPECT_EQ(r.status, 1) << "case " << i << ": " << r.output;
        // A substring match, so a message may carry more text than the case lists, as the
        // truncated "(one of: launch," shows.
        EXPECT_NE(r.output.find(cases[i].expected), std::string::npos) << "case " << i << ": " << r.output;
        // One mistake, one message: no follow-on errors.
        EXPECT_EQ(testutil::MessagesAbout(r.output).errors.size(), cases[i].errors) << "case " << i << ": " << r.output;
    }
}

// Same edit as the last case above, which only had to pass; here the warning itself is checked,
// with its place and both language names, while the exit status stays 0.
TEST(ProjectTool, TextsThatSomeLanguagesLackAreWarnings) {
    testutil::TempFolder dir("projectwarn");
    const std::string project = CopyGood(dir);
    std::string text = testutil::ReadFile(kGood / "project.yaml");
    Replace(text, "Texts: {TITLE: Fixture,", "Texts: {TITLE: Fixture, ONLY_HERE: x,");
    testutil::WriteFile(project + "/project.yaml", text);
    Result r = RunTool("project check " + project);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("project.yaml:38:12: warning: language 'Français' lacks the text ONLY_HERE that 'English' has"),
              std::string::npos)
        << r.output;
}

TEST(ProjectTool, BuildWritesTheTreeThePackageAndAutorun) {
    testutil::TempFolder dir("projectbuild");
    const std::string disc = dir.File("disc");
    // `--no-runtime` leaves out Setup.exe, and the tool must say so rather than fail; `--method
    // none` is also used by the identical second build below.
    Result r = RunTool("project build " + kGood.string() + " -o " + disc + " --no-runtime --method none");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Setup.exe was NOT produced"), std::string::npos) << r.output;
    core::DataGroup tree = LoadTree(disc + "/project.vgf");

    // Type codes the runtime expects.
    struct Expect {
        const char* path;
        uint32_t type;
    } types[] = {{"ApplicationName", core::kVtText}, {"Width", core::kVtInt32},      {"UseInstaller", core::kVtBool},
                 {"IntroSound", core::kVtBinary},    {"RuntimeBorder", core::kVtBool}, {"License", core::kVtText}};
    // Each listed value must carry the given type code, not merely be present.
    for (const Expect& e : types) EXPECT_EQ(tree.GetValue(e.path).Type(), e.type) << e.path;
    // The expected licence text has CRLF line ends, one after each line, the last one included.
    EXPECT_EQ(tree.GetValue("License").Text(), std::string("Licence line one\r\nline two\r\n"));

    const core::DataGroup* info = tree.FindGroup("Controllers")->FindValue("2")->Group();
    ASSERT_TRUE(info);
    // Second entry of controller 2's Actions; its numeric fields are pinned as literals.
    const core::DataGroup* write = (*info->FindValue("Actions")->GetList())[1].Group();
    EXPECT_EQ(write->GetValue("Type").Int(), 3);
    EXPECT_EQ(write->GetValue("Root").Int(), 1);
    EXPECT_EQ(write->GetValue("RegType").Int(), 0);
    EXPECT_EQ((*info->FindValue("Actions")->GetList())[0].Group()->GetValue("BackColor").Int(), 0x00C8D0D4);
    // The ç is stored as one code page 1252 byte, not as UTF-8; the literal is split after \xe7
    // because a hex escape would otherwise also take the following 'a' as a hex digit.
    EXPECT_EQ((*info->FindValue("Dependencies")->GetList())[0].Group()->GetValue("Language").Text(),
              std::string("Fran\xe7" "ais"));  // code page 1252

    // The controller ID made from the name is stable and the objects use it.
    const core::DataGroup* install = tree.FindGroup("Controllers")->FindValue("1")->Group();
    // A fixed literal: if the way the ID is derived from the name changes, this fails and so do
    // the byte comparisons of rebuilt trees.
    EXPECT_EQ(install->GetValue("ID").Text(), std::string("{EE2C08F9-EF07-57BA-B6C3-18DE744A740C}"));
    const core::DataGroup* english = tree.FindGroup("Objects")->FindValue("English")->Group();
    const core::DataGroup* object = english->FindValue("1")->Group();
    // Objects refer to their controller by this ID text, not by the controller's number.
    EXPECT_EQ(std::string(object->GetValue("Controller").Text()), install->GetValue("ID").Text());

    // Pictures: BGRx rows top to bottom; a transparent pixel shows the background below it.
    const core::BinaryBuffer* background = english->FindValue("Background")->Binary();
    // 16 x 12 pixels at 4 bytes each gives 768 bytes, so there is no row padding and no header.
    ASSERT_EQ(background->Size(), 16u * 12 * 4);
    const uint8_t pixel_3_2[4] = {128, 40, 48, 0};  // blue 128, green y*20, red x*16
    // Pixel (x 3, y 2) starts at byte (2*16+3)*4 = 140; by the pattern it holds blue 128, green
    // 2*20 = 40, red 3*16 = 48, and a fourth byte of 0.
    EXPECT_EQ(0, std::memcmp(background->Data() + (2 * 16 + 3) * 4, pixel_3_2, 4));
    const core::BinaryBuffer* image = object->FindValue("Image1")->Binary();
    // 8 x 4 pixels at 4 bytes each gives 128 bytes.
    ASSERT_EQ(image->Size(), 8u * 4 * 4);
    const uint8_t opaque[4] = {0, 0, 200, 0}, seeThrough[4] = {128, 20, 0, 0};  // (1,1) and (0,1)
    // Pixel (1,1) is at byte (1*8+1)*4 = 36 and keeps its own opaque colour.
    EXPECT_EQ(0, std::memcmp(image->Data() + (1 * 8 + 1) * 4, opaque, 4));
    // Pixel (0,1), at byte 32, is transparent; the object sits at XPos 0, YPos 0, so it takes the
    // background's (0,1) colour: blue 128, green 1*20 = 20, red 0*16 = 0.
    EXPECT_EQ(0, std::memcmp(image->Data() + (1 * 8 + 0) * 4, seeThrough, 4));

    // The install copy lines ask the package for exactly the names it holds.
    const core::DataGroup* target = tree.FindValue("InstallerFilesFolders")->Group()->FindGroup("Install Target/[TargetFolder]");
    ASSERT_TRUE(target);
    // The file entry and its folder entry carry different `item` values.
    EXPECT_EQ(target->FindGroup("Data/level1.dat")->GetValue("item").Int(), 2);
    EXPECT_EQ(target->FindGroup("Data")->GetValue("item").Int(), 1);
    Result list = RunTool("pack list " + disc + "/Setup.pac");
    EXPECT_NE(list.output.find("Data\\level1.dat"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("ReadMe.txt"), std::string::npos) << list.output;
    // Files meant for the disc itself stay out of the package.
    EXPECT_EQ(list.output.find("Setup.exe"), std::string::npos) << "disc files are not packed: " << list.output;
    const core::DataGroup* registry = tree.FindValue("InstallerRegistry")->Group();
    const core::DataGroup* installed = registry->FindGroup("Install Target/HKEY_LOCAL_MACHINE/Software/[ApplicationID]/AppInstalled");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->GetValue("item").Int(), 6);
    // A DWord registry value is stored as an unsigned 32-bit tree value.
    EXPECT_EQ(installed->FindValue("data")->Group()->GetValue("DWord").Type(), core::kVtUInt32);
    const core::DataGroup* shortcut =
        tree.FindValue("InstallerStartMenu")->Group()->FindGroup("Install Target/[StartMenu]/[TITLE]");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->FindValue("data")->Group()->GetValue("IconIndex").Int(), -1);
    // Exact bytes: CRLF line ends, and the label taken from the title "Fixture".
    EXPECT_EQ(testutil::ReadFile(disc + "/autorun.inf"), "[autorun]\r\nopen=Setup.exe\r\nicon=Setup.exe,0\r\nlabel=Fixture\r\n");

    // The same input gives the same bytes.
    const std::string again = dir.File("again");
    // A second build into another folder must give identical .vgf and .pac bytes, so nothing that
    // differs between runs may reach either file.
    ASSERT_EQ(RunTool("project build " + kGood.string() + " -o " + again + " --no-runtime --method none").status, 0);
    EXPECT_EQ(testutil::ReadFile(again + "/project.vgf"), testutil::ReadFile(disc + "/project.vgf"));
    EXPECT_EQ(testutil::ReadFile(again + "/Setup.pac"), testutil::ReadFile(disc + "/Setup.pac"));
}

TEST(ProjectTool, BuildRefusesToReplaceAFolderThatIsNoDisc) {
    testutil::TempFolder dir("projectnodisc");
    testutil::WriteFile(dir.File("keep.txt"), "mine");
    // The output folder already holds a user's file, so the build must stop with status 1 and
    // leave keep.txt as it was.
    Result r = RunTool("project build " + kGood.string() + " -o " + dir.Str() + " --no-runtime");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("is not a disc folder"), std::string::npos) << r.output;
    EXPECT_EQ(testutil::ReadFile(dir.File("keep.txt")), "mine");
}

TEST(ProjectTool, DecompiledSourceBuildsTheSameTree) {
    testutil::TempFolder dir("projectround");
    const std::string first = dir.File("first"), source = dir.File("source"), second = dir.File("second");
    ASSERT_EQ(RunTool("project build " + kGood.string() + " -o " + first + " --no-runtime").status, 0);
    Result d = RunTool("project decompile " + first + "/project.vgf -o " + source);
    ASSERT_EQ(d.status, 0) << d.output;
    EXPECT_EQ(testutil::ReadFile(source + "/payload/Data/level1.dat"), "level data\n");
    Result b = RunTool("project build " + source + " -o " + second + " --no-runtime");
    ASSERT_EQ(b.status, 0) << b.output;
    EXPECT_EQ(testutil::ReadFile(second + "/project.vgf"), testutil::ReadFile(first + "/project.vgf"));
    EXPECT_EQ(testutil::ReadFile(second + "/Setup.pac"), testutil::ReadFile(first + "/Setup.pac"));
}

TEST(ProjectTool, PreviewDrawsEachLanguageAtRestAndHot) {
    testutil::TempFolder dir("projectpreview");
    Result r = RunTool("project preview " + kGood.string() + " -o " + dir.Str());
    ASSERT_EQ(r.status, 0) << r.output;
    // One picture at rest and one "hot" per language; in the French names the ç appears as "__".
    for (const char* name : {"English.png", "English-hot.png", "Fran__ais.png", "Fran__ais-hot.png"})
        EXPECT_EQ(testutil::ReadFile(dir.File(name)).substr(1, 3), "PNG") << name;
    // The hot picture must differ from the one at rest.
    EXPECT_NE(testutil::ReadFile(dir.File("English.png")), testutil::ReadFile(dir.File("English-hot.png")));
}
