#include "tools/disctool/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/data_group.h"
#include "core/schema.h"
#include "tools/disctool/ansi_text.h"

namespace disctool {

namespace {

struct CodePageInfo {
    int codePage;
    const char* iconvName;  // glibc's name for it
    const char* title;
};

const CodePageInfo kCodePages[] = {
    {874, "CP874", "Thai"},
    {932, "CP932", "Japanese (Shift JIS)"},
    {936, "CP936", "Chinese simplified (GBK)"},
    {949, "CP949", "Korean (Unified Hangul)"},
    {950, "CP950", "Chinese traditional (Big5)"},
    {1250, "CP1250", "Central European"},
    {1251, "CP1251", "Cyrillic"},
    {1252, "CP1252", "Western European"},
    {1253, "CP1253", "Greek"},
    {1254, "CP1254", "Turkish"},
    {1255, "CP1255", "Hebrew"},
    {1256, "CP1256", "Arabic"},
    {1257, "CP1257", "Baltic"},
    {1258, "CP1258", "Vietnamese"},
};

const CodePageInfo* Find(int codePage) {
    for (const CodePageInfo& c : kCodePages)
        if (c.codePage == codePage) return &c;
    return nullptr;
}

// Primary languages (the low 10 bits of a LANGID) whose Windows does not use
// code page 1252.
const struct {
    int primary;
    int codePage;
} kPrimaryCodePages[] = {
    {0x01, 1256},  // Arabic
    {0x02, 1251},  // Bulgarian
    {0x05, 1250},  // Czech
    {0x08, 1253},  // Greek
    {0x0D, 1255},  // Hebrew
    {0x0E, 1250},  // Hungarian
    {0x11, 932},   // Japanese
    {0x12, 949},   // Korean
    {0x15, 1250},  // Polish
    {0x18, 1250},  // Romanian
    {0x19, 1251},  // Russian
    {0x1B, 1250},  // Slovak
    {0x1C, 1250},  // Albanian
    {0x1E, 874},   // Thai
    {0x1F, 1254},  // Turkish
    {0x20, 1256},  // Urdu
    {0x22, 1251},  // Ukrainian
    {0x23, 1251},  // Belarusian
    {0x24, 1250},  // Slovenian
    {0x25, 1257},  // Estonian
    {0x26, 1257},  // Latvian
    {0x27, 1257},  // Lithuanian
    {0x29, 1256},  // Persian
    {0x2A, 1258},  // Vietnamese
    {0x2F, 1251},  // Macedonian
    {0x3F, 1251},  // Kazakh
    {0x40, 1251},  // Kyrgyz
    {0x44, 1251},  // Tatar
    {0x50, 1251},  // Mongolian
};

// Closes the conversion descriptor it owns.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }
    // Back to the initial state after a failed run.
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts all of in; false at the first input it cannot convert, *stop
    // then being its offset.
    bool Run(std::string_view in, std::string* out, size_t* stop) {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        out->clear();
        char buffer[1024];
        for (;;) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            // A null source flushes what a stateful converter holds back.
            const size_t r = srcLeft ? iconv(cd_, &src, &srcLeft, &dst, &dstLeft) : iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
            out->append(buffer, size_t(dst - buffer));
            if (r != size_t(-1)) {
                if (srcLeft == 0 && dst == buffer) return true;
                continue;
            }
            if (errno == E2BIG) continue;
            *stop = size_t(src - in.data());
            return false;
        }
    }

private:
    iconv_t cd_;
};

}  // namespace

uint32_t DecodeCharacter(std::string_view in, size_t at, size_t* length) {
    const uint8_t c = uint8_t(in[at]);
    const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    *length = 1;
    if (more == 0) return c;
    if (more < 0 || at + size_t(more) >= in.size()) return 0xFFFD;
    uint32_t cp = more == 1 ? c & 0x1F : more == 2 ? c & 0x0F : c & 0x07;
    for (int k = 1; k <= more; ++k) {
        const uint8_t n = uint8_t(in[at + size_t(k)]);
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (n & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    *length = size_t(more) + 1;
    return cp;
}

const std::vector<int>& KnownCodePages() {
    static const std::vector<int> all = [] {
        std::vector<int> v;
        for (const CodePageInfo& c : kCodePages) v.push_back(c.codePage);
        return v;
    }();
    return all;
}

bool IsKnownCodePage(int codePage) { return Find(codePage) != nullptr; }

const char* CodePageTitle(int codePage) {
    const CodePageInfo* c = Find(codePage);
    return c ? c->title : "";
}

int ParseLangId(const std::string& text) {
    if (text.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end || v <= 0 || v > 0xFFFF) return -1;
    return int(v);
}

int CodePageOfLangId(int langid) {
    if (langid <= 0) return kWesternCodePage;
    const int primary = langid & 0x3FF, sub = langid >> 10;
    if (primary == 0x04) return sub == 2 || sub == 4 ? 936 : 950;  // China, Singapore; Taiwan, Hong Kong, Macao
    // Serbian and Bosnian in Cyrillic letters (Croatian and the Latin forms share the primary language).
    if (primary == 0x1A) return sub == 3 || sub == 7 || sub == 8 ? 1251 : 1250;
    if (primary == 0x2C) return sub == 2 ? 1251 : 1254;  // Azeri: Cyrillic, Latin
    if (primary == 0x43) return sub == 2 ? 1251 : 1254;  // Uzbek: Cyrillic, Latin
    for (const auto& p : kPrimaryCodePages)
        if (p.primary == primary) return p.codePage;
    return kWesternCodePage;
}

bool Utf8ToCodePage(std::string_view utf8, int codePage, std::string* out, Unconvertible* bad) {
    auto fail = [&](size_t at) {
        if (bad) {
            size_t length;
            bad->offset = at;
            if (at >= utf8.size()) return *bad = Unconvertible{at, 0, "", false}, false;  // a code page it lacks
            bad->character = DecodeCharacter(utf8, at, &length);
            bad->notUtf8 = bad->character == 0xFFFD && utf8.substr(at, 3) != "\xEF\xBF\xBD";
            bad->utf8 = std::string(utf8.substr(at, length));
        }
        return false;
    };
    // Code page 1252 keeps the converter the tool always had, so that
    // Western discs stay byte for byte what they were.
    if (codePage == kWesternCodePage) {
        size_t at = 0;
        std::string converted;
        if (!Utf8ToAnsi(utf8, &converted, &at)) return fail(at);
        *out = std::move(converted);
        return true;
    }
    const CodePageInfo* info = Find(codePage);
    if (!info) return fail(0);
    // iconv takes some bytes that are not UTF-8 (surrogates); they are refused first.
    for (size_t at = 0, length; at < utf8.size(); at += length)
        if (DecodeCharacter(utf8, at, &length) == 0xFFFD && utf8.substr(at, 3) != "\xEF\xBF\xBD") return fail(at);
    Converter c(info->iconvName, "UTF-8");
    std::string converted;
    size_t stop = 0;
    if (!c.ok() || !c.Run(utf8, &converted, &stop)) return fail(c.ok() ? stop : 0);
    *out = std::move(converted);
    return true;
}

bool CodePageToUtf8(std::string_view bytes, int codePage, std::string* out) {
    if (codePage == kWesternCodePage) {
        *out = AnsiToUtf8(bytes);
        return true;
    }
    const CodePageInfo* info = Find(codePage);
    Converter c("UTF-8", info ? info->iconvName : "CP1252");
    out->clear();
    bool whole = info != nullptr && c.ok();
    if (!whole) {
        *out = BytesToLatin1Utf8(bytes);
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        std::string part;
        size_t stop = 0;
        if (!c.ok()) {
            *out += BytesToLatin1Utf8(bytes.substr(at));
            break;
        }
        if (c.Run(bytes.substr(at), &part, &stop)) {
            *out += part;
            break;
        }
        // What converted before the byte that has no character, then that byte.
        *out += part;
        *out += BytesToLatin1Utf8(bytes.substr(at + stop, 1));
        at += stop + 1;
        whole = false;
        c.Reset();
    }
    return whole;
}

int CodePageOfLanguage(const core::DataGroup& texts) {
    const core::DataValue* v = texts.FindValue("CodePage");
    if (!v || v->TextObject() || v->Group()) return kWesternCodePage;
    return IsKnownCodePage(v->Int()) ? v->Int() : kWesternCodePage;
}

std::string LanguageNameUtf8(const core::DataGroup& tree, const std::string& name) {
    const core::DataGroup* languages = tree.FindGroup(core::schema::kLanguages);
    const core::DataValue* l = languages ? languages->FindValue(name) : nullptr;
    std::string utf8;
    CodePageToUtf8(name, l && l->Group() ? CodePageOfLanguage(*l->Group()) : kWesternCodePage, &utf8);
    return utf8;
}

std::string DescribeCharacter(const Unconvertible& c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c.character));
    if (c.notUtf8) {
        std::snprintf(text, sizeof text, "0x%02X", c.utf8.empty() ? 0u : unsigned(uint8_t(c.utf8[0])));
        return std::string("the byte ") + text + ", which is not UTF-8";
    }
    // Control characters would garble the message; they show by number only.
    if (c.character < 0x20 || (c.character >= 0x7F && c.character < 0xA0)) return text;
    return std::string(text) + " '" + c.utf8 + "'";
}

}  // namespace disctool
