/*
 * Adapts the menu to the wizard: the host copies project settings into wizard settings, and
 * RunWizard runs a frame over the menu's window until it ends.
 */
#include "shell/menu_wizard.h"

namespace shell {

wizard::WizardSettings MenuWizardHost::Settings() const {
    const ProjectSettings& s = menu_.Settings();
    wizard::WizardSettings w;
    w.showLicense = s.ShowLicense;
    w.licenseText = s.LicenseText;
    w.showRegistration = s.ShowRegistration;
    w.useStartMenu = s.UseInstallerStartMenu;
    // Direction and code page come from the menu itself, not from the project settings.
    w.rightAligned = menu_.RightAligned();
    w.codePage = menu_.CodePage();
    w.applicationId = s.ApplicationID;
    w.perUser = s.PerUser;
    w.operations = s.Operations;
    return w;
}

wizard::WizardResult RunWizard(const MenuContext& menu, wizard::WizardMode mode) {
    MenuWizardHost host(menu);
    wizard::WizardFrame frame(host, mode);
    return frame.Run(menu.Owner());
}

}  // namespace shell
