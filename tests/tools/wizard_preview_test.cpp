// disctool project preview also draws the installer wizard's pages of each
// language in the geometry of the runtime's dialogs: the pages the project's
// settings show, a text that does not fit its control cut off and named, a
// missing one named.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "project_fixture.h"
#include "run_tool.h"

namespace {

using testutil::Result;
using testutil::RunTool;

// The good project with edits, previewed; the output and the folder.
Result Preview(const testutil::TempFolder& dir, const std::string& tag,
               const std::vector<std::pair<std::string, std::string>>& edits) {
    // Each tag gets its own fresh copy of the good project, so one case's edits never reach
    // another. Because the copy does not overwrite existing files, a tag must not be used twice in
    // one folder.
    const std::string project = dir.File(tag);
    std::filesystem::copy(testutil::kGoodProject, project, std::filesystem::copy_options::recursive);
    std::string text = testutil::ReadFile(project + "/project.yaml");
    // Edits apply in their order to the whole yaml text, so a later edit sees what an earlier one
    // wrote.
    for (const auto& [from, to] : edits) testutil::Replace(text, from, to);
    testutil::WriteFile(project + "/project.yaml", text);
    // The pictures go to a sibling folder named after the tag plus "-preview". The output lines
    // name them by full path, and the tests read them from there.
    return RunTool("project preview " + project + " -o " + dir.File(tag + "-preview"));
}

// English texts of the good project, with more of its own.
std::pair<std::string, std::string> English(const std::string& texts) {
    // This relies on the good project's English texts ending with "AUTORUN_ERROR: Error}". The
    // extra entries go in before the closing brace of the same mapping, e.g. English("X: y")
    // yields "AUTORUN_ERROR: Error, X: y}".
    return {"AUTORUN_ERROR: Error}", "AUTORUN_ERROR: Error, " + texts + "}"};
}

// The lines of the output that hold a text; a text's width in pixels (the
// preview font's) reads "#".
std::vector<std::string> Lines(const std::string& output, const std::string& containing) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.find(containing) == std::string::npos) continue;
        // Only the number between the last " is " before " pixels wide" and that phrase is
        // replaced; a line without the phrase is kept as it is. Example: "... is 143 pixels wide,
        // the button 71" becomes "... is # pixels wide, the button 71", so the control's own width
        // stays checked.
        const size_t wide = line.find(" pixels wide"), is = line.rfind(" is ", wide);
        if (wide != std::string::npos && is != std::string::npos) line.replace(is + 4, wide - is - 4, "#");
        lines.push_back(line);
    }
    return lines;
}

// Builds a text of count numbered lines split by bars, with last appended as is. For example,
// Numbered(3, "|x") gives "1|2|3|x", four lines.
std::string Numbered(int count, const std::string& last = "") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "|" : "") + std::to_string(i);
    return text + last;
}

}  // namespace

TEST(WizardPreview, ThePagesTheSettingsShow) {
    static const struct {
        const char* settings;  // put after Width
        std::vector<std::string> pages;
    } kCases[] = {
        {"", {"welcome", "license", "target", "startmenu", "ready", "installing", "done", "failed", "uninstalling",
              "uninstalled"}},
        {"\nShowRegistration: true\nShowLicense: false\nUseInstallerStartMenu: false",
         {"welcome", "registration", "target", "ready", "installing", "done", "failed", "uninstalling", "uninstalled"}},
        {"\nUseInstaller: false", {}},
    };
    testutil::TempFolder dir("wizardpages");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].settings);
        // The settings are added by replacing "Width: 16" with itself plus the new lines, so they
        // land right after it.
        std::vector<std::pair<std::string, std::string>> edits = {{"Width: 16", std::string("Width: 16") + kCases[i].settings}};
        // Only the case without an installer also turns the install action into an exit action; it
        // expects no wizard page at all.
        if (i == 2) edits.push_back({"Actions: [install]", "Actions: [exit]"});
        Result r = Preview(dir, "p" + std::to_string(i), edits);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> expected;
        // Expected order is every page of the first language, then every page of the second, each
        // numbered from 01 in the list's order.
        for (const char* language : {"English", "Fran__ais"})
            for (size_t k = 0; k < kCases[i].pages.size(); ++k) {
                char number[24];
                // Two digits keep the ten default pages in name order, 01 to 10.
                std::snprintf(number, sizeof number, "%02zu", k + 1);
                expected.push_back(dir.File("p" + std::to_string(i) + "-preview") + "/" + language + "-wizard-" + number +
                                   "-" + kCases[i].pages[k] + ".png");
            }
        // Lines keeps every output line containing "-wizard-". They must be exactly these full
        // paths, no more, in this order.
        EXPECT_EQ(Lines(r.output, "-wizard-"), expected) << r.output;
        // A PNG file's signature holds the letters PNG at bytes 1 to 3.
        for (const std::string& file : expected) EXPECT_EQ(testutil::ReadFile(file).substr(1, 3), "PNG") << file;
        // The built-in texts fill every page of both languages and fit.
        EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
    }
}

TEST(WizardPreview, TextsThatDoNotFitOrAreMissingAreNamed) {
    // Each case lists its edits and every warning line expected, with pixel widths as "#". The
    // back button case is on the welcome page and the nine other pages of the default list, so it
    // is reported once with a count.
    static const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::string> warnings;  // all of them, in full
    } kCases[] = {
        {"thirteen lines fill the welcome page's text", {English("INSTALL_WELCOME_INFO: \"" + Numbered(13) + "\"")}, {}},
        {"fourteen do not",
         {English("INSTALL_WELCOME_INFO: \"" + Numbered(14) + "\"")},
         {"disctool: warning: English-wizard-01-welcome.png: [INSTALL_WELCOME_INFO] needs 14 lines, the control holds "
          "13: drawn cut off and framed in red"}},
        {"a word wider than the control",
         {English("INSTALL_WELCOME_INFO: " + std::string(80, 'W'))},
         {"disctool: warning: English-wizard-01-welcome.png: [INSTALL_WELCOME_INFO] has a word wider than its 398 "
          "pixels: drawn cut off and framed in red"}},
        {"a button text on every page",
         {English("INSTALL_GENERAL_BACKBUTTON: \"< Go back to the page before\"")},
         {"disctool: warning: English-wizard-01-welcome.png: [INSTALL_GENERAL_BACKBUTTON] is # pixels wide, the "
          "button 71: drawn cut off and framed in red (and on 9 more pages)"}},
        {"a language without the wizard's texts",
         {{"  Français:\n", "  Klingon:\n"}, {"Language: Français", "Language: Klingon"},
          English("INSTALL_WELCOME_TITLE: Welcome")},
         {}},  // checked below: every standard text of the wizard is named once
    };
    testutil::TempFolder dir("wizardfit");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        Result r = Preview(dir, "p" + std::to_string(i), kCases[i].edits);
        ASSERT_EQ(r.status, 0) << r.output;
        // Every case but the last compares the full list of warning lines. The last one's lines
        // are checked by count and by their first line.
        if (i + 1 < std::size(kCases)) {
            EXPECT_EQ(Lines(r.output, "warning"), kCases[i].warnings) << r.output;
            continue;
        }
        const std::vector<std::string> klingon = Lines(r.output, "warning: Klingon-wizard-");
        // Only the language without texts is warned about; the English texts are complete.
        EXPECT_TRUE(Lines(r.output, "warning: English").empty()) << r.output;
        ASSERT_EQ(klingon.size(), 33u) << r.output;  // the wizard's pages and buttons use 33 standard texts
        // The first warning is for the done page, seventh in the default page list.
        EXPECT_EQ(klingon[0], "disctool: warning: Klingon-wizard-07-done.png: [INSTALL_DONE_MESSAGE] is no text of "
                              "this language: the wizard shows it as it is");
    }
}

// What a control cuts off is not drawn: texts that differ only there give
// the same picture, texts that differ where it shows do not.
TEST(WizardPreview, WhatDoesNotFitIsCutOff) {
    // Each case renders the welcome text twice, as a and as b, and states whether the two pictures
    // must be byte for byte equal.
    static const struct {
        const char* what;
        std::string a, b;
        bool same;
    } kCases[] = {
        {"the sixteenth line of the welcome text", Numbered(15, "|first"), Numbered(15, "|second"), true},
        {"the first line", "first|" + Numbered(15), "second|" + Numbered(15), false},
        {"a long word past the right edge", std::string(70, 'W') + "A", std::string(70, 'W') + "B", true},
        {"a long word before the right edge", "A" + std::string(70, 'W'), "B" + std::string(70, 'W'), false},
    };
    testutil::TempFolder dir("wizardclip");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        std::string pictures[2];
        for (int k = 0; k < 2; ++k) {
            // A new tag is needed for each rendering, since Preview copies the project into a
            // folder of that name.
            const std::string tag = "p" + std::to_string(i) + "-" + std::to_string(k);
            Result r = Preview(dir, tag, {English("INSTALL_WELCOME_INFO: \"" + (k ? kCases[i].b : kCases[i].a) + "\"")});
            ASSERT_EQ(r.status, 0) << r.output;
            pictures[k] = testutil::ReadFile(dir.File(tag + "-preview") + "/English-wizard-01-welcome.png");
            ASSERT_FALSE(pictures[k].empty());
        }
        // Compares the PNG files byte for byte. Thirteen lines fill the control, so line sixteen
        // lies below it. The case names place the seventy-first letter past the right edge, while
        // the first letter is always shown.
        EXPECT_EQ(pictures[0] == pictures[1], kCases[i].same);
    }
}

// Names in other scripts keep their files apart.
TEST(WizardPreview, LanguagesWhoseFileNamesWouldMeetGetNumbers) {
    testutil::TempFolder dir("wizardnames");
    // Both languages are renamed into another script whose names give alike file names. The French
    // section also gets an explicit ID, and the setup's Language points at it.
    Result r = Preview(dir, "p",
                       {{"DefaultLanguage: English", "DefaultLanguage: Русский"},
                        {"  English:\n", "  Русский:\n"},
                        {"  Français:\n", "  Україна:\n    ID: \"1058\"\n"},
                        {"TITLE: Épreuve", "TITLE: Proba"},
                        {"Language: Français", "Language: Україна"}});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string out = dir.File("p-preview") + "/";
    // Main picture and welcome page of both languages must each be named by exactly one output
    // line, and that line must be the path alone. The second language takes "-2" after the shared
    // stem.
    for (const std::string name : {"______________.png", "______________-2.png", "______________-wizard-01-welcome.png",
                                   "______________-2-wizard-01-welcome.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Lines(r.output, out + name), std::vector<std::string>{out + name});
    }
}
