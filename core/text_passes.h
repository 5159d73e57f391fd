// The text passes every visible text goes through: the language pass that
// replaces "[KEY]" with the current language's text, and the full expansion
// that also fills the project's placeholders and the wizard's folders.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/data_group.h"

namespace core {

// Language name (byte-exact, case significant) -> that language's texts.
using LanguageTable = std::map<std::string, core::DataGroup>;

// Whether byte starts a two-byte character in codePage (0: the system's ANSI
// code page). The passes step over such characters whole: in the double-byte
// code pages the second byte may be a '|', '[' or a backslash (ポ is 83 7C in 932).
using LeadByteRule = bool (*)(unsigned codePage, unsigned char byte);

// The lead bytes of the four double-byte ANSI code pages (932, 936, 949,
// 950); false for every byte of any other code page. Windows answers the
// same with IsDBCSLeadByteEx; this table serves where that is not at hand.
bool DoubleByteLeadByte(unsigned codePage, unsigned char byte);

// The code page a language's texts are stored in: its "CodePage" value, or 0
// (the system's ANSI code page) for a language that names none, as older
// discs do.
unsigned LanguageCodePage(const core::DataGroup& texts);
// The language's own "RightAligned" where it has one, else projectValue.
bool LanguageRightAligned(const core::DataGroup& texts, bool projectValue);

// What the passes read; the menu window and the uninstaller fill it from their own state.
struct TextSources {
    const LanguageTable* languages = nullptr;
    std::string_view currentLanguage;
    std::string_view launchFolder;
    std::string_view applicationName;
    std::string_view altApplicationName;
    std::string_view applicationId;
    // Tells the double-byte characters of the current language's code page;
    // without one every byte is a character of its own.
    LeadByteRule leadByte = nullptr;
};

// The two folders the installer wizard contributes to ExpandText.
struct WizardFolders {
    std::string targetFolder;
    std::string startMenu;
};

// "[KEY]" -> the current language's text, "|" -> line feed, and the
// special tokens "[CurrentLanguage]" and "[LaunchFolder]". An unknown
// current language leaves the text exactly as it is.
std::string TranslateText(std::string_view text, const TextSources& sources);

// "[ApplicationName]", "[AltApplicationName]", "[ApplicationID]" with the
// raw project values, and, with a wizard, "[TargetFolder]" and "[StartMenu]".
std::string PlaceholderPass(std::string_view text, const TextSources& sources, const WizardFolders* wizard);

// Three rounds of TranslateText and PlaceholderPass (placeholders whose
// values are text keys resolve), then CollapseBackslashes.
std::string ExpandText(std::string_view text, const TextSources& sources, const WizardFolders* wizard);

// Every run of backslashes shrinks to one, except that a pair at the very
// start (a network path) stays a pair. The second byte of a double-byte
// character (表 is 95 5C in 932) is no backslash.
std::string CollapseBackslashes(std::string_view text, LeadByteRule leadByte = nullptr, unsigned codePage = 0);

}  // namespace core
