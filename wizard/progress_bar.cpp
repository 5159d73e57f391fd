/*
 * Draws the progress control itself. PercentProgressBar subclasses an existing progress control
 * and keeps its own range and position. It answers WM_PAINT and WM_PRINTCLIENT by painting through
 * a BufferedPaintDC. The setters only store a value and invalidate, so each visible change comes
 * from Paint, which draws a one-pixel frame, a filled part and a remainder, then the percentage in
 * two clipped passes. BufferedPaintDC draws into a memory bitmap whose origin is shifted to the
 * clip corner and copies it back in its destructor. It falls back to the target on a printer, an
 * empty clip or a failed allocation.
 */
#include "wizard/progress_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

namespace wizard {

BufferedPaintDC::BufferedPaintDC(HDC target, const RECT& clip) : target_(target), clip_(clip) {
    printing_ = ::GetDeviceCaps(target, TECHNOLOGY) == DT_RASPRINTER;
    int width = clip.right - clip.left, height = clip.bottom - clip.top;
    // On these paths memory_ stays null, so Dc() hands out the target and the destructor copies
    // nothing.
    if (printing_ || width <= 0 || height <= 0) return;
    HDC memory = ::CreateCompatibleDC(target);
    if (!memory) return;
    bitmap_.Attach(::CreateCompatibleBitmap(target, width, height));
    if (!bitmap_.Get()) {
        ::DeleteDC(memory);
        return;
    }
    memory_ = memory;
    // The bitmap is selected, then the origin is shifted so that clip.left, clip.top land on the
    // bitmap's corner; callers can then draw in the target's own coordinates.
    previous_ = ::SelectObject(memory_, bitmap_.Get());
    ::SetWindowOrgEx(memory_, clip.left, clip.top, nullptr);
}

BufferedPaintDC::~BufferedPaintDC() {
    // The bitmap is deselected before the DC is deleted, and bitmap_ is freed only after this
    // body, so it is not freed while still selected.
    if (!memory_) return;
    ::BitBlt(target_, clip_.left, clip_.top, clip_.right - clip_.left, clip_.bottom - clip_.top, memory_, clip_.left,
             clip_.top, SRCCOPY);
    ::SelectObject(memory_, previous_);
    ::DeleteDC(memory_);
}

bool PercentProgressBar::Attach(HWND control) {
    // Detaching first removes the subclass from any control attached before.
    Detach();
    if (!control) return false;
    hwnd_ = control;
    Subclass(control);
    Repaint();
    return true;
}

void PercentProgressBar::Detach() {
    if (!hwnd_) return;
    Unsubclass();
    hwnd_ = nullptr;
}

void PercentProgressBar::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    Repaint();
}

int PercentProgressBar::SetPos(int position) {
    int previous = position_;
    position_ = position;
    if (previous != position) Repaint();
    return previous;
}

void PercentProgressBar::ShowText(bool on) {
    showText_ = on;
    Repaint();
}

void PercentProgressBar::Repaint() {
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void PercentProgressBar::Paint(HDC dc, const RECT& client) {
    if (!fontMade_) {
        fontMade_ = true;
        // The font is made once, on the first paint, as a bold copy of the parent's font, or of
        // DEFAULT_GUI_FONT when the parent gives none; the flag is set first, so a failed creation
        // is not retried.
        HFONT parentFont = hwnd_ ? reinterpret_cast<HFONT>(::SendMessageA(::GetParent(hwnd_), WM_GETFONT, 0, 0))
                                 : nullptr;
        LOGFONTA lf = {};
        if (!parentFont || !::GetObjectA(parentFont, sizeof lf, &lf))
            ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        font_.Attach(::CreateFontIndirectA(&lf));
    }
    bool enabled = !hwnd_ || ::IsWindowEnabled(hwnd_);
    // std::clamp needs its low bound not above its high one, hence min and max: with lower 100 and
    // upper 0, a position of 150 becomes 100.
    int p = std::clamp(position_, std::min(lower_, upper_), std::max(lower_, upper_));
    COLORREF bar = ::GetSysColor(COLOR_HIGHLIGHT);
    COLORREF rest = ::GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);

    // The frame: black on top and left, button face on bottom and right.
    RECT edge = {client.left, client.top, client.right, client.top + 1};
    ui::FillColor(dc, edge, RGB(0, 0, 0));
    edge = {client.left, client.top, client.left + 1, client.bottom};
    ui::FillColor(dc, edge, RGB(0, 0, 0));
    edge = {client.left + 1, client.bottom - 1, client.right, client.bottom};
    ui::FillColor(dc, edge, face);
    edge = {client.right - 1, client.top + 1, client.right, client.bottom};
    ui::FillColor(dc, edge, face);

    RECT inner = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    int width = std::max(0, int(inner.right - inner.left));
    // An empty or inverted range draws an empty bar rather than dividing by zero.
    int filled = upper_ > 0 ? int(double(width) * double(p) / double(upper_)) : 0;
    // The fraction leaves lower_ out: width 200, position 50 and upper 100 give 100 filled pixels;
    // the clamp keeps any result inside 0..width.
    filled = std::clamp(filled, 0, width);
    RECT done = {inner.left, inner.top, inner.left + filled, inner.bottom};
    RECT remainder = {inner.left + filled, inner.top, inner.right, inner.bottom};
    if (filled > 0) ui::FillColor(dc, done, bar);
    if (filled < width) ui::FillColor(dc, remainder, rest);

    // A disabled bar shows no text, and text_ keeps the last percentage drawn.
    if (!showText_ || !enabled) return;
    double percent = upper_ > 0 ? std::clamp(double(p) * 100.0 / double(upper_), 0.0, 100.0) : 0.0;
    char text[16];
    // Rounded to a whole number: position 1 with upper 3 prints "33%".
    std::snprintf(text, sizeof text, "%.0f%%", percent);
    text_ = text;
    int mode = ::SetBkMode(dc, TRANSPARENT);
    ui::SelectedObject font(dc, font_.Get());
    COLORREF oldColor = ::GetTextColor(dc);
    // Each pass draws the same centred text over the whole inner area, clipped to one part and in
    // the other part's colour. Digits over the filled part take the empty colour, and the rest
    // take the bar colour.
    const struct {
        const RECT& clip;
        COLORREF color;
    } passes[] = {{done, rest}, {remainder, bar}};
    for (const auto& pass : passes) {
        if (pass.clip.right <= pass.clip.left) continue;
        // SaveDC and RestoreDC undo each pass's clip and text colour.
        int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, pass.clip.left, pass.clip.top, pass.clip.right, pass.clip.bottom);
        ::SetTextColor(dc, pass.color);
        RECT area = inner;
        ::DrawTextA(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::RestoreDC(dc, saved);
    }
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, mode);
}

std::optional<LRESULT> PercentProgressBar::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased; Paint covers the whole client area, so
        // skipping the erase avoids flicker.
        return 1;
    case WM_PAINT: {
        ui::PaintDc paint(hwnd);
        RECT client;
        ::GetClientRect(hwnd, &client);
        {
            // The inner scope ends the buffer, copying it to the screen, before paint goes out of
            // scope.
            BufferedPaintDC buffered(paint.Get(), paint.Dirty());
            Paint(buffered, client);
        }
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT client;
        ::GetClientRect(hwnd, &client);
        // For WM_PRINTCLIENT, wParam is the device context to draw into, and the whole client area
        // is drawn.
        BufferedPaintDC buffered(reinterpret_cast<HDC>(wParam), client);
        Paint(buffered, client);
        return 0;
    }
    case PBM_GETPOS:
        // SetPos only stores the value, so the position is answered here rather than by the
        // control.
        return position_;
    case WM_NCDESTROY:
        // The window is going away: the subclass is removed and the handle dropped, and then
        // nullopt is returned, as for unhandled messages.
        Detach();
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace wizard
