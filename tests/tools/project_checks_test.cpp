// disctool project check: mistakes that used to pass, syntax errors in plain
// words at their cause, and one message per cause.
#include <gtest/gtest.h>

#include <string>

#include "project_fixture.h"
#include "run_tool.h"

namespace {

using testutil::Messages;
using testutil::MessagesAbout;
using testutil::Result;
using testutil::RunTool;

// Expected outcome of an edit. kError means exit status 1 and exactly one error line. kWarning
// means status 0 and exactly one warning more than the good project gives. kFine means status 0
// and the same number of warnings as the good project.
enum Kind { kError, kWarning, kFine };

struct Edit {
    // Text looked for in the good project's project.yaml. It must occur there, because Replace
    // asserts that it does, and only its first occurrence is replaced.
    const char* from;
    // Replacement text. It may be empty to delete the text, as the edits that remove the whole
    // Installer block or the Width line do.
    const char* to;
    Kind kind;
    const char* message;  // the whole message after the source's folder, place included
};

// The size test runs before compare, so the start offset line.size() - tail.size() can never go
// below zero. For example, line "a" with tail "abc" is false without calling compare. An empty
// tail matches every line.
bool EndsWith(const std::string& line, const std::string& tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// Matching only the end of each line lets the expected text skip the temporary folder path that
// comes before "/project.yaml:" in each message.
bool HasLine(const std::vector<std::string>& lines, const std::string& tail) {
    for (const std::string& l : lines)
        if (EndsWith(l, tail)) return true;
    return false;
}

// Applies each edit to a copy of the good project and checks that exactly
// the expected message, and no other, is added to what the good project gives.
void CheckEdits(const Edit* edits, size_t count) {
    // Each CheckEdits call gets its own temporary folder. The one copied project is reused, and
    // its project.yaml is overwritten for every edit.
    testutil::TempFolder dir("projectchecks");
    const std::string project = testutil::CopyGoodProject(dir);
    // The source is read from the fixture rather than from the copy. Each edit therefore starts
    // from the unchanged text, even after earlier iterations have overwritten the copy's
    // project.yaml.
    const std::string source = testutil::ReadFile(testutil::kGoodProject / "project.yaml");
    // The good project's own warning count is the baseline for non-error edits. Error counts are
    // compared with absolute values (0 or 1), so those checks only hold while the unedited project
    // gives no errors.
    const size_t baseWarnings = MessagesAbout(RunTool("project check " + project).output).warnings.size();
    for (size_t i = 0; i < count; ++i) {
        const Edit& e = edits[i];
        // Every failure is labelled with the edit's index and its replacement text, so the failing
        // table entry can be found.
        SCOPED_TRACE(testing::Message() << "edit " << i << ": " << e.to);
        std::string text = source;
        // If from is not in the source, the assertion fails inside Replace, which then returns and
        // leaves text unchanged. The run that follows then checks the unedited project.
        testutil::Replace(text, e.from, e.to);
        testutil::WriteFile(project + "/project.yaml", text);
        Result r = RunTool("project check " + project);
        Messages m = MessagesAbout(r.output);
        // Warnings do not change the exit status; only an error makes it 1.
        EXPECT_EQ(r.status, e.kind == kError ? 1 : 0) << r.output;
        // One cause must give exactly one error line, never follow-on errors from the same
        // mistake.
        EXPECT_EQ(m.errors.size(), e.kind == kError ? 1u : 0u) << r.output;
        if (e.kind != kError) {
            // The bool adds 1 for kWarning and 0 for kFine. For example, a baseline of 2 warnings
            // expects 3 after a warning edit and 2 after a fine one.
            EXPECT_EQ(m.warnings.size(), baseWarnings + (e.kind == kWarning)) << r.output;
        }
        // A kFine edit has nothing to look for; its empty message is never read.
        if (e.kind != kFine) {
            // The expected text includes line and column. For example, "18:16: [ABOUT_TXT] ..."
            // must end a line as ".../project.yaml:18:16: [ABOUT_TXT] ...", so a right message at
            // a wrong place fails.
            const std::string line = std::string("/project.yaml:") + e.message;
            // The line is looked for only in the list that matches the kind, so a correct message
            // reported with the wrong severity still fails.
            EXPECT_TRUE(HasLine(e.kind == kError ? m.errors : m.warnings, line)) << r.output;
        }
    }
}

}  // namespace

TEST(ProjectChecks, MistakesThatUsedToPass) {
    static const Edit kEdits[] = {
        // Duplicate keys, wherever they are.
        {"AUTORUN_ERROR: Error}", "AUTORUN_ERROR: Error, TITLE: Again}", kError,
         "32:51: 'TITLE' is given twice in this mapping (first on line 32); the later one would win"},
        {"Installer:", "  English:\n    Texts: {TITLE: X}\nInstaller:", kError,
         "43:3: 'English' is given twice in this mapping (first on line 31); the later one would win"},
        {"Height: 12", "Height: 12\nWidth: 16", kError,
         "7:1: 'Width' is given twice in this mapping (first on line 5); the later one would win"},
        // Text keys no language defines, in actions, titles and installer names.
        {"Title: \"[TITLE]\"", "Title: \"[ABOUT_TXT]\"", kError,
         "18:16: [ABOUT_TXT] is no text of any language: it would show as it is"},
        {"Title: \"[TITLE]\"", "Title: \"[Title]\"", kError,
         "18:16: [Title] is no text of any language: it would show as it is (keys are case-sensitive: did you "
         "mean [TITLE]?)"},
        {"\"[TITLE]\": {Target", "\"[TITEL]\": {Target", kError,
         "53:7: [TITEL] is no text of any language: it would show as it is"},
        {"ApplicationName: \"[TITLE]\"", "ApplicationName: \"[APP_TITLE]\"", kError,
         "2:18: [APP_TITLE] is no text of any language: it would show as it is"},
        {"Title: \"[TITLE]\"", "Title: \"[ApplicationName] in [CurrentLanguage], [x86], note [1]\"", kFine, ""},
        // Files that actions name.
        {"      - Type: registry-write", "      - {Type: copy, Source: Data\\level2.dat, Target: x.dat}\n      - Type: registry-write",
         kError, "21:30: copy: 'Data\\level2.dat' is not in Setup.pac (nor on the disc), where the copy reads its Source"},
        {"      - Type: registry-write", "      - {Type: copy, Source: data/LEVEL1.dat, Target: x.dat}\n      - Type: registry-write",
         kFine, ""},
        {"      - Type: registry-write", "      - {Type: launch, Filename: Game.exe}\n      - Type: registry-write",
         kWarning, "21:34: warning: launch: 'Game.exe' is not on the disc and is no program Windows finds by name"},
        {"      - Type: registry-write", "      - {Type: launch, Directory: Tools, Filename: notepad.exe}\n      - Type: registry-write",
         kWarning, "21:52: warning: launch: 'Tools\\notepad.exe' is not on the disc and is no program Windows finds by name"},
        {"      - Type: registry-write", "      - {Type: launch, Filename: notepad, Parameters: ReadMe.txt}\n      - Type: registry-write",
         kFine, ""},
        {"      - Type: registry-write", "      - {Type: launch, Filename: \"\\\"Setup.exe\\\" -x\"}\n      - Type: registry-write",
         kFine, ""},
        {"      - Type: registry-write", "      - {Type: open, URL: Docs\\Manual.html}\n      - Type: registry-write",
         kWarning, "21:27: warning: open: 'Docs\\Manual.html' is not on the disc"},
        {"      - Type: registry-write", "      - {Type: open, URL: \"https://example.com/\"}\n      - Type: registry-write",
         kFine, ""},
        // An install without an installer.
        {"Installer:\n  Files: payload\n  DiscFiles: [Setup.exe]\n  Registry:\n    HKEY_LOCAL_MACHINE:\n"
         "      Software\\[ApplicationID]:\n        AppInstalled: {DWord: 1}\n"
         "        UninstallString: {String: \"[TargetFolder]\\\\Setup.exe -uninst\"}\n  StartMenu:\n"
         "    \"[StartMenu]\":\n      \"[TITLE]\": {Target: \"[TargetFolder]\\\\Setup.exe\", IconIndex: -1}\n",
         "", kError, "12:15: the install action needs an Installer, and this project has none"},
        {"Width: 16", "Width: 16\nUseInstaller: false", kWarning,
         "13:15: warning: UseInstaller is off: the install action's wizard would install nothing"},
        // Colours.
        {"BackColor: \"#D4D0C8\"", "BackColor: red", kError,
         "20:20: 'BackColor' must be a colour written \"#RRGGBB\" (such as \"#1B2A4A\")"},
        {"BackColor: \"#D4D0C8\"", "BackColor: \"#D4D0C\"", kError,
         "20:20: 'BackColor' must be a colour written \"#RRGGBB\" (such as \"#1B2A4A\")"},
        {"BackColor: \"#D4D0C8\"", "BackColor: 13947080", kFine, ""},
        // Places that differ between languages.
        {"      - {Controller: Info, XPos: 8, YPos: 8, Image1: pictures/button-2.png}",
         "      - {Controller: Info, XPos: 4, YPos: 8, Image1: pictures/button-2.png}", kWarning,
         "42:9: warning: language 'Français' places object 2 (Info at 4,8, not 8,8) elsewhere than 'English': after "
         "a language switch the menu keeps the places of the language it started in"},
    };
    // std::size gives the array's element count, so entries can be added to the table without
    // changing the call.
    CheckEdits(kEdits, std::size(kEdits));
}

TEST(ProjectChecks, OneCauseGivesOneMessage) {
    // Each entry breaks one key's value, presence, file or spelling. CheckEdits' exact count of
    // one error means a bad value must not also bring errors from later checks that use it. For
    // example, deleting "Width: 16\n" must report only the missing key, at 2:1.
    static const Edit kEdits[] = {
        {"Width: 16", "Width: wide", kError, "5:8: 'Width' must be a whole number"},
        {"Height: 12", "Height: -3", kError, "6:9: 'Height' must lie between 1 and 8192"},
        {"Width: 16\n", "", kError, "2:1: missing required key 'Width'"},
        {"Image1: pictures/button-1.png, Image2", "Image1: pictures/gone.png, Image2", kError,
         "35:57: pictures/gone.png: no such file"},
        {"ApplicationID: FixtureApp", "applicationID: FixtureApp", kError,
         "3:1: unknown key 'applicationID' in the project (keys are case-sensitive: did you mean 'ApplicationID'?)"},
    };
    CheckEdits(kEdits, std::size(kEdits));
}

TEST(ProjectChecks, SyntaxErrorsInPlainWordsAtTheirCause) {
    // Each message is placed at the character that causes the problem, not where reading gives up.
    // Dropping the final '}' of the texts mapping is reported at 32:12, where the unclosed '{'
    // stands, not at the end of the file. One extra space before "Language:" is reported at column
    // 8 of that line.
    static const Edit kEdits[] = {
        {"AUTORUN_ERROR: Error}", "AUTORUN_ERROR: Error", kError, "32:12: this '{' is never closed: a '}' is missing"},
        {"Actions: [install]", "Actions: [install", kError, "12:14: this '[' is never closed: a ']' is missing"},
        {"Texts: {TITLE: Fixture,", "Texts: {TITLE: Fixture}}", kError, "32:28: this closing bracket closes nothing"},
        {"Text: <b>Hi</b>", "Text: Note: Hi", kError,
         "19:19: a second ': ' on one line: put a text that holds ': ' in quotes"},
        {"Title: \"[TITLE]\"", "Title: \"[TITLE]\\q\"", kError,
         "18:26: unknown escape in a double-quoted text: write \\\\ for a backslash, or use single quotes"},
        {"Width: 16", "Width: 16\n\tX: 1", kError, "6:1: a tab in the indentation: indent with spaces"},
        {"        Language: Français", "       Language: Français", kError,
         "29:8: this line is indented differently from the list above it: the entries of one list start in the "
         "same column"},
        {"Controllers:\n  - Name: Install", "Controllers:\n  - Name: Install\n   Sound2: x", kError,
         "11:4: this line is indented differently from the list above it: the entries of one list start in the "
         "same column"},
    };
    CheckEdits(kEdits, std::size(kEdits));
}

TEST(ProjectChecks, CheckListsEveryMissingText) {
    // A language without built-in texts lacks every standard text but its own.
    testutil::TempFolder dir("projectmissing");
    const std::string project = testutil::CopyGoodProject(dir);
    std::string text = testutil::ReadFile(testutil::kGoodProject / "project.yaml");
    // Both the language's key and its "Language:" entry are renamed, so the project stays
    // consistent and the only new finding is the texts that language lacks.
    testutil::Replace(text, "  Français:\n", "  Klingon:\n");
    testutil::Replace(text, "Language: Français", "Language: Klingon");
    testutil::WriteFile(project + "/project.yaml", text);
    Result r = RunTool("project check " + project);
    // A language that lacks texts does not fail the check: the status stays 0.
    ASSERT_EQ(r.status, 0) << r.output;
    // No " more" means the list is printed in full rather than cut short after some names.
    EXPECT_EQ(r.output.find(" more"), std::string::npos) << r.output;
    // The first name in the list and the count of 57 are checked here; the last name, at the end
    // of a line, is checked below. Together they bound the whole list.
    EXPECT_NE(r.output.find("language 'Klingon' lacks 57 texts the runtime shows: AUTORUN_ERROR_ADMINRIGHTS, "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(", INSTALL_UNINST_DONE_MESSAGE\n"), std::string::npos) << r.output;
}

// A command line that lacks something must exit with status 2 and print exactly one line naming
// what is missing.
TEST(ProjectChecks, CommandLinesThatLackSomethingSayWhat) {
    static const struct {
        const char* args;
        const char* message;
    } kCases[] = {
        {"project build PROJECT", "disctool: project build: no output folder given: add -o DISC\n"},
        {"project build -o disc", "disctool: project build: no PROJECT given (see 'disctool project build --help')\n"},
        {"project build a b -o disc", "disctool: project build: one PROJECT only; 'b' is one too many\n"},
        {"project preview PROJECT", "disctool: project preview: no output folder given: add -o DIR\n"},
        {"project decompile Setup.exe", "disctool: project decompile: no output folder given: add -o DIR\n"},
        {"project check", "disctool: project check: no PROJECT given (see 'disctool project check --help')\n"},
    };
    // The whole output is compared, so nothing else, such as a usage text, may be printed
    // alongside the message.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        Result r = RunTool(c.args);
        // Status 2 marks a wrong command line, apart from the 1 that a failed project check gives.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output, c.message);
    }
    Result version = RunTool("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with start position 0 can only match at position 0, so this tests that the output
    // begins with "disctool ".
    EXPECT_EQ(version.output.rfind("disctool ", 0), 0u) << version.output;
}

// Every command reads its arguments through one parser: the forms of options,
// a missing value, an unknown option and --help keep each command's answer.
TEST(ProjectChecks, OptionFormsKeepEachCommandsAnswer) {
    // Only the first line is compared, since a usage answer may go on with more lines.
    static const struct {
        const char* args;
        int status;
        const char* firstLine;
    } kCases[] = {
        {"project build -o", 2, "disctool: -o needs a value"},
        {"project new --languages", 2, "disctool: --languages needs a value"},
        {"project check --bogus x", 2, "disctool: unknown option '--bogus'"},
        {"project new -x d", 2, "disctool: project new: unknown option '-x'"},
        {"project new --bogus --help", 2, "disctool: project new: unknown option '--bogus'"},  // in order
        {"project new a --help", 0, "usage: disctool project new DIR [--languages English,Deutsch,...]"},
        {"pack create --threads", 2, "disctool: pack create: --threads must be 1 to 1024"},
        {"pack create --threadsX a b", 2, "disctool: pack create: unknown option '--threadsX'"},
        {"pack verify x --threads=99", 2, "disctool: pack verify: --threads must be 0 to 4"},
        {"pack extract x -C", 2, "usage: disctool pack extract FILE [ENTRY...] -C DIR [--threads N]"},
        {"pe extract a b c -o", 2, "disctool: pe: wrong arguments"},
        {"tree dump x --help", 0, "usage: disctool tree dump FILE"},
        {"ini dump -h", 0, "usage: disctool ini dump FILE"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        Result r = RunTool(c.args);
        EXPECT_EQ(r.status, c.status);
        // When the output has no newline, find returns npos and substr takes the whole output, so
        // one-line and multi-line answers compare the same way.
        EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.firstLine);
    }
}
