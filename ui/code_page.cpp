#include "ui/code_page.h"

namespace ui {

namespace {

UINT Usable(unsigned codePage) { return codePage && ::IsValidCodePage(codePage) ? codePage : CP_ACP; }

}  // namespace

bool SystemLeadByte(unsigned codePage, unsigned char byte) {
    return ::IsDBCSLeadByteEx(Usable(codePage), byte) != FALSE;
}

std::wstring Widen(std::string_view text, unsigned codePage) {
    if (text.empty()) return std::wstring();
    const UINT page = Usable(codePage);
    const int length = ::MultiByteToWideChar(page, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    ::MultiByteToWideChar(page, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

bool SetWindowTextIn(HWND window, std::string_view text, unsigned codePage) {
    const std::wstring wide = Widen(text, codePage);
    // A dialog made from a template with the A functions has an ANSI window
    // procedure: WM_SETTEXT sent to it passes through the ANSI code page and
    // loses every character that page lacks. Its caption is the default
    // window procedure's to keep, so that one is given the text directly.
    wchar_t className[8] = {};
    if (!::IsWindowUnicode(window) && ::GetClassNameW(window, className, 8) && std::wstring_view(className) == L"#32770")
        return ::DefWindowProcW(window, WM_SETTEXT, 0, LPARAM(wide.c_str())) != FALSE;
    return ::SetWindowTextW(window, wide.c_str()) != FALSE;
}

bool SetItemTextIn(HWND dialog, int id, std::string_view text, unsigned codePage) {
    return ::SetDlgItemTextW(dialog, id, Widen(text, codePage).c_str()) != FALSE;
}

BYTE CharsetOfCodePage(unsigned codePage) {
    CHARSETINFO info = {};
    if (!codePage || !::TranslateCharsetInfo(reinterpret_cast<DWORD*>(UINT_PTR(codePage)), &info, TCI_SRCCODEPAGE))
        return DEFAULT_CHARSET;
    return BYTE(info.ciCharset);
}

bool NeedsOwnFont(unsigned codePage) { return codePage && codePage != ::GetACP() && ::IsValidCodePage(codePage); }

HFONT CreateLanguageFont(HFONT like, unsigned codePage) {
    if (!NeedsOwnFont(codePage)) return nullptr;
    NONCLIENTMETRICSW metrics = {};
    // The XP size of the structure: later systems add a field XP refuses.
    metrics.cbSize = offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof metrics.lfMessageFont;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return nullptr;
    LOGFONTW font = metrics.lfMessageFont;
    LOGFONTW dialog = {};
    if (like && ::GetObjectW(like, sizeof dialog, &dialog)) {
        font.lfHeight = dialog.lfHeight;
        font.lfWidth = 0;
        font.lfWeight = dialog.lfWeight;
    }
    font.lfCharSet = CharsetOfCodePage(codePage);
    return ::CreateFontIndirectW(&font);
}

void SetChildFonts(HWND parent, HFONT font) {
    if (!font) return;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::SendMessageW(child, WM_SETFONT, WPARAM(font), FALSE);
}

}  // namespace ui
