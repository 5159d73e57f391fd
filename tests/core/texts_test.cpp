#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_passes.h"

using namespace core;

namespace {

// English and German texts; English also carries texts named like the two
// special tokens, which must lose against them.
LanguageTable Languages() {
    LanguageTable table;
    core::DataGroup& en = table["English"];
    en.SetValue("Name", core::DataValue("English"));
    en.SetValue("TITLE", core::DataValue("Hello"));
    en.SetValue("APP_TITLE", core::DataValue("Demo Game"));
    en.SetValue("EDITION", core::DataValue("[ApplicationID] Deluxe"));
    en.SetValue("SHORT", core::DataValue("DG"));
    en.SetValue("CurrentLanguage", core::DataValue("not this"));
    en.SetValue("LaunchFolder", core::DataValue("nor this"));
    en.SetValue("BAR", core::DataValue("x|y"));
    table["German"].SetValue("TITLE", core::DataValue("Hallo"));
    return table;
}

struct Sources {
    LanguageTable languages = Languages();
    TextSources Get(const char* language, const char* appName = "[APP_TITLE]", const char* appId = "[SHORT]") {
        TextSources s;
        s.languages = &languages;
        s.currentLanguage = language;
        s.launchFolder = "D:\\";
        s.applicationName = appName;
        s.altApplicationName = "Alt";
        s.applicationId = appId;
        return s;
    }
};

}  // namespace

TEST(TranslateText, LanguagePass) {
    static const struct {
        const char* language;
        const char* text;
        const char* expected;
    } cases[] = {
        {"English", "a|b", "a\nb"},
        {"French", "a|b", "a|b"},  // unknown language: not even the bar changes
        {"French", "[TITLE]", "[TITLE]"},
        {"English", "[TITLE], world", "Hello, world"},
        {"German", "[TITLE]", "Hallo"},
        {"English", "[title]", "[title]"},  // keys match byte-exact
        {"English", "[MISSING] [TITLE]", "[MISSING] Hello"},
        {"English", "[CurrentLanguage]", "English"},
        {"English", "[LaunchFolder]Setup.exe", "D:\\Setup.exe"},
        {"English", "[Name]", "English"},
        {"English", "[ApplicationName]", "[ApplicationName]"},  // a placeholder, not a text
        {"English", "[BAR]", "x\ny"},      // a bar in a text breaks the line as one typed here does
        {"English", "[EDITION]", "[ApplicationID] Deluxe"},  // but replacements are not scanned again
        {"English", "", ""},
        {"English", "[TITLE", "[TITLE"},
    };
    Sources sources;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TranslateText(cases[i].text, sources.Get(cases[i].language)), cases[i].expected) << "case " << i;
    }
    TextSources none;
    EXPECT_EQ(TranslateText("a|b", none), "a|b");
}

TEST(ExpandText, PlaceholdersAndFolders) {
    static const struct {
        const char* text;
        bool wizard;
        const char* expected;
    } cases[] = {
        // ApplicationName holds a key: resolved by the next round.
        {"Install [ApplicationName]", false, "Install Demo Game"},
        {"[AltApplicationName] / [ApplicationID]", false, "Alt / DG"},
        // Three levels: placeholder -> key -> placeholder -> key.
        {"[EDITION]", false, "DG Deluxe"},
        {"[TargetFolder]\\bin", false, "[TargetFolder]\\bin"},  // no wizard, no folders
        {"[TargetFolder]\\bin", true, "C:\\Games\\Demo\\bin"},
        {"[StartMenu]|[TITLE]", true, "Demo\nHello"},
        {"\\\\server\\\\share\\\\\\dir", false, "\\\\server\\share\\dir"},
        {"\\\\\\\\server\\x", false, "\\\\server\\x"},
        {"C:\\\\Games\\\\Demo\\", false, "C:\\Games\\Demo\\"},
        {"a\\\\", false, "a\\"},
        {"\\", false, "\\"},
        {"[CurrentLanguage]", false, "English"},
    };
    Sources sources;
    WizardFolders folders{"C:\\Games\\Demo\\", "Demo"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ExpandText(cases[i].text, sources.Get("English"), cases[i].wizard ? &folders : nullptr),
                  cases[i].expected)
            << "case " << i;
    }
}

TEST(ExpandText, FourthLevelStaysUnresolved) {
    // ApplicationName -> [LEVEL2] -> [ApplicationID] -> [LEVEL4] -> text: one
    // round too many, so the last key stays.
    Sources sources;
    sources.languages["English"].SetValue("LEVEL2", core::DataValue("[ApplicationID]"));
    sources.languages["English"].SetValue("LEVEL4", core::DataValue("[ApplicationName]"));
    EXPECT_EQ(ExpandText("[ApplicationName]", sources.Get("English", "[LEVEL2]", "[LEVEL4]"), nullptr),
              "[LEVEL2]");
}

TEST(ExpandText, LongTextsKeepEveryByte) {
    // Keys, doubled backslashes and a network path well past 8 KB.
    std::string text = "\\\\host\\\\share";
    std::string expected = "\\\\host\\share";
    for (int i = 0; i < 3000; ++i) {
        text += "[TITLE]\\\\|";
        expected += "Hello\\\n";
    }
    text += "end";
    expected += "end";
    ASSERT_GT(text.size(), 20000u);
    Sources sources;
    EXPECT_EQ(ExpandText(text, sources.Get("English"), nullptr), expected);
    EXPECT_EQ(TranslateText(std::string(70000, 'x') + "[TITLE]", sources.Get("English")),
              std::string(70000, 'x') + "Hello");
}

namespace {

// A language whose texts are stored in codePage, as disctool stores them.
void AddCodePageLanguage(LanguageTable& table, const char* name, int32_t codePage,
                         std::vector<std::pair<const char*, std::string>> texts) {
    core::DataGroup& group = table[name];
    core::DataValue page;
    page.SetInt32(codePage);
    group.SetValue("CodePage", page);
    for (const auto& [key, text] : texts) group.SetValue(key, core::DataValue(text));
}

}  // namespace

// In the double-byte code pages a character's second byte may be the byte of
// '|', '[' or a backslash; the passes must take such characters whole.
TEST(TranslateText, DoubleByteCharactersAreNotSplit) {
    Sources sources;
    // ポ (83 7C) and ー (81 5B) in 932, 丨 (81 7C) in 936, 功 (A4 7C) in 950.
    AddCodePageLanguage(sources.languages, "Japanese", 932, {{"KEY", "\x83\x7C|x"}, {"TITLE", "T"}});
    AddCodePageLanguage(sources.languages, "Chinese", 936, {{"KEY", "\x81\x7C|x"}});
    AddCodePageLanguage(sources.languages, "Taiwanese", 950, {{"KEY", "\xA4\x7C|x"}});
    // The same bytes in a single-byte code page are two characters: "ѓ|" in 1251.
    AddCodePageLanguage(sources.languages, "Russian", 1251, {{"KEY", "\x83\x7C|x"}});
    static const struct {
        const char* language;
        bool withRule;
        std::string text;
        std::string expected;
    } cases[] = {
        {"Japanese", true, "[KEY]", "\x83\x7C\nx"},
        {"Japanese", true, "\x83\x7C|y", "\x83\x7C\ny"},
        {"Japanese", true, "\x81[TITLE]", "\x81[TITLE]"},  // ー then the letters "TITLE]"
        {"Japanese", true, "a\x81", "a\x81"},              // a lead byte without its partner stays
        {"Japanese", false, "\x83\x7C|y", "\x83\n\ny"},    // what a byte-wise pass makes of it
        {"Chinese", true, "[KEY]|", "\x81\x7C\nx\n"},
        {"Taiwanese", true, "[KEY]", "\xA4\x7C\nx"},
        {"Russian", true, "[KEY]", "\x83\n\nx"},
        {"Russian", true, "\x83\x7C", "\x83\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        TextSources s = sources.Get(cases[i].language);
        if (cases[i].withRule) s.leadByte = DoubleByteLeadByte;
        EXPECT_EQ(TranslateText(cases[i].text, s), cases[i].expected);
    }
}

TEST(ExpandText, BackslashAsSecondByteIsKept) {
    Sources sources;
    // 表 is 95 5C in 932: the folder "表" then a separator.
    AddCodePageLanguage(sources.languages, "Japanese", 932, {{"DIR", "C:\\\x95\x5C\\\\x"}});
    AddCodePageLanguage(sources.languages, "Russian", 1251, {{"DIR", "C:\\\x95\x5C\\\\x"}});
    static const struct {
        const char* language;
        const char* text;
        std::string expected;
    } cases[] = {
        {"Japanese", "[DIR]", "C:\\\x95\x5C\\x"},
        {"Japanese", "[TargetFolder]\\\\bin", "D:\\\x95\x5C\\bin"},
        {"Russian", "[DIR]", "C:\\\x95\\x"},  // •\ in 1251: the backslashes are one run
    };
    WizardFolders folders{"D:\\\x95\x5C\\", "Menu"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        TextSources s = sources.Get(cases[i].language);
        s.leadByte = DoubleByteLeadByte;
        EXPECT_EQ(ExpandText(cases[i].text, s, &folders), cases[i].expected);
    }
}

TEST(LanguageSettings, CodePageAndRightAligned) {
    static const struct {
        int type;  // 0 none, 1 int32, 2 text, 3 bool
        int32_t codePage;
        unsigned expectedCodePage;
        int rightAligned;  // -1 none, else the stored flag
        bool projectRightAligned;
        bool expectedRightAligned;
    } cases[] = {
        {0, 0, 0, -1, false, false},      // an older disc: the system's code page, the project's flag
        {0, 0, 0, -1, true, true},
        {1, 1255, 1255, 1, false, true},  // a language overrides the project either way
        {1, 1252, 1252, 0, true, false},
        {1, 932, 932, -1, true, true},
        {1, -1, 0, -1, false, false},     // not a code page
        {2, 1251, 0, -1, false, false},   // a text is not a number
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        core::DataGroup texts;
        texts.SetValue("Name", core::DataValue("x"));
        core::DataValue page;
        page.SetInt32(cases[i].codePage);
        if (cases[i].type == 1) texts.SetValue("CodePage", page);
        if (cases[i].type == 2) texts.SetValue("CodePage", core::DataValue(std::to_string(cases[i].codePage)));
        if (cases[i].rightAligned >= 0) texts.SetValue("RightAligned", core::DataValue(cases[i].rightAligned == 1));
        EXPECT_EQ(LanguageCodePage(texts), cases[i].expectedCodePage);
        EXPECT_EQ(LanguageRightAligned(texts, cases[i].projectRightAligned), cases[i].expectedRightAligned);
    }
}
