// Built-in texts: a language that lacks a standard text of the menu or the
// wizard gets it in its own words, chosen by its ID or its name; the
// project's own texts win; check names every text still missing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/data_group.h"
#include "project_fixture.h"
#include "run_tool.h"

namespace {

using testutil::Result;
using testutil::RunTool;

// A copy of the good project whose second language is named name (with the
// given ID and Name lines), and whose English language carries extra texts.
std::string ProjectWith(const testutil::TempFolder& dir, const std::string& name, const std::string& extra,
                        const std::string& englishTexts = "") {
    const std::string project = testutil::CopyGoodProject(dir);
    std::string text = testutil::ReadFile(testutil::kGoodProject / "project.yaml");
    testutil::Replace(text, "  Français:\n", "  " + name + ":\n" + extra);
    testutil::Replace(text, "Language: Français", "Language: " + name);
    testutil::Replace(text, "AUTORUN_ERROR: Error}", "AUTORUN_ERROR: Error" + englishTexts + "}");
    testutil::WriteFile(project + "/project.yaml", text);
    return project;
}

core::DataGroup BuiltTree(const testutil::TempFolder& dir, const std::string& project) {
    Result r = RunTool("project build " + project + " -o " + dir.File("disc") + " --no-runtime --method none");
    EXPECT_EQ(r.status, 0) << r.output;
    core::DataGroup tree;
    EXPECT_TRUE(tree.Load((dir.File("disc") + "/project.vgf").c_str()));
    return tree;
}

std::string TextOf(const core::DataGroup& tree, const std::string& language, const std::string& key) {
    const core::DataValue* l = tree.FindGroup("Languages") ? tree.FindGroup("Languages")->FindValue(language) : nullptr;
    const core::DataValue* t = l && l->Group() ? l->Group()->FindValue(key) : nullptr;
    return t ? t->Text() : "<none>";
}

// The keys a language without built-in texts lacks, from check's warning.
std::vector<std::string> MissingKeys(const std::string& output, const std::string& language) {
    const std::string marker = "language '" + language + "' lacks ";
    size_t at = output.find(marker);
    if (at == std::string::npos) return {};
    at = output.find(": ", at + marker.size()) + 2;
    std::vector<std::string> keys;
    std::istringstream list(output.substr(at, output.find('\n', at) - at));
    for (std::string key; std::getline(list, key, ',');) keys.push_back(key.substr(key.find_first_not_of(' ')));
    return keys;
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(BuiltinTexts, EveryBuiltInLanguageHasEveryStandardText) {
    // Klingon has no built-in texts: check lists every standard key it lacks.
    testutil::TempFolder base("builtinkeys");
    Result r = RunTool("project check " + ProjectWith(base, "Klingon", ""));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> keys = MissingKeys(r.output, "Klingon");
    keys.push_back("AUTORUN_ERROR");  // the project's own
    ASSERT_GE(keys.size(), 50u) << r.output;
    EXPECT_EQ(r.output.find(" more"), std::string::npos) << r.output;

    static const struct {
        const char* name;
        const char* next;  // INSTALL_GENERAL_NEXTBUTTON, in code page 1252
    } kLanguages[] = {
        {"Deutsch", "Weiter >"},     {"Français", "Suivant >"},  {"Español", "Siguiente >"},
        {"Italiano", "Avanti >"},    {"Nederlands", "Volgende >"}, {"Português", "Seguinte >"},
        {"Dansk", "N\xe6ste >"},     {"Svenska", "N\xe4sta >"},   {"Norsk", "Neste >"},
        {"Suomi", "Seuraava >"},
    };
    for (const auto& l : kLanguages) {
        SCOPED_TRACE(l.name);
        testutil::TempFolder dir("builtin");
        Result check = RunTool("project check " + ProjectWith(dir, l.name, ""));
        EXPECT_EQ(check.output.find("lacks"), std::string::npos) << check.output;
        core::DataGroup tree = BuiltTree(dir, dir.File("project"));
        std::string ansiName = l.name;  // the tree's names are code page 1252
        for (size_t at; (at = ansiName.find("\xc3")) != std::string::npos;)
            ansiName.replace(at, 2, 1, char(0x40 + uint8_t(ansiName[at + 1])));
        EXPECT_EQ(TextOf(tree, ansiName, "INSTALL_GENERAL_NEXTBUTTON"), l.next);
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const std::string text = TextOf(tree, ansiName, key), english = TextOf(tree, "English", key);
            EXPECT_NE(text, "<none>");
            EXPECT_FALSE(text.empty());
            // The path of an error goes where "%s" stands.
            if (key != "AUTORUN_ERROR") {
                EXPECT_EQ(Count(text, "%s"), Count(english, "%s")) << text;
            }
            EXPECT_EQ(Count(text, "%"), Count(text, "%s")) << text;
        }
    }
}

// Languages outside code page 1252: their built-in texts are stored in their
// own code page, which their name alone chooses.
TEST(BuiltinTexts, CentralEuropeanAndCyrillicLanguagesInTheirCodePages) {
    testutil::TempFolder base("builtinkeys");
    Result r = RunTool("project check " + ProjectWith(base, "Klingon", ""));
    std::vector<std::string> keys = MissingKeys(r.output, "Klingon");
    ASSERT_GE(keys.size(), 50u) << r.output;

    static const struct {
        const char* name;
        const char* lines;   // ID of the language, when given
        std::string stored;  // the language's name as stored, in its code page
        int codePage;
        std::string next;  // INSTALL_GENERAL_NEXTBUTTON as stored
        std::string back;  // INSTALL_GENERAL_BACKBUTTON as stored
    } kLanguages[] = {
        {"Polski", "", "Polski", 1250, "Dalej >", "< Wstecz"},
        {"Čeština", "", "\xC8" "e\x9Atina", 1250, "Dal\x9A\xED >", "< Zp\xECt"},
        {"Русский", "", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9", 1251, "\xC4\xE0\xEB\xE5\xE5 >",
         "< \xCD\xE0\xE7\xE0\xE4"},
        {"Lang2", "    ID: \"1045\"\n", "Lang2", 1250, "Dalej >", "< Wstecz"},
        {"Lang2", "    ID: \"0x0405\"\n", "Lang2", 1250, "Dal\x9A\xED >", "< Zp\xECt"},
        {"Lang2", "    ID: \"1049\"\n", "Lang2", 1251, "\xC4\xE0\xEB\xE5\xE5 >", "< \xCD\xE0\xE7\xE0\xE4"},
    };
    for (const auto& l : kLanguages) {
        SCOPED_TRACE(std::string(l.name) + " " + l.lines);
        testutil::TempFolder dir("builtincp");
        const std::string project = ProjectWith(dir, l.name, l.lines);
        // The fixture's French texts are in the language's code page too.
        std::string yaml = testutil::ReadFile(project + "/project.yaml");
        testutil::Replace(yaml, "TITLE: Épreuve", "TITLE: Test");
        testutil::WriteFile(project + "/project.yaml", yaml);
        Result check = RunTool("project check " + project);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(check.output.find("lacks"), std::string::npos) << check.output;
        core::DataGroup tree = BuiltTree(dir, project);
        const core::DataValue* language = tree.FindGroup("Languages")->FindValue(l.stored);
        ASSERT_TRUE(language && language->Group());
        ASSERT_TRUE(language->Group()->FindValue("CodePage"));
        EXPECT_EQ(language->Group()->FindValue("CodePage")->Int(), l.codePage);
        EXPECT_EQ(TextOf(tree, l.stored, "INSTALL_GENERAL_NEXTBUTTON"), l.next);
        EXPECT_EQ(TextOf(tree, l.stored, "INSTALL_GENERAL_BACKBUTTON"), l.back);
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const std::string text = TextOf(tree, l.stored, key), english = TextOf(tree, "English", key);
            EXPECT_NE(text, "<none>");
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(Count(text, "%s"), Count(english, "%s")) << text;
            EXPECT_EQ(Count(text, "%"), Count(text, "%s")) << text;
            // The runtime fills in [ApplicationName]; its brackets must survive.
            EXPECT_EQ(Count(text, "[ApplicationName]"), Count(english, "[ApplicationName]")) << text;
        }
    }
}

TEST(BuiltinTexts, ChosenByIdOrNameAndTheProjectsOwnWin) {
    static const struct {
        const char* name;
        const char* lines;  // ID and Name of the language
        const char* englishTexts;
        const char* language;
        const char* key;
        const char* expected;
    } kCases[] = {
        {"Lang2", "    ID: \"1031\"\n", "", "Lang2", "INSTALL_GENERAL_BACKBUTTON", "< Zur\xfc" "ck"},
        {"Lang2", "    ID: \"0x0413\"\n", "", "Lang2", "INSTALL_GENERAL_BACKBUTTON", "< Vorige"},
        {"Lang2", "    ID: \"2058\"\n", "", "Lang2", "INSTALL_GENERAL_BACKBUTTON", "< Atr\xe1s"},  // Mexican Spanish
        {"Lang2", "    Name: Svenska\n", "", "Lang2", "AUTORUN_LANGUAGE_CANCEL", "Avbryt"},
        {"german", "", "", "german", "INSTALL_GENERAL_YESBUTTON", "Ja"},
        {"Klingon", "    ID: \"1040\"\n", "", "Klingon", "INSTALL_GENERAL_NOBUTTON", "No"},  // Italian by its ID
        {"Deutsch", "", ", INSTALL_GENERAL_NEXTBUTTON: Go on", "English", "INSTALL_GENERAL_NEXTBUTTON", "Go on"},
        {"Deutsch", "", "", "English", "AUTORUN_ERROR", "Error"},
        {"Deutsch", "", "", "Deutsch", "AUTORUN_ERROR", "Erreur"},  // the project's own French word stays
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.lines + c.englishTexts);
        testutil::TempFolder dir("builtinpick");
        core::DataGroup tree = BuiltTree(dir, ProjectWith(dir, c.name, c.lines, c.englishTexts));
        EXPECT_EQ(TextOf(tree, c.language, c.key), c.expected);
    }
}

TEST(BuiltinTexts, MenuOnlyProjectsGetOnlyTheMenusTexts) {
    testutil::TempFolder dir("builtinmenu");
    const std::string project = testutil::CopyGoodProject(dir);
    std::string text = testutil::ReadFile(testutil::kGoodProject / "project.yaml");
    testutil::Replace(text, "Width: 16", "Width: 16\nUseInstaller: false");
    testutil::WriteFile(project + "/project.yaml", text);
    core::DataGroup tree = BuiltTree(dir, project);
    EXPECT_EQ(TextOf(tree, "Fran\xe7" "ais", "AUTORUN_LANGUAGE_SELECT"), "Choisissez votre langue :");
    EXPECT_EQ(TextOf(tree, "Fran\xe7" "ais", "INSTALL_WELCOME_TITLE"), "<none>");
}
