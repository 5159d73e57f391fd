/*
 * Shows a modal box whose text carries simple bold, italic and underline markup. FormatMarkup
 * swaps each tag for a one-byte code through the token table, then walks the bytes, switching
 * format flags and opening a new run whenever the flags differ from the last run's. OnInit sets up
 * the rich edit view, caption, font and background brush, then calls Render, which appends the
 * runs one by one in their formats. The brush made in OnInit serves erasing and WM_CTLCOLORDLG
 * until WM_DESTROY deletes it.
 */
#include "wizard/info_box.h"

#include <richedit.h>

#include "core/os/shell_api.h"
#include "core/tokens.h"
#include "resources/resource_ids.h"
#include "ui/code_page.h"

namespace wizard {

namespace {

// The codes count up from 1 to 6, all below the cut-off of 10 that FormatMarkup uses for dropping
// control bytes.
enum FormatCode : char { kBoldOn = 1, kBoldOff, kItalicOn, kItalicOff, kUnderlineOn, kUnderlineOff };

const core::TokenMap& Tags() {
    static const core::TokenMap tags = {
        {"<b>", {char(kBoldOn)}},       {"<B>", {char(kBoldOn)}},       {"</b>", {char(kBoldOff)}},
        {"</B>", {char(kBoldOff)}},     {"<i>", {char(kItalicOn)}},     {"<I>", {char(kItalicOn)}},
        {"</i>", {char(kItalicOff)}},   {"</I>", {char(kItalicOff)}},   {"<u>", {char(kUnderlineOn)}},
        {"<U>", {char(kUnderlineOn)}},  {"</u>", {char(kUnderlineOff)}}, {"</U>", {char(kUnderlineOff)}},
    };
    return tags;
}

}  // namespace

std::vector<FormattedRun> FormatMarkup(std::string_view text) {
    core::BinaryBuffer source(text.data(), uint32_t(text.size()));
    core::BinaryBuffer converted = core::ReplaceTokens(source, Tags());
    std::vector<FormattedRun> runs;
    FormattedRun state;
    // Example: "a<b>b</b>" becomes 'a', 1, 'b', 2; 'a' opens a plain run, the 1 sets bold, 'b' no
    // longer matches so it opens a bold run, and the trailing 2 only clears the flag, giving two
    // runs.
    for (uint32_t i = 0; i < converted.Size(); ++i) {
        uint8_t byte = converted.Data()[i];
        switch (byte) {
        case kBoldOn: state.bold = true; continue;
        case kBoldOff: state.bold = false; continue;
        case kItalicOn: state.italic = true; continue;
        case kItalicOff: state.italic = false; continue;
        case kUnderlineOn: state.underline = true; continue;
        case kUnderlineOff: state.underline = false; continue;
        default: break;
        }
        if (byte < 10) continue;
        // Runs are opened only when a character is about to be added, so a format switched on and
        // off with nothing between leaves no empty run.
        if (runs.empty() || runs.back().bold != state.bold || runs.back().italic != state.italic ||
            runs.back().underline != state.underline) {
            runs.push_back(state);
            runs.back().text.clear();
        }
        runs.back().text += char(byte);
    }
    return runs;
}

InfoBox::InfoBox(bool rightAligned, unsigned codePage)
    : ui::Dialog(IDD_INFOBOX, true), rightAligned_(rightAligned), codePage_(codePage) {
    // The text view is a Unicode rich edit, so that a language's text shows
    // in its script whatever the system's code page; its library (on every
    // system since Windows 98) is loaded the first time a box opens.
    core::os::NeedCom();  // the rich edit may use COM (its OLE interfaces) on this thread
    WNDCLASSW known;
    if (!::GetClassInfoW(nullptr, RICHEDIT_CLASSW, &known)) ::LoadLibraryA("RICHED20.DLL");
}

bool InfoBox::OnInit() {
    HWND view = GetItem(kTextViewId);
    // Right to left by reading order and alignment, not by mirroring the
    // control: a mirrored rich edit lays its runs of one format out from
    // the right, so "Line <u>two</u>" would read "two Line".
    if (rightAligned_) {
        LONG_PTR style = ::GetWindowLongPtrA(view, GWL_EXSTYLE);
        ::SetWindowLongPtrA(view, GWL_EXSTYLE, style | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
    }
    // The dummy button only takes the first focus, out of sight.
    ::MoveWindow(GetItem(kDummyButtonId), 1000, 1000, 32, 32, FALSE);
    ui::SetWindowTextIn(hwnd_, caption, codePage_);
    // The language font is derived from the dialog's own font for codePage_; when none is made,
    // the view keeps the dialog's font.
    languageFont_.Attach(ui::CreateLanguageFont(reinterpret_cast<HFONT>(Send(WM_GETFONT)), codePage_));
    if (languageFont_.Get()) ::SendMessageW(view, WM_SETFONT, WPARAM(languageFont_.Get()), FALSE);
    RECT client;
    GetClientRect(&client);
    ::MoveWindow(view, 3, 3, client.right - 6, client.bottom - 6, FALSE);
    background_ = ::CreateSolidBrush(backColor);
    Render();
    return true;
}

void InfoBox::Render() {
    HWND view = GetItem(kTextViewId);
    ::SendMessageA(view, EM_SETBKGNDCOLOR, 0, LPARAM(backColor));
    // Each run goes at the end of the text: the empty selection there takes the run's format
    // first, so the text EM_REPLACESEL inserts carries it.
    for (const FormattedRun& run : FormatMarkup(text)) {
        CHARFORMATA format = {};
        format.cbSize = sizeof format;
        format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR;
        format.dwEffects = (run.bold ? CFE_BOLD : 0) | (run.italic ? CFE_ITALIC : 0) |
                           (run.underline ? CFE_UNDERLINE : 0);
        format.crTextColor = textColor;
        LRESULT end = ::SendMessageA(view, WM_GETTEXTLENGTH, 0, 0);
        ::SendMessageA(view, EM_SETSEL, WPARAM(end), LPARAM(end));
        ::SendMessageA(view, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
        ::SendMessageW(view, EM_REPLACESEL, FALSE, LPARAM(ui::Widen(run.text, codePage_).c_str()));
    }
    // Alignment is applied after all runs are in, to the whole text, so every paragraph is right
    // aligned.
    if (rightAligned_) {
        PARAFORMAT paragraph = {};
        paragraph.cbSize = sizeof paragraph;
        paragraph.dwMask = PFM_ALIGNMENT;
        paragraph.wAlignment = PFA_RIGHT;
        ::SendMessageA(view, EM_SETSEL, 0, -1);
        ::SendMessageA(view, EM_SETPARAFORMAT, 0, LPARAM(&paragraph));
    }
    ::SendMessageA(view, EM_SETSEL, 0, 0);
}

// Commands from the dummy button stop here and never reach the base handler.
bool InfoBox::OnCommand(int id, int code, HWND control) {
    if (id == kDummyButtonId) return true;
    return ui::Dialog::OnCommand(id, code, control);
}

bool InfoBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
    // Painting the client with the background brush and answering TRUE tells the system the
    // background is erased.
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(&client);
        ::FillRect(HDC(wParam), &client, background_);
        *result = TRUE;
        return true;
    }
    case WM_CTLCOLORDLG:
        *result = reinterpret_cast<INT_PTR>(background_);
        return true;
    // Returning false after deleting the brush leaves WM_DESTROY to the base handling as well.
    case WM_DESTROY:
        if (background_) ::DeleteObject(background_);
        background_ = nullptr;
        return false;
    default:
        (void)lParam;
        return false;
    }
}

}  // namespace wizard
