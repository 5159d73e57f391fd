// The menu window: owner of the loaded project and of everything built from
// it; actions, dependencies and the menu's wizard see it as a MenuContext.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_passes.h"
#include "installer/uninstall_run.h"
#include "shell/menu_context.h"
#include "shell/menu_object.h"
#include "shell/project.h"
#include "ui/dialog.h"

namespace shell {

// The start-up code's say in the menu's start (startup.cpp): what the
// command line asks for before the project is read and once it is.
class StartUpSteps {
public:
    // Core is up (the arguments are known); the project is not read yet.
    virtual void BeforeLoad() = 0;
    // The project is read and the menu not shown; false ends the run here.
    virtual bool AfterLoad(MenuContext& menu) = 0;

protected:
    ~StartUpSteps() = default;
};

class MenuWindow : public ui::Dialog, public MenuObjectOwner, public MenuContext {
public:
    static constexpr int kMarkerButtonId = 1044;
    static constexpr const char* kMarkerCaption = "$$_Qm_DummyButton_$$";
    static constexpr UINT kAboutCommand = 0x10;
    static constexpr DWORD kSplashMs = 1500;
    // Objects from number 302 on are drawn but their clicks do nothing.
    static constexpr int kLastClickableId = 5000;

    // engine runs the clicks and the dependency pass; none in tests that
    // call the actions themselves.
    explicit MenuWindow(const ActionEngine* engine = nullptr);
    ~MenuWindow() override;

    // Makes initialisation run the whole start-up (core, the project,
    // steps' command-line decisions, language choice, showing); without it
    // the window only places its marker, as the tests that load projects
    // themselves want.
    void EnableStartUp(StartUpSteps* steps) { startUp_ = steps; }

    // Stops sound, frees pictures, objects and controllers, and ends the modal run.
    void CloseMenu();
    // A click on the object with control id: ignored unless the object and
    // a selectable controller exist. Runs the entry's actions; when they ask
    // for it the menu closes (once the click has been handled) and, after a
    // restart request, the program starts again when the window is gone.
    void ObjectClicked(int id);
    // Set when the menu closed because a click asked for a restart.
    bool RestartOnExit() const { return restartOnExit_; }
    // Runs the dependency pass when an engine is present.
    void EvaluateDependencies();
    installer::UninstallRequest MakeUninstallRequest() const override;
    void PropagateHot(MenuObject& source, bool state) override;
    void PropagatePressed(MenuObject& source, bool state) override;
    bool ShowOutlines() const override { return showOutlines_; }

    // Reads the project tree from name (through the mount table), sizes the
    // window, builds controllers, language tables, backgrounds and the
    // objects of the start language, and decides on the language dialog.
    // A project that cannot be read or lacks a required key is reported in a
    // message box that names what is wrong, and false is returned.
    bool LoadProjectSettings(const char* name = kProjectName);

    // Switches pictures, object sizes, background, title and the stored
    // choice to language; false (nothing changed) when it has no objects entry.
    bool ApplyLanguage(const std::string& language) override;

    std::string TranslateText(std::string_view text) const override;
    int ShowMessage(std::string_view text, std::string_view caption, UINT flags) override;
    std::string ExpandText(std::string_view text, const core::WizardFolders* wizard) const override;
    core::TextSources Texts() const;
    unsigned CodePage() const override;
    bool RightAligned() const override;

    MenuController* FindController(std::string_view id) override { return project_.FindController(id); }
    std::vector<MenuController>& Controllers() override { return project_.controllers; }
    HWND Owner() const override { return hwnd_; }
    // Hand cursor, highlighting and clicks only for objects whose controller
    // exists and is selectable.
    bool IsSelectable(const MenuObject& object) const;
    MenuObject* FindObject(int controlId) const;

    const Project& GetProject() const { return project_; }
    Project& GetProject() { return project_; }
    const ProjectSettings& Settings() const override { return project_.settings; }
    const std::string& CurrentLanguage() const override { return currentLanguage_; }
    bool ShowLanguageDialog() const { return showLanguageDialog_; }
    const std::string& LaunchFolder() const { return launchFolder_; }
    bool HasAdminRights() const override { return hasAdminRights_; }
    // Replaces the answer computed at construction (a user without rights
    // cannot be had under every test system).
    void SetAdminRights(bool has) { hasAdminRights_ = has; }
    const std::vector<uint8_t>* CurrentBackground() const { return currentBackground_; }
    const std::vector<std::unique_ptr<MenuObject>>& Objects() const override { return objects_; }
    // Image bytes per "language:object index:image index" (both from 0).
    const std::map<std::string, std::vector<uint8_t>>& ImageCache() const { return imageCache_; }

protected:
    // Places the marker button, and runs the start-up when enabled.
    bool OnInit() override;
    bool OnCommand(int id, int code, HWND control) override;
    // Enter does nothing; Escape closes only in test mode.
    void OnOK() override {}
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;
    // Shows a loading failure to the user.
    virtual void ReportLoadFailure(const std::string& text);

private:
    void ApplyWindowShape();
    void DecideLanguageDialog();
    void CreateObjects();
    void DestroyObjects();
    // Start-up after the marker is placed; false when the run ended early.
    bool StartUp();
    void PaintMenu();
    bool ChooseCursor();

    const ActionEngine* engine_;
    Project project_;
    std::string currentLanguage_;
    bool showLanguageDialog_ = false;
    std::string launchFolder_;
    bool hasAdminRights_ = false;
    const std::vector<uint8_t>* currentBackground_ = nullptr;
    std::vector<std::unique_ptr<MenuObject>> objects_;
    std::map<int, MenuObject*> objectIdMap_;
    std::map<std::string, std::vector<uint8_t>> imageCache_;
    StartUpSteps* startUp_ = nullptr;
    bool restartOnExit_ = false;
    bool showOutlines_ = false;
    uint32_t osKind_ = 4;
    int scale_ = 1;  // the menu is drawn at this multiple of the project's pixels
    HICON icon_ = nullptr;
    HCURSOR handCursor_ = nullptr;
    HCURSOR menuCursor_ = nullptr;
};

}  // namespace shell
