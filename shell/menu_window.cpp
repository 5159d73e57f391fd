/*
 * Runs the menu's start and then serves it. StartUp brings up core and shows a splash while
 * LoadProjectSettings reads the project tree, shapes and scales the window and builds one
 * MenuObject per object entry of the start language. The chosen or stored language then goes
 * through ApplyLanguage, which swaps pictures through a per-language cache and sets background,
 * title and the registry value. Clicks pass from OnCommand to ObjectClicked and on to the action
 * engine; a close is posted so it happens after the button's own message. objects_ owns the
 * buttons and objectIdMap_ holds non-owning pointers to them; both are filled and cleared
 * together.
 */
#include "shell/menu_window.h"

#include "core/data_group.h"
#include "core/registry.h"
#include "core/core_startup.h"
#include "core/file_systems.h"
#include "core/os_version.h"
#include "installer/admin_rights.h"
#include "installer/uninstall_run.h"
#include "shell/language_dialog.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "resources/resource_ids.h"
#include "ui/busy_cursor.h"
#include "ui/gdi.h"
#include "ui/code_page.h"
#include "ui/message_box.h"

namespace shell {

namespace {

// Posted by a click whose actions ended the menu: the menu closes once the
// button that was clicked has finished its own message.
constexpr UINT kCloseAfterClick = WM_APP + 1;

// The menu keeps its intended physical size on a high-DPI screen without
// blurring its pictures: it draws them at the largest whole multiple that the
// screen's DPI calls for (2 at 192 DPI, still 1 at 144) and that fits the work
// area. The process is DPI aware (its manifest), so the DPI is the real one.
int MenuScale(int width, int height) {
    // A null window gives the screen's DC; without one 96 DPI is assumed, which yields scale 1.
    ui::WindowDc screen(nullptr);
    int dpi = screen.Get() ? ::GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
    // The full screen stands in for the work area if the query below fails.
    RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Integer division picks the whole multiple. Example: a 640x480 menu at 288 DPI starts at 3,
    // but 480*3 = 1440 exceeds a 1040-high work area, so it drops to 2 (1280x960), which fits.
    int scale = dpi / 96;
    while (scale > 1 && (width * scale > work.right - work.left || height * scale > work.bottom - work.top)) --scale;
    return scale > 1 ? scale : 1;
}

// Example: CacheKey("en", 0, 3) gives "en:0:3"; object is the zero-based index ApplyLanguage
// derives from entry.number - 1.
std::string CacheKey(const std::string& language, int object, int image) {
    return language + ":" + std::to_string(object) + ":" + std::to_string(image);
}

// Names the runtime and the editor version the project was made with.
class AboutBox : public ui::Dialog {
public:
    explicit AboutBox(std::string editorVersion) : ui::Dialog(IDD_ABOUT), editorVersion_(std::move(editorVersion)) {}

protected:
    bool OnInit() override {
        // The caption carries the editor version handed in from the project's WizardVersion
        // setting.
        SetText("(CU)  w " + editorVersion_ + "  s 3.4");
        CenterOnScreen();
        return true;
    }

private:
    std::string editorVersion_;
};

}  // namespace

// engine may be null. The current directory at construction becomes the launch folder that Texts()
// hands to text expansion; admin rights are computed once here and SetAdminRights can replace
// them.
MenuWindow::MenuWindow(const ActionEngine* engine)
    : ui::Dialog(IDD_MENU, true),
      engine_(engine),
      launchFolder_(CurrentDirectory()),
      hasAdminRights_(installer::ComputeAdminRights()) {
    icon_ = ::LoadIconA(ui::ResourceModule(), MAKEINTRESOURCEA(IDI_MENU));
}

// DestroyObjects clears the id map before the objects, so no lookup can reach a destroyed button.
MenuWindow::~MenuWindow() { DestroyObjects(); }

bool MenuWindow::OnInit() {
    // The marker that lets a second start find this window stays a visible
    // child, out of sight.
    ::SetWindowPos(GetItem(kMarkerButtonId), nullptr, 1700, 1700, 64, 32, SWP_NOZORDER | SWP_NOACTIVATE);
    // Without EnableStartUp the window only places its marker.
    if (startUp_) StartUp();
    return true;
}

bool MenuWindow::StartUp() {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    core::Core& core = core::GetCore();
    core.Init(hwnd_, instance);

    core::OsVersion os;
    core::GetOsVersion(os);
    // ChooseCursor uses the OS kind to leave the cursor to default handling on Windows 95.
    osKind_ = os.kind;
    handCursor_ = ::LoadCursorA(ui::ResourceModule(), MAKEINTRESOURCEA(IDC_MENU_HAND));
    menuCursor_ = ::LoadCursorA(ui::ResourceModule(), MAKEINTRESOURCEA(IDC_MENU_ARROW));
    if (!handCursor_) handCursor_ = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));  // the system's hand
    if (!menuCursor_) menuCursor_ = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // and arrow

    if (icon_) Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    // The About entry appended here is answered in the WM_SYSCOMMAND case of OnMessage.
    if (HMENU system = ::GetSystemMenu(hwnd_, FALSE)) {
        ::AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(system, MF_STRING, kAboutCommand, "&About...");
    }

    // The splash gets painted by pumping what is pending once; loading follows.
    ui::Dialog splash(IDD_SPLASH);
    if (splash.Create(hwnd_)) splash.Show(SW_SHOW);
    // The minimum splash time is measured from here; the unsigned subtraction below stays correct
    // across a tick-count wrap.
    const DWORD splashShown = ::GetTickCount();
    MSG message;
    // Drains what is pending once so the splash paints. A WM_QUIT taken here is posted again so
    // the outer loop still sees it.
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(int(message.wParam));
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }

    startUp_->BeforeLoad();

    // Besides reading the tree, this sets currentLanguage_ and showLanguageDialog_ and creates the
    // objects.
    bool loaded = LoadProjectSettings();
    // Outside test mode the splash stays at least 1.5 s.
    if (loaded && !project_.settings.TestMode)
        while (::GetTickCount() - splashShown < kSplashMs) ::Sleep(10);
    splash.Destroy();
    // A failed load or a refusal from the command-line step ends the modal run with 0 before the
    // menu is ever shown.
    if (!loaded || !startUp_->AfterLoad(*this)) {
        End(0);
        return false;
    }
    if (showLanguageDialog_) {
        LanguageDialog dialog(*this, currentLanguage_);
        // Cancelling the language dialog ends the run as well.
        if (dialog.Run() != IDOK) {
            End(0);
            return false;
        }
        ApplyLanguage(dialog.Selected());
    } else {
        ApplyLanguage(currentLanguage_);
    }
    // Dependencies run after the language is applied, so they see the objects and texts the user
    // will see.
    EvaluateDependencies();
    Show(SW_SHOW);
    const ProjectSettings& s = project_.settings;
    // The intro sound plays only when enabled and its bytes are not empty.
    if (s.PlayIntroSound && s.IntroSound.Size()) PlaySoundBytes(s.IntroSound.Data(), s.LoopIntroSound);
    return true;
}

bool MenuWindow::OnCommand(int id, int code, HWND control) {
    // Ids above kLastClickableId fall to the base class. Inside the range every notification is
    // consumed, but only BN_CLICKED runs the entry.
    if (id >= kFirstObjectId && id <= kLastClickableId) {
        // Only a click runs the entry; a double-click is one click, not two.
        if (code == BN_CLICKED) ObjectClicked(id);
        return true;
    }
    return ui::Dialog::OnCommand(id, code, control);
}

void MenuWindow::OnCancel() {
    // Outside test mode Escape is swallowed and the menu stays.
    if (project_.settings.TestMode) CloseMenu();
}

bool MenuWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
    case WM_PAINT:
        PaintMenu();
        return true;
    // PaintMenu covers the whole client area, so erasing is skipped; WM_HELP is swallowed, so F1
    // does nothing.
    case WM_ERASEBKGND:
    case WM_HELP:
        *result = TRUE;
        return true;
    case WM_QUERYDRAGICON:
        *result = reinterpret_cast<INT_PTR>(icon_);
        return true;
    // When ChooseCursor declines (Windows 95 or no menu cursor), default processing sets the
    // cursor.
    case WM_SETCURSOR:
        if (!ChooseCursor()) return false;
        *result = TRUE;
        return true;
    // A null brush keeps the dialog from painting a background behind the owner-drawn buttons.
    case WM_CTLCOLORBTN:
        *result = reinterpret_cast<INT_PTR>(::GetStockObject(NULL_BRUSH));
        return true;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Draw requests from controls not in the id map, such as the marker button, go to default
        // handling.
        MenuObject* object = item ? FindObject(int(item->CtlID)) : nullptr;
        if (!object) return false;
        object->Draw(*item);
        *result = TRUE;
        return true;
    }
    // Returning false still lets default processing see the double-click.
    case WM_RBUTTONDBLCLK:
        if (project_.settings.TestMode) {
            showOutlines_ = !showOutlines_;
            ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        return false;
    case WM_CLOSE:
    // Both routes go through CloseMenu so sound, pictures and objects are released before End.
    case kCloseAfterClick:
        CloseMenu();
        return true;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command value, so they are masked before
        // comparing.
        if ((wParam & 0xFFF0) != kAboutCommand) return false;
        AboutBox(project_.settings.WizardVersion).DoModal(hwnd_);
        return true;
    default:
        return false;
    }
}

void MenuWindow::PaintMenu() {
    ui::PaintDc paint(hwnd_);
    const HDC dc = paint.Get();
    RECT client;
    GetClientRect(&client);
    // Minimised: the icon is centred, with +1 rounding the half of an odd leftover up.
    if (::IsIconic(hwnd_)) {
        if (icon_) ::DrawIcon(dc, (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
                              (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2, icon_);
    } else {
        const ProjectSettings& s = project_.settings;
        // The background is drawn at the project's size times scale_; a missing or undrawable
        // background leaves plain grey.
        if (!currentBackground_ || !ui::DrawPixels(dc, 0, 0, s.Width, s.Height, scale_, currentBackground_->data(),
                                                     currentBackground_->size()))
            ui::FillColor(dc, client, RGB(128, 128, 128));
    }
}

bool MenuWindow::ChooseCursor() {
    // Returning false hands the cursor back to default processing.
    if (osKind_ == core::kOsWindows95 || !menuCursor_) return false;
    POINT cursor;
    ::GetCursorPos(&cursor);
    for (const auto& object : objects_) {
        RECT r;
        if (!object->IsEnabled() || !object->GetWindowRect(&r)) continue;
        bool inside = cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom;
        // Disabled objects are skipped; an enabled but unselectable object gets the arrow, not the
        // hand.
        if (inside && IsSelectable(*object)) {
            ::SetCursor(handCursor_);
            return true;
        }
    }
    ::SetCursor(menuCursor_);
    return true;
}

void MenuWindow::ObjectClicked(int id) {
    MenuObject* object = FindObject(id);
    if (!object || !IsSelectable(*object)) return;
    // Without an engine a click changes nothing.
    const AfterClick after = engine_ ? engine_->RunActions(*this, object->ControllerID()) : AfterClick::kStay;
    if (after == AfterClick::kStay) return;
    // RestartOnExit reads this once the window is gone.
    restartOnExit_ = after == AfterClick::kCloseAndRestart;
    // Posting rather than closing here lets the clicked button finish its message before CloseMenu
    // destroys it.
    Post(kCloseAfterClick);
}

void MenuWindow::EvaluateDependencies() {
    if (engine_) engine_->EvaluateDependencies(*this);
}

installer::UninstallRequest MenuWindow::MakeUninstallRequest() const {
    installer::UninstallRequest request;
    auto texts = project_.languages.find(currentLanguage_);
    // Points into project_.languages, so the request is only good while this project stays loaded;
    // null when the current language has no text table.
    request.languageTexts = texts == project_.languages.end() ? nullptr : &texts->second;
    request.applicationName = project_.settings.ApplicationName;
    request.applicationId = project_.settings.ApplicationID;
    request.rightAligned = RightAligned();
    request.owner = hwnd_;
    // The lambda captures this: the request must not outlive the window.
    request.expand = [this](std::string_view text) { return ExpandText(text, nullptr); };
    return request;
}

void MenuWindow::CloseMenu() {
    StopSound();
    // The background pointer is cleared before the map it points into is emptied.
    currentBackground_ = nullptr;
    project_.backgrounds.clear();
    DestroyObjects();
    project_.controllers.clear();
    End(0);
}

// The source keeps its own state; partners with the same controller ID are also marked Linked, so
// their own polling leaves them alone. Unselectable sources spread nothing.
void MenuWindow::PropagateHot(MenuObject& source, bool state) {
    if (!IsSelectable(source)) return;
    for (const auto& object : objects_) {
        if (object.get() == &source || object->ControllerID() != source.ControllerID()) continue;
        object->Hot = state;
        object->Linked = state;
        object->Invalidate(false);
    }
}

void MenuWindow::PropagatePressed(MenuObject& source, bool state) {
    if (!IsSelectable(source)) return;
    for (const auto& object : objects_) {
        if (object.get() == &source || object->ControllerID() != source.ControllerID()) continue;
        object->Pressed = state;
        object->Invalidate(false);
    }
    const MenuController* controller = FindController(source.ControllerID());
    // The controller's sound plays on press only, not on release.
    if (state && controller && controller->UseSound && controller->Sound.Size())
        PlaySoundBytes(controller->Sound.Data(), false);
}

void MenuWindow::ReportLoadFailure(const std::string& text) {
    ui::ShowMessage(hwnd_, text, "Setup", MB_OK | MB_ICONERROR);
}

bool MenuWindow::LoadProjectSettings(const char* name) {
    ui::BusyCursor busy(false);
    StopSound();

    core::DataGroup root;
    core::TreeReadError error;
    if (!root.Load(name, &error)) {
        std::string text = "The menu data cannot be read: " + error.reason;
        // No offset is added when the file could not be opened, e.g. "The menu data cannot be
        // read: cannot be opened."
        if (error.reason != "cannot be opened") text += " at byte " + std::to_string(error.offset);
        ReportLoadFailure(text + ".");
        return false;
    }
    std::string missing;
    // Objects and the background pointer are dropped before Read replaces the data they refer to.
    DestroyObjects();
    currentBackground_ = nullptr;
    if (!project_.Read(root, &missing)) {
        ReportLoadFailure("The menu data is damaged: the setting \"" + missing + "\" is missing or invalid.");
        return false;
    }
    ApplyWindowShape();
    // The default language comes first; DecideLanguageDialog may replace it with the stored
    // choice.
    currentLanguage_ = project_.settings.DefaultLanguage;
    DecideLanguageDialog();
    CreateObjects();
    return true;
}

void MenuWindow::ApplyWindowShape() {
    const ProjectSettings& s = project_.settings;
    DWORD style = GetStyle();
    DWORD exStyle = GetExStyle();
    // The border can be removed only when the caption is hidden too.
    if (!s.ShowCaption) {
        style &= ~DWORD(WS_CAPTION);
        if (!s.ShowBorder) exStyle &= ~DWORD(WS_EX_DLGMODALFRAME);
    }
    SetStyle(style);
    SetExStyle(exStyle);
    scale_ = MenuScale(s.Width, s.Height);
    // The client size in screen pixels is turned into the outer window size; the window keeps its
    // corner, then is centred.
    RECT rect = {0, 0, s.Width * scale_, s.Height * scale_};
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    RECT now;
    GetWindowRect(&now);
    SetPos(nullptr, now.left, now.top, rect.right - rect.left, rect.bottom - rect.top,
           SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    CenterOnScreen();
}

void MenuWindow::DecideLanguageDialog() {
    const ProjectSettings& s = project_.settings;
    // One language: the dialog shows only when forced and allowed. Several: a missing registry key
    // or an unknown stored language also asks for it, and LangDialogAllowed false always wins.
    showLanguageDialog_ = s.LangDialogAlways && s.LangDialogAllowed;
    // With one language there is nothing to choose from and nothing to remember.
    if (project_.languages.size() > 1) {
        core::RegistryKey key;
        if (key.Open(HKEY_CURRENT_USER, s.RegistryPath.c_str()) != ERROR_SUCCESS) {
            showLanguageDialog_ = true;
        } else {
            std::string stored = key.QueryString("CurrentLanguage").value_or(std::string());
            if (!stored.empty() && project_.languages.count(stored)) currentLanguage_ = stored;
            else showLanguageDialog_ = true;
        }
        if (!s.LangDialogAllowed) showLanguageDialog_ = false;
    }
}

void MenuWindow::CreateObjects() {
    for (const ObjectEntry& entry : project_.ObjectsOf(currentLanguage_)) {
        // Entry numbers start at 1, so number 1 gets kFirstObjectId. The check stops at the first
        // number too large, dropping any entries after it.
        int id = kFirstObjectId + int(entry.number - 1);
        if (entry.number > 0xFFFFu - kFirstObjectId) break;  // control ids are 16-bit
        auto object = std::make_unique<MenuObject>();
        for (int k = 0; k < MenuObject::kImages; ++k) {
            const core::DataValue* image = entry.group->FindValue("Image" + std::to_string(k + 1));
            if (image && image->Binary()) object->SetImage(k, image->Binary()->Data(), image->Binary()->Size());
        }
        object->SetScale(scale_);
        // Project positions and sizes are in unscaled pixels and are multiplied by scale_ here.
        object->Create(hwnd_, entry.x * scale_, entry.y * scale_, entry.width * scale_, entry.height * scale_, id,
                       entry.controllerId, this);
        // The map's pointer stays valid because objects_ owns the object until DestroyObjects.
        objectIdMap_[id] = object.get();
        objects_.push_back(std::move(object));
    }
}

void MenuWindow::DestroyObjects() {
    objectIdMap_.clear();
    objects_.clear();  // each object destroys its window
}

MenuObject* MenuWindow::FindObject(int controlId) const {
    auto it = objectIdMap_.find(controlId);
    return it == objectIdMap_.end() ? nullptr : it->second;
}

bool MenuWindow::IsSelectable(const MenuObject& object) const {
    const MenuController* c = project_.FindController(object.ControllerID());
    return c && c->Selectable;
}

bool MenuWindow::ApplyLanguage(const std::string& language) {
    // A language with no objects entry changes nothing and returns false.
    if (!project_.objects.count(language)) return false;
    for (const ObjectEntry& entry : project_.ObjectsOf(language)) {
        int index = int(entry.number - 1);
        MenuObject* object = FindObject(kFirstObjectId + index);
        // Buttons exist only for the start language's entries; a language's extra entries get
        // none.
        if (!object) continue;  // the start language had fewer objects
        for (int k = 0; k < MenuObject::kImages; ++k) {
            // Cached bytes spare re-reading the tree when switching back; an empty vector is
            // cached too and means the picture is absent.
            std::string key = CacheKey(language, index, k);
            auto cached = imageCache_.find(key);
            if (cached == imageCache_.end()) {
                std::vector<uint8_t> bytes;
                const core::DataValue* image = entry.group->FindValue("Image" + std::to_string(k + 1));
                if (image && image->Binary() && image->Binary()->Size())
                    bytes.assign(image->Binary()->Data(), image->Binary()->Data() + image->Binary()->Size());
                cached = imageCache_.emplace(key, std::move(bytes)).first;
            }
            object->SetImage(k, cached->second);
        }
        // Size follows this language's entry; the position stays the one set at creation.
        object->Resize(entry.width * scale_, entry.height * scale_);
    }
    auto background = project_.backgrounds.find(language);
    currentBackground_ = background == project_.backgrounds.end() ? nullptr : &background->second;
    currentLanguage_ = language;
    Invalidate(false);

    std::string title = TranslateText(project_.settings.ApplicationName);
    if (project_.settings.TestMode) title += "   (Language is \"" + language + "\")";
    // The title is written in the current language's code page; test mode appends the language
    // name.
    ui::SetWindowTextIn(hwnd_, title, CodePage());

    core::RegistryKey key;
    // Create opens or creates the key, so the choice survives and DecideLanguageDialog finds it at
    // the next start.
    if (key.Create(HKEY_CURRENT_USER, project_.settings.RegistryPath.c_str()) == ERROR_SUCCESS)
        key.SetString("CurrentLanguage", language.c_str());
    return true;
}

int MenuWindow::ShowMessage(std::string_view text, std::string_view caption, UINT flags) {
    // Both text and caption are translated before the box is shown in the language's code page.
    return ui::ShowMessage(hwnd_, TranslateText(text), TranslateText(caption), flags, CodePage());
}

unsigned MenuWindow::CodePage() const {
    auto texts = project_.languages.find(currentLanguage_);
    // 0 stands for the system's ANSI code page when the current language has no text table.
    return texts == project_.languages.end() ? 0 : core::LanguageCodePage(texts->second);
}

bool MenuWindow::RightAligned() const {
    auto texts = project_.languages.find(currentLanguage_);
    const bool project = project_.settings.RightAligned;
    // A language's table may override the project's own right-to-left setting, which is the
    // fallback.
    return texts == project_.languages.end() ? project : core::LanguageRightAligned(texts->second, project);
}

// Gathered fresh on each call, so translation always follows the current language and settings.
core::TextSources MenuWindow::Texts() const {
    core::TextSources t;
    t.languages = &project_.languages;
    t.currentLanguage = currentLanguage_;
    t.launchFolder = launchFolder_;
    t.applicationName = project_.settings.ApplicationName;
    t.altApplicationName = project_.settings.AltApplicationName;
    t.applicationId = project_.settings.ApplicationID;
    t.leadByte = ui::SystemLeadByte;
    return t;
}

std::string MenuWindow::TranslateText(std::string_view text) const { return core::TranslateText(text, Texts()); }

std::string MenuWindow::ExpandText(std::string_view text, const core::WizardFolders* wizard) const {
    return core::ExpandText(text, Texts(), wizard);
}

}  // namespace shell
