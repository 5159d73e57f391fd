/*
 * Widens text and caption from their code page and shows them with MessageBoxW.
 */
#include "ui/message_box.h"

#include "ui/code_page.h"

namespace ui {

int ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT flags, unsigned codePage) {
    return ::MessageBoxW(owner, Widen(text, codePage).c_str(), Widen(caption, codePage).c_str(), flags);
}

}  // namespace ui
