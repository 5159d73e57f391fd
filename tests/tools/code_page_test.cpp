// Each language's texts in its own Windows code page: named by the language
// (CodePage) or taken from its ID, converted from the source's UTF-8 with
// the bytes Windows has for them, a character the code page lacks named with
// its place, and decompiled back to the same UTF-8.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/data_group.h"
#include "project_fixture.h"
#include "run_tool.h"

namespace {

using testutil::Result;
using testutil::RunTool;

// The good project with its French language replaced by the given ones
// (each a block of lines under "Languages:"), each with the fixture's objects.
std::string ProjectWithLanguages(const testutil::TempFolder& dir, const std::string& languages,
                                 const std::string& rootLines = "") {
    // CopyGoodProject makes the copy in dir, but the YAML is read from the fixture itself and
    // written over the copy. Each call therefore edits the unmodified fixture text.
    const std::string project = testutil::CopyGoodProject(dir);
    std::string text = testutil::ReadFile(testutil::kGoodProject / "project.yaml");
    // This block must match the fixture's French language exactly. languages replaces it whole, so
    // the French texts, background and objects are gone from the result and only the given
    // languages plus English remain.
    const std::string french = "  Français:\n    Texts: {TITLE: Épreuve, AUTORUN_ERROR: Erreur}\n"
                               "    Background: pictures/background.png\n    Objects:\n"
                               "      - {Controller: Install, XPos: 0, YPos: 0, Image1: pictures/button-1.png}\n"
                               "      - {Controller: Info, XPos: 8, YPos: 8, Image1: pictures/button-2.png}\n";
    testutil::Replace(text, french, languages);
    // French no longer exists, so the reference to it is pointed at English, keeping every
    // language the project names defined.
    testutil::Replace(text, "Language: Français", "Language: English");
    // rootLines is appended directly after "Width: 16", so it must start with "\n" to become its
    // own root-level line, as every caller passes it.
    testutil::Replace(text, "Width: 16", "Width: 16" + rootLines);
    testutil::WriteFile(project + "/project.yaml", text);
    return project;
}

// Builds one block in the indentation the "Languages:" section uses: two spaces for the name, four
// for its keys. lines carries extra keys such as ID, CodePage or RightAligned and must end in
// "\n". The title is inserted as is, so callers add YAML quotes or a {File: ...} form themselves.
std::string Language(const std::string& name, const std::string& lines, const std::string& title) {
    return "  " + name + ":\n" + lines + "    Texts:\n      TITLE: " + title +
           "\n    Objects:\n      - {Controller: Install, XPos: 0, YPos: 0, Width: 8, Height: 4}\n"
           "      - {Controller: Info, XPos: 8, YPos: 8, Width: 8, Height: 4}\n";
}

// Gives null when there is no Languages group, no value for language, the value is not a group, or
// key is absent. Callers ASSERT on the result before using it.
const core::DataValue* LanguageValue(const core::DataGroup& tree, const std::string& language, const std::string& key) {
    const core::DataValue* l = tree.FindGroup("Languages") ? tree.FindGroup("Languages")->FindValue(language) : nullptr;
    return l && l->Group() ? l->Group()->FindValue(key) : nullptr;
}

// Every code page the tool writes, with a text and the bytes Windows stores it as.
TEST(CodePage, TextsConvertToTheBytesOfTheirCodePage) {
    // Each case names a code page, the source text in UTF-8 and the bytes the built tree must hold
    // for it.
    static const struct {
        int codePage;
        const char* utf8;
        std::string bytes;
    } kCases[] = {
        {1255, "שָׁלוֹם", "\xF9\xC8\xD1\xEC\xE5\xC9\xED"},  // with its vowel points
        {1251, "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {1251, "Ёё № €", "\xA8\xB8 \xB9 \x88"},
        {1250, "Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
        {1250, "Příliš žluťoučký", "P\xF8\xEDli\x9A \x9Elu\x9Do\x75\xE8k\xFD"},
        {932, "日本語ソフト", "\x93\xFA\x96\x7B\x8C\xEA\x83\x5C\x83\x74\x83\x67"},
        {932, "①～", "\x87\x40\x81\x60"},  // Windows' own additions to Shift JIS
        {1253, "Ελληνικά", "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC"},
        {1254, "Türkçe ğış İ", "T\xFCrk\xE7" "e \xF0\xFD\xFE \xDD"},
        {936, "中文简体", "\xD6\xD0\xCE\xC4\xBC\xF2\xCC\xE5"},
        {950, "中文繁體", "\xA4\xA4\xA4\xE5\xC1\x63\xC5\xE9"},
        {949, "한국어똠", "\xC7\xD1\xB1\xB9\xBE\xEE\x8C\x63"},  // 똠 only in Windows' Unified Hangul
        {1256, "عربي", "\xDA\xD1\xC8\xED"},
        {1257, "Lietuvių ąčę", "Lietuvi\xF8 \xE0\xE8\xE6"},
        {874, "ไทย", "\xE4\xB7\xC2"},
        {1258, "Tiếng Việt", "Ti\xEA\xEC" "ng Vi\xEA\xF2t"},  // letters and their tone marks
        {1252, "Épreuve €", "\xC9preuve \x80"},
    };
    // All cases share one project as languages L0, L1, … in table order, each forcing its code
    // page with CodePage. One build then covers every case, and index i links a case to its
    // language. The title is wrapped in double quotes so YAML reads it as a plain string.
    std::string languages;
    for (size_t i = 0; i < std::size(kCases); ++i)
        languages += Language("L" + std::to_string(i), "    CodePage: " + std::to_string(kCases[i].codePage) + "\n",
                              std::string("\"") + kCases[i].utf8 + "\"");
    testutil::TempFolder dir("codepagebytes");
    const std::string project = ProjectWithLanguages(dir, languages);
    // The build writes project.vgf under disc; the tree is loaded from there and read per
    // language.
    Result r = RunTool("project build " + project + " -o " + dir.File("disc") + " --no-runtime --method none");
    ASSERT_EQ(r.status, 0) << r.output;
    core::DataGroup tree;
    ASSERT_TRUE(tree.Load((dir.File("disc") + "/project.vgf").c_str()));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(std::to_string(kCases[i].codePage) + " " + kCases[i].utf8);
        const core::DataValue* title = LanguageValue(tree, "L" + std::to_string(i), "TITLE");
        ASSERT_TRUE(title && title->TextObject());
        // Byte-for-byte comparison, so a wrong code page or lost vowel marks show up as a
        // mismatch.
        EXPECT_EQ(title->Text(), kCases[i].bytes);
    }
    // Read back in the same code pages, composed or not, they give the same bytes again.
    Result d = RunTool("project decompile " + dir.File("disc") + " -o " + dir.File("source"));
    ASSERT_EQ(d.status, 0) << d.output;
    Result again = RunTool("project build " + dir.File("source") + " -o " + dir.File("again") +
                           " --no-runtime --method none");
    ASSERT_EQ(again.status, 0) << again.output;
    // == inside EXPECT_TRUE keeps a failure from printing both whole binary files.
    EXPECT_TRUE(testutil::ReadFile(dir.File("disc") + "/project.vgf") ==
                testutil::ReadFile(dir.File("again") + "/project.vgf"));
}

// Each language gives only an ID, in decimal or with a 0x prefix, and no CodePage. The build must
// store the code page that ID selects as an integer CodePage value.
TEST(CodePage, ALanguageWithoutCodePageTakesTheOneOfItsId) {
    static const struct {
        const char* id;
        int codePage;
    } kCases[] = {
        {"1037", 1255}, {"1049", 1251}, {"1045", 1250}, {"1029", 1250}, {"1032", 1253}, {"1055", 1254},
        {"1041", 932},  {"2052", 936},  {"4100", 936},  {"1028", 950},  {"3076", 950},  {"1042", 949},
        {"1033", 1252}, {"1031", 1252}, {"2057", 1252}, {"1058", 1251}, {"1050", 1250}, {"3098", 1251},
        {"2074", 1250}, {"1025", 1256}, {"1054", 874},  {"1066", 1258}, {"1063", 1257}, {"0x0419", 1251},
        {"0x0c04", 950}, {"Russian", 1252},  // not a LANGID: the names decide, and no built-in language is "L25"
    };
    std::string languages;
    for (size_t i = 0; i < std::size(kCases); ++i)
        languages += Language("L" + std::to_string(i), std::string("    ID: \"") + kCases[i].id + "\"\n", "x");
    testutil::TempFolder dir("codepageid");
    const std::string project = ProjectWithLanguages(dir, languages);
    Result r = RunTool("project build " + project + " -o " + dir.File("disc") + " --no-runtime --method none");
    ASSERT_EQ(r.status, 0) << r.output;
    core::DataGroup tree;
    ASSERT_TRUE(tree.Load((dir.File("disc") + "/project.vgf").c_str()));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].id);
        const core::DataValue* codePage = LanguageValue(tree, "L" + std::to_string(i), "CodePage");
        // !TextObject() checks that CodePage is stored as a number, not as text.
        ASSERT_TRUE(codePage && !codePage->TextObject());
        EXPECT_EQ(codePage->Int(), kCases[i].codePage);
    }
}

TEST(CodePage, EachLanguagesTextsAreStoredInItsCodePage) {
    testutil::TempFolder dir("codepages");
    // The root-level "RightAligned: false" is set so the Hebrew language's own true can be told
    // apart from the project's value.
    const std::string project = ProjectWithLanguages(
        dir,
        Language("עברית", "    ID: \"1037\"\n    RightAligned: true\n", "שָׁלוֹם") +
            Language("Русский", "    ID: \"1049\"\n", "Привет") +
            Language("Polski", "    ID: \"0x0415\"\n", "Zażółć") +
            Language("日本語", "    CodePage: 932\n", "日本語ソフト") +
            Language("Ελληνικά", "    CodePage: 1253\n    ID: \"1049\"\n", "Ελληνικά"),  // CodePage wins over ID
        "\nRightAligned: false");
    Result r = RunTool("project build " + project + " -o " + dir.File("disc") + " --no-runtime --method none");
    ASSERT_EQ(r.status, 0) << r.output;
    core::DataGroup tree;
    ASSERT_TRUE(tree.Load((dir.File("disc") + "/project.vgf").c_str()));

    // Group names are stored in the language's code page too, so lookups use the converted bytes
    // rather than the UTF-8 names. The fixture's English stays in 1252 with its own title.
    static const struct {
        std::string language;  // the group's name as stored
        int codePage;
        bool rightAligned;
        std::string title;
    } kLanguages[] = {
        {"\xF2\xE1\xF8\xE9\xFA", 1255, true, "\xF9\xC8\xD1\xEC\xE5\xC9\xED"},
        {"\xD0\xF3\xF1\xF1\xEA\xE8\xE9", 1251, false, "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"Polski", 1250, false, "Za\xBF\xF3\xB3\xE6"},
        {"\x93\xFA\x96\x7B\x8C\xEA", 932, false, "\x93\xFA\x96\x7B\x8C\xEA\x83\x5C\x83\x74\x83\x67"},
        {"\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC", 1253, false, "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC"},
        {"English", 1252, false, "Fixture"},
    };
    for (const auto& l : kLanguages) {
        SCOPED_TRACE(l.language);
        const core::DataValue* title = LanguageValue(tree, l.language, "TITLE");
        ASSERT_TRUE(title && title->TextObject());
        EXPECT_EQ(title->Text(), l.title);
        // The Name value must hold the same converted bytes as the group's key.
        const core::DataValue* name = LanguageValue(tree, l.language, "Name");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->Text(), l.language);
        const core::DataValue* codePage = LanguageValue(tree, l.language, "CodePage");
        ASSERT_TRUE(codePage && !codePage->TextObject());
        EXPECT_EQ(codePage->Int(), l.codePage);
        // Only Hebrew sets RightAligned, yet every language must carry a boolean value, false
        // where it was not given.
        const core::DataValue* right = LanguageValue(tree, l.language, "RightAligned");
        ASSERT_TRUE(right && !right->TextObject());
        EXPECT_EQ(right->Bool(), l.rightAligned);
    }
    EXPECT_FALSE(tree.GetValue("RightAligned").Bool());  // the project's own stays as it was
}

// Each case must make check fail with status 1 and exactly one error, naming file, place, key,
// character and code page. The expected places follow from the text that ProjectWithLanguages and
// Language produce; editing the fixture or either helper moves them.
TEST(CodePage, ACharacterALanguageCannotStoreIsNamedWithItsKeyAndPlace) {
    static const struct {
        std::string languages, rootLines;
        std::string file;  // where the message is; "" for project.yaml
        std::string message;
    } kCases[] = {
        {Language("עברית", "    ID: \"1037\"\n", "שלום Жук"), "", "",
         ":40:19: 'TITLE': U+0416 'Ж' is not in code page 1255 (Hebrew) that the texts of language 'עברית' are "
         "stored in"},
        {Language("Русский", "    ID: \"1049\"\n", "\"Ошибка ✓\""), "", "",
         ":40:22: 'TITLE': U+2713 '✓' is not in code page 1251 (Cyrillic) that the texts of language 'Русский' are "
         "stored in"},
        {Language("Polski", "    CodePage: 1250\n", "Łódź ß ж"), "", "",
         ":40:21: 'TITLE': U+0436 'ж' is not in code page 1250 (Central European) that the texts of language "
         "'Polski' are stored in"},
        {Language("Klingon", "", "Ж"), "", "",
         ":39:14: 'TITLE': U+0416 'Ж' is not in code page 1252 (Western European) that the texts of language "
         "'Klingon' are stored in (give the language its ID, a Windows LANGID, or its CodePage)"},
        {Language("日本語", "    ID: \"1041\"\n", "{File: title.txt}"), "", "title.txt",
         ":2:4: 'TITLE': U+20AC '€' is not in code page 932 (Japanese (Shift JIS)) that the texts of "
         "language '日本語' are stored in"},
        {Language("Klingon", "    ID: \"1033\"\n", "{File: latin1.txt}"), "", "latin1.txt",
         ":1:4: 'TITLE': the byte 0xE9, which is not UTF-8 (save the file as UTF-8)"},
        {"", "\nAltApplicationName: Программа", "",
         ":6:21: 'AltApplicationName': U+041F 'П' is not in code page 1252 (Western European) that the project's "
         "own texts are stored in: give the text to each language (Texts) and write its [KEY] here"},
        {Language("Greek", "    CodePage: 1200\n", "x"), "", "",
         ":38:15: 'CodePage' must be one of the Windows code pages 874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, "
         "1254, 1255, 1256, 1257, 1258"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        testutil::TempFolder dir("codepagemessage");
        const std::string project = ProjectWithLanguages(dir, c.languages, c.rootLines);
        // Both side files are written for every case. Only the cases that give the title as {File:
        // ...} read them. The second holds the byte the expected message reports as not UTF-8.
        testutil::WriteFile(project + "/title.txt", "ウィンドウ\n価格 €\n");
        testutil::WriteFile(project + "/latin1.txt", "Caf\xE9\n");
        Result r = RunTool("project check " + project);
        EXPECT_EQ(r.status, 1) << r.output;
        // Errors are taken from messages about the file where the case expects its error:
        // project.yaml, or the side file the title was read from.
        testutil::Messages m = testutil::MessagesAbout(r.output, c.file.empty() ? "project.yaml:" : c.file + ":");
        ASSERT_EQ(m.errors.size(), 1u) << r.output;
        EXPECT_NE(m.errors[0].find((c.file.empty() ? "project.yaml" : c.file) + c.message), std::string::npos)
            << m.errors[0];
    }
}

// The character's second byte in code page 932 is "|", which the runtime treats as a line break.
// check still succeeds with status 0 and no errors, and only warns at the character's place.
TEST(CodePage, ADoubleByteCharacterEndingInTheBarIsAWarning) {
    testutil::TempFolder dir("codepagebar");
    const std::string project = ProjectWithLanguages(dir, Language("日本語", "    ID: \"1041\"\n", "ソフトポ"));
    Result r = RunTool("project check " + project);
    EXPECT_EQ(r.status, 0) << r.output;
    testutil::Messages m = testutil::MessagesAbout(r.output);
    EXPECT_TRUE(m.errors.empty()) << r.output;
    bool found = false;
    // Warnings are scanned rather than indexed, so other warnings may appear in any order.
    for (const std::string& w : m.warnings)
        found |= w.find("project.yaml:40:17: warning: 'TITLE': U+30DD 'ポ' is stored as 83 7C in code page 932, and "
                        "the runtime shows a 7C (\"|\") as a line break") != std::string::npos;
    EXPECT_TRUE(found) << r.output;
}

TEST(CodePage, DecompileReadsEachLanguageInItsCodePageAndBuildsTheSameTree) {
    testutil::TempFolder dir("codepageround");
    // Four languages get their code page three ways: by ID, by CodePage, and by ID with an
    // explicit RightAligned. Every name but the default English lies outside code page 1252.
    const std::string project = ProjectWithLanguages(
        dir,
        Language("עברית", "    ID: \"1037\"\n    RightAligned: true\n", "שָׁלוֹם") +
            Language("Русский", "    ID: \"1049\"\n", "Привет") + Language("Čeština", "    CodePage: 1250\n", "Příliš žluťoučký") +
            Language("日本語", "    ID: \"1041\"\n    RightAligned: false\n", "日本語ソフト"));
    std::string yaml = testutil::ReadFile(project + "/project.yaml");
    // The indented Language reference now names Русский, so a non-Latin language name is checked
    // as a value as well as a key.
    testutil::Replace(yaml, "        Language: English", "        Language: Русский");
    // The default language becomes Japanese, and the root gains RightAligned true, so both root
    // values must survive the round trip.
    testutil::Replace(yaml, "DefaultLanguage: English", "DefaultLanguage: 日本語\nRightAligned: true");
    testutil::WriteFile(project + "/project.yaml", yaml);
    Result b = RunTool("project build " + project + " -o " + dir.File("disc") + " --no-runtime --method none");
    ASSERT_EQ(b.status, 0) << b.output;
    Result d = RunTool("project decompile " + dir.File("disc") + " -o " + dir.File("source"));
    ASSERT_EQ(d.status, 0) << d.output;
    EXPECT_EQ(d.output.find("warning"), std::string::npos) << d.output;
    const std::string source = testutil::ReadFile(dir.File("source") + "/project.yaml");
    for (const char* utf8 : {"DefaultLanguage: 日本語", "Language: Русский", "TITLE: Привет", "TITLE: 日本語ソフト",
                             "  Čeština:\n", "TITLE: Příliš žluťoučký", "  עברית:\n"}) {
        SCOPED_TRACE(utf8);
        EXPECT_NE(source.find(utf8), std::string::npos) << source;
    }
    Result again = RunTool("project build " + dir.File("source") + " -o " + dir.File("again") +
                           " --no-runtime --method none");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(testutil::ReadFile(dir.File("disc") + "/project.vgf") ==
                testutil::ReadFile(dir.File("again") + "/project.vgf"));
}

// The version resource is UTF-16: a product name from the default language
// is read in that language's code page.
TEST(CodePage, TheVersionResourceReadsTheDefaultLanguagesCodePage) {
    testutil::TempFolder dir("codepageversion");
    // Russian is set as the default language below, so the product name used by the version
    // resource comes from a code page 1251 language.
    const std::string project = ProjectWithLanguages(dir, Language("Русский", "    ID: \"1049\"\n", "Привет"));
    std::string yaml = testutil::ReadFile(project + "/project.yaml");
    testutil::Replace(yaml, "DefaultLanguage: English", "DefaultLanguage: Русский");
    testutil::WriteFile(project + "/project.yaml", yaml);
    // A real runtime executable from the disc fixtures is given, so Setup.exe is written and
    // carries a version resource.
    const std::string runtime = std::string(DISC_FIXTURES_DIR) + "/pe/tiny32.exe";
    Result b = RunTool("project build " + project + " -o " + dir.File("disc") + " --runtime " + runtime +
                       " --method none");
    ASSERT_EQ(b.status, 0) << b.output;
    // Resource type 16 is the Windows version resource type; entry 1 is extracted to version.bin.
    Result x = RunTool("pe extract " + dir.File("disc") + "/Setup.exe 16 1 -o " + dir.File("version.bin"));
    ASSERT_EQ(x.status, 0) << x.output;
    const std::string resource = testutil::ReadFile(dir.File("version.bin"));
    // The length 14 is passed because the literal holds NUL bytes. The constructor without it
    // would stop at the first NUL and search for only part of the name.
    const std::string privet("\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\0\0", 14);  // UTF-16LE, ended
    EXPECT_NE(resource.find(privet), std::string::npos);
}

}  // namespace
