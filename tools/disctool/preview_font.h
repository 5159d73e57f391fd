// A small bitmap font for drawing the wizard's texts in previews, with about
// the metrics of the dialogs' 8-point MS Sans Serif (13-pixel lines, letters
// about 5 pixels wide), so that a text that does not fit its control in the
// preview does not fit on Windows either, near enough. It draws ASCII; a
// Latin letter with a diacritic as its base letter with a mark above, any
// other character as a box of its width (wide for Chinese, Japanese and
// Korean): the preview shows lengths and places, not the glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace disctool {

inline constexpr int kPreviewLineHeight = 13;

// A block of pixels as the runtime and png_io keep them: blue, green, red, x.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> bgrx;
    Canvas(int w, int h, uint32_t rgb);
    void Fill(int x, int y, int w, int h, uint32_t rgb);
    void Frame(int x, int y, int w, int h, uint32_t rgb);  // a one-pixel outline
};

struct Clip {
    int left, top, right, bottom;  // right and bottom exclusive
};

// The width in pixels of a UTF-8 text on one line.
int TextWidth(std::string_view utf8, bool bold = false);
// Draws one line of UTF-8 text with its top-left corner at x, y; only the
// pixels inside clip are set.
void DrawText(Canvas* canvas, int x, int y, std::string_view utf8, uint32_t rgb, const Clip& clip, bool bold = false);

// A text broken into lines as a static control breaks it: at line breaks
// and between words where the next word would pass the width. A word wider
// than the width stays whole on its line (Windows clips it); *tooWide says so.
std::vector<std::string> WrapText(std::string_view utf8, int width, bool* tooWide, bool bold = false);

}  // namespace disctool
