// disctool project new: the scaffold checks clean, builds into a disc with
// the installer's programs-list entry, and refuses what it cannot do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data_group.h"
#include "project_fixture.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

using testutil::Result;
using testutil::RunTool;

// Returns nullptr when g is null, so a lookup below a missing group yields nullptr, which the
// ASSERT_TRUE after it reports as a failure.
const core::DataGroup* Group(const core::DataGroup* g, const std::string& path) {
    return g ? g->FindGroup(path) : nullptr;
}

}  // namespace

TEST(ProjectNew, TheScaffoldChecksCleanAndBuildsADisc) {
    testutil::TempFolder dir("projectnew");
    // The project folder's name holds a space; every command line below puts it in quotes so the
    // tool gets it as one argument.
    const std::string project = dir.File("My Game");
    Result made = RunTool("project new \"" + project + "\" --languages English,Deutsch,Suomi");
    ASSERT_EQ(made.status, 0) << made.output;

    Result check = RunTool("project check \"" + project + "\"");
    ASSERT_EQ(check.status, 0) << check.output;
    // The summary line pins down the scaffold: three controllers (one per action listed below),
    // one language per name given to --languages, one package file and no warnings.
    EXPECT_NE(check.output.find(": ok (3 controllers, 3 languages, 1 package files of 0.0 MB, 0 warnings)"),
              std::string::npos)
        << check.output;

    const std::string disc = dir.File("disc");
    // Built with --no-runtime, the project tree is read back from project.vgf in the disc folder.
    Result build = RunTool("project build \"" + project + "\" -o " + disc + " --no-runtime");
    ASSERT_EQ(build.status, 0) << build.output;
    core::DataGroup tree;
    ASSERT_TRUE(tree.Load((disc + "/project.vgf").c_str()));
    // The ID is derived from the folder name "My Game" with its space dropped, giving "MyGame".
    EXPECT_EQ(std::string(tree.GetValue("ApplicationID").Text()), "MyGame");

    // Install, Uninstall and Exit, in that order.
    static const int kActions[] = {8, 9, 7};
    const core::DataGroup* controllers = tree.FindGroup("Controllers");
    ASSERT_TRUE(controllers);
    // Controllers are stored under the keys "1" to "3". Only the last action of each is compared
    // with kActions, in the same order.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const core::DataValue* c = controllers->FindValue(std::to_string(i + 1));
        ASSERT_TRUE(c && c->Group());
        const core::DataValue::List* actions = c->Group()->FindValue("Actions")->GetList();
        ASSERT_TRUE(actions && !actions->empty());
        EXPECT_EQ(actions->back().Group()->GetValue("Type").Int(), kActions[i]);
        // Every controller carries its sound as binary data in the tree.
        EXPECT_EQ(c->Group()->GetValue("Sound").Type(), core::kVtBinary);
    }

    // The programs-list entry and the installed state the dependencies read.
    const core::DataGroup* hklm = Group(tree.FindValue("InstallerRegistry")->Group(), "Install Target/HKEY_LOCAL_MACHINE/Software");
    const core::DataGroup* uninstall =
        Group(hklm, "Microsoft/Windows/CurrentVersion/Uninstall/[ApplicationID]/UninstallString");
    ASSERT_TRUE(uninstall);
    // The program path is in double quotes, so Windows does not cut it at a blank in the install
    // folder's name.
    EXPECT_EQ(std::string(uninstall->FindValue("data")->Group()->GetValue("String").Text()),
              "\"[TargetFolder]\\Setup.exe\" -uninst");
    const core::DataGroup* quiet =
        Group(hklm, "Microsoft/Windows/CurrentVersion/Uninstall/[ApplicationID]/QuietUninstallString");
    ASSERT_TRUE(quiet);
    EXPECT_EQ(std::string(quiet->FindValue("data")->Group()->GetValue("String").Text()),
              "\"[TargetFolder]\\Setup.exe\" -uninst -silent");
    const core::DataGroup* installed = Group(hklm, "Trelvo/Autorun/[ApplicationID]/AppInstalled");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->FindValue("data")->Group()->GetValue("DWord").Int(), 1);
    // Setup.exe must be among the installed files, since the uninstall strings above run it from
    // [TargetFolder].
    EXPECT_TRUE(Group(tree.FindValue("InstallerFilesFolders")->Group(), "Install Target/[TargetFolder]/Setup.exe"));

    // Every language speaks its own words in the wizard.
    static const struct {
        const char* language;
        const char* next;
    } kTexts[] = {{"English", "Next >"}, {"Deutsch", "Weiter >"}, {"Suomi", "Seuraava >"}};
    for (const auto& t : kTexts) {
        // Each language's wizard text for the Next button must be in that language, even though
        // all three languages share one scaffold.
        const core::DataValue* l = tree.FindGroup("Languages")->FindValue(t.language);
        ASSERT_TRUE(l && l->Group()) << t.language;
        EXPECT_EQ(std::string(l->Group()->GetValue("INSTALL_GENERAL_NEXTBUTTON").Text()), t.next);
    }

    // The pictures are shared by the languages: written once.
    size_t files = 0;
    // The bool from is_regular_file adds 1 or 0, so subfolders are not counted.
    for (const auto& e : fs::directory_iterator(project + "/media")) files += e.is_regular_file();
    EXPECT_EQ(files, 14u);  // a background, 3 buttons x 4 states, the click
}

TEST(ProjectNew, RefusesWhatItCannotDo) {
    testutil::TempFolder dir("projectnewbad");
    // A folder that holds a file, to test that project new refuses a non-empty target.
    fs::create_directories(dir.File("full"));
    testutil::WriteFile(dir.File("full/keep.txt"), "mine");
    static const struct {
        const char* args;
        int status;
        const char* message;
    } kCases[] = {
        {"full", 1, "disctool: @/full: exists and is not an empty folder; not writing a project into it\n"},
        {"p --languages English,Klingon", 2,
         "disctool: project new: 'Klingon' is no language with built-in texts (one of: English, Deutsch, Français, "
         "Español, Italiano, Nederlands, Português, Dansk, Svenska, Norsk, Suomi, Polski, Čeština, Русский)\n"},
        {"p --languages Deutsch,German", 2, "disctool: project new: 'German' is given twice\n"},
        {"", 2, "disctool: project new: no DIR given (see 'disctool project new --help')\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        // Relative names are placed in the temporary folder. An empty argument list stays empty so
        // the missing-DIR case gets no path at all. For example, "p --languages Deutsch,German"
        // becomes "<dir>/p --languages Deutsch,German".
        if (!args.empty()) args = dir.Str() + "/" + args;
        Result r = RunTool("project new " + args);
        EXPECT_EQ(r.status, c.status);
        std::string expected = c.message;
        // '@' in an expected message stands for the temporary folder path, which is only known at
        // run time.
        if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.Str());
        EXPECT_EQ(r.output, expected);
        // A refused call must not create the project folder, not even partly.
        EXPECT_FALSE(fs::exists(dir.File("p")));
    }
    // The refusal must leave the existing file's content untouched.
    EXPECT_EQ(testutil::ReadFile(dir.File("full/keep.txt")), "mine");
}
