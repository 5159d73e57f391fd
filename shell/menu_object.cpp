#include "shell/menu_object.h"

#include "ui/gdi.h"

namespace shell {

bool MenuObject::Create(HWND parent, int x, int y, int width, int height, int id, const std::string& controllerId,
                        MenuObjectOwner* owner) {
    controllerId_ = controllerId;
    controlId_ = id;
    owner_ = owner;
    HWND hwnd = ::CreateWindowExA(0, "BUTTON", "", kStyle, x, y, width, height, parent,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), ::GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) return false;
    Attach(hwnd);
    // The button's own procedure keeps the click and capture handling; ours
    // sees the timer and the left button first.
    Subclass(hwnd);
    ::SetTimer(hwnd, TimerId(), kPollMs, nullptr);
    return true;
}

void MenuObject::SetImage(int index, const uint8_t* bytes, size_t size) {
    if (index < 0 || index >= kImages) return;
    images_[index].assign(bytes, bytes + (bytes ? size : 0));
}

void MenuObject::Resize(int width, int height) {
    SetPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOREDRAW | SWP_NOCOPYBITS);
}

void MenuObject::StopAndDestroy() {
    if (hwnd_ && ::IsWindow(hwnd_)) {
        ::KillTimer(hwnd_, TimerId());
        // The button's own procedure sees its end, without us.
        Unsubclass();
        Destroy();
    }
    hwnd_ = nullptr;
}

void MenuObject::PollHover() {
    if (!IsEnabled() || Linked) return;
    bool wasHot = Hot;
    POINT cursor;
    RECT rect;
    if (!::GetCursorPos(&cursor) || !GetWindowRect(&rect)) return;
    bool inside = cursor.x >= rect.left && cursor.x < rect.right && cursor.y >= rect.top && cursor.y < rect.bottom;
    if (inside) {
        Hot = true;
    } else {
        Hot = false;
        // Leaving while pressed lets go on every linked object, so a release
        // outside leaves no pressed picture behind.
        if (Pressed && owner_) owner_->PropagatePressed(*this, false);
        if (Pressed) Invalidate(false);
        Pressed = false;
    }
    if (Hot != wasHot) {
        Invalidate(false);
        if (owner_) owner_->PropagateHot(*this, Hot);
    }
}

void MenuObject::Draw(const DRAWITEMSTRUCT& item) const {
    RECT rect;
    GetWindowRect(&rect);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const std::vector<uint8_t>& image = images_[ImageIndex((item.itemState & ODS_DISABLED) != 0)];
    RECT all = {0, 0, w, h};
    if (image.empty() || !ui::DrawPixels(item.hDC, 0, 0, w / scale_, h / scale_, scale_, image.data(), image.size()))
        ui::FillColor(item.hDC, all, RGB(128, 128, 128));
    if (owner_ && owner_->ShowOutlines()) {
        HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        ::FrameRect(item.hDC, &all, black);
    }
}

std::optional<LRESULT> MenuObject::OnMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_TIMER:
        if (wParam == TimerId()) PollHover();
        break;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_LBUTTONDBLCLK:
        // The second press of a double-click is no new press: the button
        // would report it as a double-click, and the entry has run already.
        return 0;
    case WM_LBUTTONDOWN:
        Pressed = true;
        if (owner_) owner_->PropagatePressed(*this, true);
        break;
    case WM_LBUTTONUP:
        Pressed = false;
        if (owner_) owner_->PropagatePressed(*this, false);
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace shell
