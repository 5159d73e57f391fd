/*
 * Runs template dialogs through one static procedure. DoModal or Create passes `this` as the
 * creation parameter, Procedure stores it in DWLP_USER at WM_INITDIALOG and sets hwnd_, and each
 * later message is looked up there and routed by Dispatch to the virtual handlers. End picks
 * EndDialog or Destroy by modal_, which DoModal and Create set before the window exists.
 */
#include "ui/dialog.h"

namespace ui {

namespace {
HINSTANCE g_resourceModule = nullptr;
}

// Falls back to the running executable's handle until SetResourceModule is given a non-null
// module; passing null restores that fallback.
HINSTANCE ResourceModule() { return g_resourceModule ? g_resourceModule : ::GetModuleHandleA(nullptr); }
void SetResourceModule(HINSTANCE module) { g_resourceModule = module; }

Dialog::~Dialog() {
    // A modeless dialog must not outlive the object its procedure points at.
    if (!modal_ && hwnd_ && ::IsWindow(hwnd_)) {
        ::SetWindowLongPtrA(hwnd_, DWLP_USER, 0);
        ::DestroyWindow(hwnd_);
    }
}

INT_PTR Dialog::DoModal(HWND owner) {
    modal_ = true;
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    INT_PTR result = unicode_ ? ::DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), owner, Procedure, self)
                              : ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(templateId_), owner, Procedure, self);
    // The window is gone once DialogBoxParam returns; clearing hwnd_ makes a later End do nothing.
    hwnd_ = nullptr;
    return result;
}

bool Dialog::Create(HWND owner) {
    modal_ = false;
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    HWND hwnd = unicode_ ? ::CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), owner, Procedure, self)
                         : ::CreateDialogParamA(ResourceModule(), MAKEINTRESOURCEA(templateId_), owner, Procedure, self);
    return hwnd != nullptr;  // hwnd_ was set at WM_INITDIALOG
}

void Dialog::End(INT_PTR result) {
    if (!hwnd_) return;
    if (modal_) ::EndDialog(hwnd_, result);
    else Destroy();
}

bool Dialog::OnCommand(int id, int, HWND) {
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return false; }

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit() ? TRUE : FALSE;
    case WM_COMMAND:
        // LOWORD is the control or menu id, HIWORD the notification code, lParam the control's
        // window.
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default: {
        INT_PTR result = 0;
        // Unhandled messages return FALSE so the dialog manager applies its default.
        if (!OnMessage(message, wParam, lParam, &result)) return FALSE;
        // Results of messages that return a value go through DWLP_MSGRESULT,
        // except for those that Windows takes from the return itself.
        switch (message) {
        case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_QUERYDRAGICON:
        case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM:
            return result;
        default:
            ::SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, LONG_PTR(result));
            return TRUE;
        }
    }
    }
}

INT_PTR CALLBACK Dialog::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* dialog;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<Dialog*>(lParam);
        ::SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        if (dialog) dialog->hwnd_ = hwnd;
    } else {
        dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no pointer yet and get the
    // default handling.
    if (!dialog) return FALSE;
    INT_PTR result = FALSE;
    try {
        result = dialog->Dispatch(message, wParam, lParam);
    } catch (...) {
        // An exception cannot cross Windows' frames; the message counts as unhandled.
        result = FALSE;
    }
    // Cleared after Dispatch so OnDestroy still ran with the object; the hwnd_ check leaves a
    // handle already set to another window alone.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        if (dialog->hwnd_ == hwnd) dialog->hwnd_ = nullptr;
    }
    return result;
}

}  // namespace ui
