#include "tools/disctool/preview_font.h"

#include <algorithm>

#include "tools/disctool/code_page.h"

namespace disctool {

namespace {

// ASCII 32 to 126: nine rows of five pixels each (bit 4 the left column),
// seven above the base line and two below it, in hexadecimal.
const char* const kGlyphs[95] = {
    "000000000000000000", "040404040400040000", "0A0A0A000000000000", "0A0A1F0A1F0A0A0000",  //   ! " #
    "040F140E051E040000", "181902040813030000", "0C12140815120D0000", "040408000000000000",  // $ % & '
    "020408080804020000", "080402020204080000", "0004150E1504000000", "0004041F0404000000",  // ( ) * +
    "000000000004040800", "0000001F0000000000", "00000000000C0C0000", "000102040810000000",  // , - . /
    "0E11131519110E0000", "040C040404040E0000", "0E11010204081F0000", "1F02040201110E0000",  // 0 1 2 3
    "02060A121F02020000", "1F101E0101110E0000", "0608101E11110E0000", "1F0102040808080000",  // 4 5 6 7
    "0E11110E11110E0000", "0E11110F01020C0000", "000C0C000C0C000000", "000C0C000C04080000",  // 8 9 : ;
    "020408100804020000", "00001F001F00000000", "080402010204080000", "0E1101020400040000",  // < = > ?
    "0E11010D15150E0000", "0E1111111F11110000", "1E11111E11111E0000", "0E11101010110E0000",  // @ A B C
    "1C12111111121C0000", "1F10101E10101F0000", "1F10101E1010100000", "0E11101711110F0000",  // D E F G
    "1111111F1111110000", "0E04040404040E0000", "0702020202120C0000", "111214181412110000",  // H I J K
    "1010101010101F0000", "111B15151111110000", "111119151311110000", "0E11111111110E0000",  // L M N O
    "1E11111E1010100000", "0E11111115120D0000", "1E11111E1412110000", "0F10100E01011E0000",  // P Q R S
    "1F0404040404040000", "1111111111110E0000", "11111111110A040000", "1111111515150A0000",  // T U V W
    "11110A040A11110000", "1111110A0404040000", "1F01020408101F0000", "0E08080808080E0000",  // X Y Z [
    "001008040201000000", "0E02020202020E0000", "040A11000000000000", "000000000000001F00",  // backslash ] ^ _
    "080402000000000000", "00000E010F110F0000", "1010161911111E0000", "00000E1010110E0000",  // ` a b c
    "01010D1311110F0000", "00000E111F100E0000", "0609081C0808080000", "00000F1111110F010E",  // d e f g
    "101016191111110000", "04000C0404040E0000", "02000602020202120C", "101012141814120000",  // h i j k
    "0C04040404040E0000", "00001A151511110000", "000016191111110000", "00000E1111110E0000",  // l m n o
    "00001E1111111E1010", "00000F1111110F0101", "000016191010100000", "00000E100E011E0000",  // p q r s
    "08081C080809060000", "0000111111130D0000", "00001111110A040000", "0000111115150A0000",  // t u v w
    "0000110A040A110000", "0000111111110F010E", "00001F0204081F0000", "020404080404020000",  // x y z {
    "040404040404040000", "080404020404080000", "000008150200000000",  // | } ~
};

// U+00C0 to U+017F: the base letter, and whether a mark stands above it
// ('1'); letters with a stroke or a ligature draw as their first letter.
const char kLatinBase[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo:ouuuuypyAaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIi"
    "IiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
const char kLatinMark[] =
    "11111101111111110111111001111100111111011111111101111110011111011111111111111111001111111111111111111100"
    "1111111110001111011111100001111110001111110011111111111111111100111111111111111111111110";
static_assert(sizeof kLatinBase == 0x180 - 0xC0 + 1 && sizeof kLatinMark == sizeof kLatinBase);

const int kAscent = 2;     // rows above a capital letter: room for marks
const int kSpaceWidth = 3;

int Row(char c, int row) {
    const char* g = kGlyphs[c - 32];
    auto hex = [](char h) { return h <= '9' ? h - '0' : h - 'A' + 10; };
    return hex(g[2 * row]) << 4 | hex(g[2 * row + 1]);
}

// The columns a glyph uses: letters are as wide as their ink, plus a gap.
void Columns(char c, int* first, int* count) {
    int used = 0;
    for (int row = 0; row < 9; ++row) used |= Row(c, row);
    if (!used) {
        *first = 0, *count = 0;
        return;
    }
    int left = 0, right = 4;
    while (!(used & (16 >> left))) ++left;
    while (!(used & (16 >> right))) --right;
    *first = left, *count = right - left + 1;
}

// How a character is drawn: an ASCII glyph (with a mark), a space, or a box.
struct Shape {
    char glyph = 0;  // 0 for a box
    bool mark = false;
    int width = 0;   // the advance, in pixels
};

bool Wide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

Shape ShapeOf(uint32_t c, bool bold) {
    Shape s;
    if (c == ' ' || c == 0xA0 || c == '\t') return s.width = kSpaceWidth, s;
    char ascii = 0;
    if (c > 32 && c < 127) ascii = char(c);
    else if (c >= 0xC0 && c < 0x180) ascii = kLatinBase[c - 0xC0], s.mark = kLatinMark[c - 0xC0] == '1';
    else if (c == 0x2018 || c == 0x2019 || c == 0x201A) ascii = '\'';
    else if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0xAB || c == 0xBB) ascii = '"';
    else if (c == 0x2013 || c == 0x2014 || c == 0xAD) ascii = '-';
    else if (c == 0xA1) ascii = '!';
    else if (c == 0xBF) ascii = '?';
    if (ascii) {
        int first, count;
        Columns(ascii, &first, &count);
        s.glyph = ascii;
        s.width = count + 1 + (bold ? 1 : 0);
        return s;
    }
    // A character of another script: a box as wide as such letters are.
    s.width = Wide(c) ? 12 : 6;
    return s;
}

template <typename F>
void ForEachCharacter(std::string_view utf8, F f) {
    for (size_t at = 0, length; at < utf8.size(); at += length) {
        const uint32_t c = DecodeCharacter(utf8, at, &length);
        if (c == 0x2026) {  // an ellipsis is three dots
            for (int k = 0; k < 3; ++k) f(uint32_t('.'));
            continue;
        }
        f(c);
    }
}

}  // namespace

Canvas::Canvas(int w, int h, uint32_t rgb) : width(w), height(h), bgrx(size_t(w) * h * 4) { Fill(0, 0, w, h, rgb); }

void Canvas::Fill(int x, int y, int w, int h, uint32_t rgb) {
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, width); ++col) {
            uint8_t* p = &bgrx[(size_t(row) * width + col) * 4];
            p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = 0;
        }
}

void Canvas::Frame(int x, int y, int w, int h, uint32_t rgb) {
    Fill(x, y, w, 1, rgb);
    Fill(x, y + h - 1, w, 1, rgb);
    Fill(x, y, 1, h, rgb);
    Fill(x + w - 1, y, 1, h, rgb);
}

int TextWidth(std::string_view utf8, bool bold) {
    int width = 0;
    ForEachCharacter(utf8, [&](uint32_t c) { width += ShapeOf(c, bold).width; });
    return width;
}

void DrawText(Canvas* canvas, int x, int y, std::string_view utf8, uint32_t rgb, const Clip& clip, bool bold) {
    auto dot = [&](int px, int py) {
        if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom) canvas->Fill(px, py, 1, 1, rgb);
    };
    ForEachCharacter(utf8, [&](uint32_t c) {
        const Shape s = ShapeOf(c, bold);
        if (s.glyph) {
            int first, count;
            Columns(s.glyph, &first, &count);
            for (int row = 0; row < 9; ++row)
                for (int col = 0; col < count; ++col)
                    if (Row(s.glyph, row) & (16 >> (first + col))) {
                        dot(x + col, y + kAscent + row);
                        if (bold) dot(x + col + 1, y + kAscent + row);
                    }
            // A diacritic: a short stroke above the letter (above its x-height when lower case).
            if (s.mark) {
                const int top = s.glyph >= 'a' && Row(s.glyph, 0) == 0 && Row(s.glyph, 1) == 0 ? kAscent + 1 : kAscent - 2;
                for (int col = count / 2 - 1; col <= count / 2; ++col) dot(x + col, y + top);
            }
        } else if (s.width > kSpaceWidth) {
            for (int col = 0; col < s.width - 1; ++col) dot(x + col, y + kAscent), dot(x + col, y + kAscent + 6);
            for (int row = 0; row < 7; ++row) dot(x, y + kAscent + row), dot(x + s.width - 2, y + kAscent + row);
        }
        x += s.width;
    });
}

std::vector<std::string> WrapText(std::string_view utf8, int width, bool* tooWide, bool bold) {
    std::vector<std::string> lines;
    *tooWide = false;
    size_t start = 0;
    while (start <= utf8.size()) {
        size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view paragraph = utf8.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        // Words are kept whole; the spaces between them go with the line.
        std::string line;
        size_t at = 0;
        do {
            size_t wordEnd = paragraph.find(' ', at);
            if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
            const std::string_view word = paragraph.substr(at, wordEnd - at);
            const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (!line.empty() && TextWidth(candidate, bold) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = candidate;
            }
            if (TextWidth(word, bold) > width) *tooWide = true;
            at = wordEnd + 1;
        } while (at <= paragraph.size());
        lines.push_back(line);
        if (end == utf8.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace disctool
