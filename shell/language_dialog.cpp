/*
 * Lets the user pick one of the project's languages. OnInit fills a list box with each language's
 * name in its own script and selects the preselected one. OnCommand copies the highlighted entry
 * into selected_, and Retitle redraws the title, prompt and buttons in that language's texts and
 * font. Each list item carries a pointer to a name owned by itemNames_, so those strings must
 * outlive the list's use of them. The menu's current language is left as it is; the pick stays in
 * selected_.
 */
#include "shell/language_dialog.h"

#include "core/schema.h"
#include "resources/resource_ids.h"
#include "shell/menu_window.h"
#include "ui/code_page.h"

namespace shell {

namespace schema = core::schema;

LanguageDialog::LanguageDialog(MenuWindow& menu, const std::string& preselected)
    : ui::Dialog(IDD_LANGUAGE, true), menu_(menu), selected_(preselected) {}

HWND LanguageDialog::menuOwner() const { return menu_.Handle(); }

bool LanguageDialog::OnInit() {
    ui::ListBox list(GetItem(kListId));
    itemNames_.clear();
    for (const auto& [name, texts] : menu_.GetProject().languages) {
        const core::DataValue* display = texts.FindValue("Name");
        // Each name in its own language's script, whatever the system's code page.
        const std::wstring line = display && display->TextObject()
                                      ? ui::Widen(*display->TextObject(), core::LanguageCodePage(texts))
                                      : ui::Widen(kUnknownLanguage, 0);
        int index = int(::SendMessageW(list, LB_ADDSTRING, 0, LPARAM(line.c_str())));
        // An item the list failed to add is skipped, so no name is kept for it.
        if (index < 0) continue;
        // Each name sits behind its own unique_ptr, so the address stored as item data stays valid
        // while the vector grows.
        itemNames_.push_back(std::make_unique<std::string>(name));
        list.SetItemData(index, reinterpret_cast<LPARAM>(itemNames_.back().get()));
    }
    int count = list.GetCount();
    // The match is found by scanning item data rather than by insertion order, because the index
    // LB_ADDSTRING returns may differ from that order. If nothing matches, no item is selected.
    for (int i = 0; i < count; ++i) {
        auto* name = reinterpret_cast<const std::string*>(list.GetItemData(i));
        if (name && *name == selected_) {
            list.SetCurSel(i);
            break;
        }
    }
    Retitle();
    return true;
}

bool LanguageDialog::OnCommand(int id, int code, HWND control) {
    if (id == kListId && code == LBN_SELCHANGE) {
        ui::ListBox list(control);
        int index = list.GetCurSel();
        // With no selection the index is negative, and selected_ and the texts stay as they were.
        if (index >= 0) {
            auto* name = reinterpret_cast<const std::string*>(list.GetItemData(index));
            if (name) selected_ = *name;
            Retitle();
        }
        return true;
    }
    return ui::Dialog::OnCommand(id, code, control);
}

void LanguageDialog::Retitle() {
    // The texts of the highlighted language, without touching the menu's own choice.
    core::TextSources texts = menu_.Texts();
    texts.currentLanguage = selected_;
    auto language = menu_.GetProject().languages.find(selected_);
    const unsigned codePage =
        language == menu_.GetProject().languages.end() ? 0 : core::LanguageCodePage(language->second);
    // The prompt and the buttons in a font with the language's glyphs, or
    // back in the dialog's own when the system's code page serves.
    ui::Font font(ui::CreateLanguageFont(reinterpret_cast<HFONT>(Send(WM_GETFONT)), codePage));
    // When no language font is made, the controls get the dialog's own font back.
    HFONT shown = font.Get() ? font.Get() : reinterpret_cast<HFONT>(Send(WM_GETFONT));
    for (int id : {int(kPromptId), IDOK, IDCANCEL}) ::SendDlgItemMessageW(hwnd_, id, WM_SETFONT, WPARAM(shown), TRUE);
    // The previous language font is released only after every control has been switched away from
    // it.
    languageFont_ = std::move(font);  // the one the controls had is no longer in use
    ui::SetWindowTextIn(hwnd_, core::TranslateText(menu_.Settings().ApplicationName, texts), codePage);
    ui::SetItemTextIn(hwnd_, kPromptId, core::TranslateText(schema::text::kAutorunLanguageSelect.ref, texts), codePage);
    ui::SetItemTextIn(hwnd_, IDOK, core::TranslateText(schema::text::kAutorunLanguageOk.ref, texts), codePage);
    ui::SetItemTextIn(hwnd_, IDCANCEL, core::TranslateText(schema::text::kAutorunLanguageCancel.ref, texts), codePage);
}

}  // namespace shell
