// disctool project preview draws what the runtime shows in a given state:
// greyed entries with Image4, hidden ones not at all, absent pictures grey,
// and after a language switch the places of the language the menu started
// in. Each case draws one project in a state and a changed project in the
// default state that must look the same (or, for the guard rows, different).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "project_fixture.h"
#include "run_tool.h"

namespace {

using testutil::Result;
using testutil::RunTool;

// One preview to draw: text replacements applied to the good project's project.yaml in order,
// options appended to the preview command, and the picture file to read from the preview folder.
struct Drawing {
    std::vector<std::pair<const char*, const char*>> edits;  // applied to the good project
    const char* options;
    const char* picture;
};

const char kInstallImage1[] = "Image1: pictures/button-1.png, Image2";
// The French menu's install object as the fixture writes it.
const char kFrenchInstall[] = "{Controller: Install, XPos: 0, YPos: 0, Image1: pictures/button-1.png}";
// The French menu's info object as the fixture writes it.
const char kFrenchInfo[] = "{Controller: Info, XPos: 8, YPos: 8, Image1: pictures/button-2.png}";

// Each tag gets its own copy of the fixture and its own preview folder, so the a and b drawings of
// every case stay apart. Returns the bytes of the chosen picture; the caller demands they are not
// empty.
std::string Draw(const testutil::TempFolder& dir, const std::string& tag, const Drawing& d) {
    const std::string project = dir.File(tag);
    std::filesystem::copy(testutil::kGoodProject, project, std::filesystem::copy_options::recursive);
    std::string text = testutil::ReadFile(project + "/project.yaml");
    for (const auto& [from, to] : d.edits) testutil::Replace(text, from, to);
    testutil::WriteFile(project + "/project.yaml", text);
    Result r = RunTool("project preview " + project + " -o " + dir.File(tag + "-preview") + " " + d.options);
    EXPECT_EQ(r.status, 0) << r.output;
    return testutil::ReadFile(dir.File(tag + "-preview") + "/" + d.picture);
}

}  // namespace

// Side a draws a state through options; side b draws the default state of a project edited by hand
// to look as the runtime would in that state. Most rows expect identical bytes; the guard rows
// expect different bytes, showing that the options and edits do change the picture.
TEST(PreviewState, DrawsWhatTheRuntimeShows) {
    static const struct {
        const char* what;
        Drawing a, b;
        bool same;
    } kCases[] = {
        {"installed: the install entry is greyed and shows Image4",
         {{}, "--state installed", "English.png"},
         {{{kInstallImage1, "Image1: pictures/button-4.png, Image2"}}, "", "English.png"}, true},
        {"an Invisible entry that is unavailable is not drawn: the background shows",
         {{{"  - Name: Install\n", "  - Name: Install\n    Invisible: true\n"}}, "--state installed", "English.png"},
         {{{kInstallImage1, "Image1: pictures/clear.png, Image2"}}, "", "English.png"}, true},
        {"without administrator rights an admin entry is greyed",
         {{{"Dependencies: [not-installed]", "Dependencies: [admin]"}}, "--admin no", "English.png"},
         {{{kInstallImage1, "Image1: pictures/button-4.png, Image2"}}, "", "English.png"}, true},
        {"a dependency that asks Windows takes the assumed answer",
         {{{"Dependencies: [not-installed]", "Dependencies: [{Type: file-exists, Filename: x.txt}]"}},
          "--assume file-exists=no", "English.png"},
         {{{kInstallImage1, "Image1: pictures/button-4.png, Image2"}}, "", "English.png"}, true},
        {"an entry greyed by the current language without Image4 draws grey",
         {{}, "", "Fran__ais.png"},
         {{{kFrenchInfo, "{Controller: Info, XPos: 8, YPos: 8, Image1: pictures/grey.png}"},
           {"Language: Français", "Language: English"}},
          "", "Fran__ais.png"},
         true},
        {"a hot object without Image2 draws grey",
         {{{"Language: Français", "Language: English"}}, "", "Fran__ais-hot.png"},
         {{{kFrenchInfo, "{Controller: Info, XPos: 8, YPos: 8, Image1: pictures/grey.png}"},
           {kFrenchInstall, "{Controller: Install, XPos: 0, YPos: 0, Image1: pictures/grey.png}"},
           {"Language: Français", "Language: English"}},
          "", "Fran__ais.png"},
         true},
        {"after a switch from English the objects keep English's places",
         {{{kFrenchInfo, "{Controller: Info, XPos: 4, YPos: 8, Image1: pictures/button-2.png}"}},
          "--after-switch English", "Fran__ais-after-English.png"},
         {{}, "", "Fran__ais.png"}, true},
        // Guards: the states do change the picture.
        {"installed differs from not installed", {{}, "", "English.png"}, {{}, "--state installed", "English.png"}, false},
        {"a switch keeps the places, without one they differ",
         {{{kFrenchInfo, "{Controller: Info, XPos: 4, YPos: 8, Image1: pictures/button-2.png}"}}, "", "Fran__ais.png"},
         {{}, "", "Fran__ais.png"}, false},
    };
    // All cases share one folder; the index in each tag keeps their copies apart.
    testutil::TempFolder dir("previewstate");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        const std::string a = Draw(dir, "a" + std::to_string(i), kCases[i].a);
        const std::string b = Draw(dir, "b" + std::to_string(i), kCases[i].b);
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        // Byte equality of the two picture files decides the case.
        EXPECT_EQ(a == b, kCases[i].same);
    }
}

// Each bad option must fail and print exactly one line naming the option and the refused value.
TEST(PreviewState, WrongStateOptionsAreNamed) {
    static const struct {
        const char* options;
        const char* message;
    } kCases[] = {
        {"--state done", "disctool: --state must be installed or not-installed, not 'done'\n"},
        {"--admin maybe", "disctool: --admin must be yes or no, not 'maybe'\n"},
        {"--assume disk-full=yes", "disctool: --assume takes registry-exists=yes|no, file-exists=yes|no, "
                                   "program-returns=yes|no or directx-at-least=N, not 'disk-full=yes'\n"},
        {"--after-switch Klingon", "disctool: --after-switch Klingon: no such language\n"},
    };
    // The good fixture is previewed directly, not copied; every case writes to the same out
    // folder.
    testutil::TempFolder dir("previewbad");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.options);
        Result r = RunTool("project preview " + testutil::kGoodProject.string() + " -o " + dir.File("out") + " " +
                           c.options);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.output, c.message);
    }
}
