// Setup.exe's command line as an administrator's deployment tool writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/switches.h"

using namespace shell;

// The expected words show the splitter's rules: the program path is always dropped, even when
// quoted with spaces; quotes join text with spaces into one word and are removed; a backslash
// before a closing quote stays, as in "-dir=C:\A B\"; tabs separate like spaces, and repeated or
// trailing blanks add no empty words.
TEST(Switches, WordsSplitAsWindowsProgramsSplitThem) {
    static const struct {
        const char* line;
        std::vector<std::string> words;
    } kCases[] = {
        {"Setup.exe", {}},
        {"\"C:\\My Disc\\Setup.exe\" -silent", {"-silent"}},
        {"Setup.exe -dir=\"C:\\Program Files\\Demo Quest\" -log=C:\\s.log", {"-dir=C:\\Program Files\\Demo Quest", "-log=C:\\s.log"}},
        {"Setup.exe \"-dir=C:\\A B\\\"  -silent ", {"-dir=C:\\A B\\", "-silent"}},
        {"Setup.exe\t-uninst\t-silent", {"-uninst", "-silent"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandWords(c.line), c.words);
    }
}

TEST(Switches, EachSwitchAndWhatIsBad) {
    // Every switch given once: each flag is set, each value is the text after '=', nothing is bad,
    // and first keeps the first word as given.
    Switches s = ParseSwitches({"-silent", "-dir=C:\\Games\\Demo", "-group=Demo", "-lang=Deutsch", "-log=C:\\s.log",
                                "-name=Ann", "-company=Example", "-acceptlicense", "-nostartmenu", "-norestart"});
    EXPECT_TRUE(s.silent && s.Unattended() && s.acceptLicense && s.noStartMenu && s.noRestart);
    EXPECT_FALSE(s.uninst || s.help || s.progress);
    EXPECT_EQ(s.dir, "C:\\Games\\Demo");
    EXPECT_EQ(s.group, "Demo");
    EXPECT_EQ(s.lang, "Deutsch");
    EXPECT_EQ(s.log, "C:\\s.log");
    EXPECT_EQ(s.name, "Ann");
    EXPECT_EQ(s.company, "Example");
    EXPECT_TRUE(s.bad.empty());
    EXPECT_EQ(s.first, "-silent");

    // Each case lists the words ParseSwitches must reject, in order: '/' works like '-', and
    // -checkrestart and -restart are accepted, while a wrong letter case, a value switch without
    // its value, a flag given a value, a bare word or a lone prefix are each reported unchanged.
    static const struct {
        std::vector<std::string> words;
        std::vector<std::string> bad;
    } kCases[] = {
        {{"-uninst", "-silent"}, {}},
        {{"/silent", "/?"}, {}},
        {{"-checkrestart"}, {}},
        {{"-restart"}, {}},
        {{"-Silent"}, {"-Silent"}},            // switches compare exactly
        {{"-dir="}, {"-dir="}},                // a value switch without its value
        {{"-dir"}, {"-dir"}},
        {{"-silent=1"}, {"-silent=1"}},
        {{"C:\\stray"}, {"C:\\stray"}},
        {{"-", "/"}, {"-", "/"}},
        {{"-quiet"}, {"-quiet"}},              // the uninstaller's, not Setup.exe's
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(ParseSwitches(c.words).bad, c.bad);
    }
    EXPECT_TRUE(ParseSwitches({"/?"}).help);
    // Unattended is true with -progress alone, not only with -silent.
    EXPECT_TRUE(ParseSwitches({"-progress"}).Unattended());
}
