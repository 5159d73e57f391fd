// The menu as the wizard's host: the wizard reads the menu's texts, settings
// and window through it and never sees the menu itself.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "shell/menu_context.h"
#include "wizard/wizard_frame.h"

namespace shell {

class MenuWizardHost : public wizard::WizardHost {
public:
    explicit MenuWizardHost(const MenuContext& menu) : menu_(menu) {}
    HWND Window() const override { return menu_.Owner(); }
    std::string Expand(std::string_view text, const core::WizardFolders* folders) const override {
        return menu_.ExpandText(text, folders);
    }
    wizard::WizardSettings Settings() const override;

private:
    const MenuContext& menu_;
};

// Opens the wizard over the menu and waits for its end.
wizard::WizardResult RunWizard(const MenuContext& menu, wizard::WizardMode mode);

}  // namespace shell
