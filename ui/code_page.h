// Texts stored in a language's code page, shown right on every Windows: the
// bytes become UTF-16 with that code page and go to the W functions, so a
// Hebrew text reads as Hebrew also where the system's ANSI code page is
// 1252. Code page 0 is the system's ANSI code page, as for the A functions.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ui {

// The system's answer (IsDBCSLeadByteEx) for the text passes.
bool SystemLeadByte(unsigned codePage, unsigned char byte);

// text as UTF-16. A code page the system does not have reads as its ANSI
// code page, which is what the A functions would have shown.
std::wstring Widen(std::string_view text, unsigned codePage);

bool SetWindowTextIn(HWND window, std::string_view text, unsigned codePage);
bool SetItemTextIn(HWND dialog, int id, std::string_view text, unsigned codePage);

// The character set of a code page's fonts (TranslateCharsetInfo);
// DEFAULT_CHARSET for code page 0 or one the system does not know.
BYTE CharsetOfCodePage(unsigned codePage);

// Whether texts of codePage need a font other than the dialog templates'
// (which follow the system's ANSI code page).
bool NeedsOwnFont(unsigned codePage);

// The system's message font in the character set of codePage, as high as
// like (the dialog's own font, so that the templates' layout still holds);
// null when the code page needs no font of its own or none can be made.
HFONT CreateLanguageFont(HFONT like, unsigned codePage);

// Gives every child window of parent the font (parent keeps its own).
void SetChildFonts(HWND parent, HFONT font);

}  // namespace ui
