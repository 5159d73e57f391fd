// The Windows ANSI code pages a language's texts are stored in. A project
// writes its texts in UTF-8; the runtime shows byte strings, which read right
// on a Windows whose ANSI code page is the one they were written in, so each
// language's texts are stored in the code page of that language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class DataGroup;
}

namespace disctool {

inline constexpr int kWesternCodePage = 1252;

// The code pages texts can be stored in, in ascending order.
const std::vector<int>& KnownCodePages();
bool IsKnownCodePage(int codePage);
// "Cyrillic", "Japanese (Shift JIS)", ...; "" for an unknown code page.
const char* CodePageTitle(int codePage);

// A LANGID as a project writes it, decimal ("1049") or hexadecimal
// ("0x0419"); -1 when it is not one.
int ParseLangId(const std::string& text);
// The ANSI code page of a Windows set to that language: the primary language
// decides, for Chinese and Serbian the sublanguage too; 1252 for the rest.
int CodePageOfLangId(int langid);

// Where a conversion stopped: the byte offset in the input, the character
// there (U+FFFD when the input is not UTF-8 there) and its bytes.
struct Unconvertible {
    size_t offset = 0;
    uint32_t character = 0;
    std::string utf8;    // the character's bytes as the source has them
    bool notUtf8 = false;
};

// UTF-8 to the code page; false (and *bad) at the first character the code
// page lacks or the first byte that is not UTF-8. *out is untouched then.
bool Utf8ToCodePage(std::string_view utf8, int codePage, std::string* out, Unconvertible* bad = nullptr);
// The code page's bytes as UTF-8; false when a byte (or byte pair) stands
// for no character of it, *out then holding the text with that byte as the
// character of the same number.
bool CodePageToUtf8(std::string_view bytes, int codePage, std::string* out);

// The code page a language group of a project tree says its texts are in
// (its "CodePage" value), 1252 when it names none.
int CodePageOfLanguage(const core::DataGroup& texts);
// A language's name (the key of its group) as UTF-8, read in its code page.
std::string LanguageNameUtf8(const core::DataGroup& tree, const std::string& name);

// The character that starts at utf8[at] and its length in bytes; U+FFFD and
// 1 when the bytes there are not UTF-8.
uint32_t DecodeCharacter(std::string_view utf8, size_t at, size_t* length);

// "U+0416 'Ж'": a character as the tool's messages name it.
std::string DescribeCharacter(const Unconvertible& c);

}  // namespace disctool
