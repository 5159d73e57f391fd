// One window procedure for the controls we put our own procedure in front of.
#pragma once

#include <windows.h>

#include <optional>

namespace ui {

// Subclass() stores `this` with the window once; the shared procedure hands
// each message to OnMessage() and lets no exception escape into Windows.
class SubclassedControl {
public:
    SubclassedControl() = default;
    virtual ~SubclassedControl() { Unsubclass(); }
    SubclassedControl(const SubclassedControl&) = delete;
    SubclassedControl& operator=(const SubclassedControl&) = delete;

    bool Subclass(HWND control);
    // Gives the control its own procedure back; also done at WM_NCDESTROY.
    void Unsubclass();
    bool IsSubclassed() const { return control_ != nullptr; }

protected:
    // Nothing: the control's own procedure answers the message.
    virtual std::optional<LRESULT> OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND control_ = nullptr;
    WNDPROC original_ = nullptr;
};

}  // namespace ui
