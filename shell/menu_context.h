// What actions, dependencies and the menu's wizard see of the running menu:
// its texts, settings and language, its controllers and objects, its window
// and the user's rights. The menu window is the one implementation; the
// narrow interface keeps the rest of the menu out of their reach.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_passes.h"
#include "installer/uninstall_run.h"
#include "shell/menu_object.h"
#include "shell/project.h"

namespace shell {

// What the menu does once a click's actions have run. Ordered: a later
// action of the same list can only raise it.
enum class AfterClick { kStay, kClose, kCloseAndRestart };

inline AfterClick Raise(AfterClick now, AfterClick wanted) { return wanted > now ? wanted : now; }

class MenuContext {
public:
    // Texts and keys in the current language; ExpandText also fills the
    // project's placeholders and, given folders, the wizard's.
    virtual std::string TranslateText(std::string_view text) const = 0;
    virtual std::string ExpandText(std::string_view text, const core::WizardFolders* folders) const = 0;
    // A message box over the menu whose text and caption are text keys (or
    // sentences holding them) of the current language.
    virtual int ShowMessage(std::string_view text, std::string_view caption, UINT flags) = 0;
    // The code page of the current language's texts (0: the system's ANSI
    // code page) and whether it is written right to left.
    virtual unsigned CodePage() const = 0;
    virtual bool RightAligned() const = 0;

    virtual const ProjectSettings& Settings() const = 0;
    virtual const std::string& CurrentLanguage() const = 0;
    // Switches the menu to language; false (nothing changed) when it has no objects entry.
    virtual bool ApplyLanguage(const std::string& language) = 0;

    virtual std::vector<MenuController>& Controllers() = 0;
    virtual MenuController* FindController(std::string_view id) = 0;
    virtual const std::vector<std::unique_ptr<MenuObject>>& Objects() const = 0;

    // The menu's window: the owner of what actions show, hidden or moved
    // while they run.
    virtual HWND Owner() const = 0;
    virtual bool HasAdminRights() const = 0;
    // What the uninstaller needs from the loaded project.
    virtual installer::UninstallRequest MakeUninstallRequest() const = 0;

protected:
    ~MenuContext() = default;
};

// The action engine lives above the shell; the program hands it to the
// menu. Without one clicks do nothing and every object stays enabled.
class ActionEngine {
public:
    // Runs the actions of the entry's controller.
    virtual AfterClick RunActions(MenuContext& menu, const std::string& controllerId) const = 0;
    // Shows, greys or hides the objects by their controllers' conditions.
    virtual void EvaluateDependencies(MenuContext& menu) const = 0;

protected:
    ~ActionEngine() = default;
};

}  // namespace shell
