#include "ui/subclass.h"

namespace ui {

namespace {
// A property, not GWLP_USERDATA: that slot belongs to the control's own code.
const char kProperty[] = "SubclassedControl";
}  // namespace

bool SubclassedControl::Subclass(HWND control) {
    Unsubclass();
    if (!control) return false;
    control_ = control;
    ::SetPropA(control, kProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedControl::Procedure)));
    return true;
}

void SubclassedControl::Unsubclass() {
    if (!control_) return;
    if (::IsWindow(control_)) {
        ::SetWindowLongPtrA(control_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        ::RemovePropA(control_, kProperty);
    }
    control_ = nullptr;
    original_ = nullptr;
}

LRESULT CALLBACK SubclassedControl::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<SubclassedControl*>(::GetPropA(hwnd, kProperty));
    if (!self) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    // Kept here: the handler may unsubclass (or end) the object.
    const WNDPROC original = self->original_;
    bool answered = false;
    LRESULT result = 0;
    try {
        const std::optional<LRESULT> answer = self->OnMessage(hwnd, message, wParam, lParam);
        answered = answer.has_value();
        result = answer.value_or(0);
    } catch (...) {
        // An exception cannot cross Windows' frames; the control answers as if we were not there.
        answered = false;
    }
    if (message == WM_NCDESTROY && ::GetPropA(hwnd, kProperty) == self) self->Unsubclass();
    return answered ? result : ::CallWindowProcA(original, hwnd, message, wParam, lParam);
}

}  // namespace ui
