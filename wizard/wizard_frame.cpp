/*
 * Runs the wizard as a modal dialog. OnInit sets the language font and the texts, builds the page
 * sequence for the mode, lays out the header and shows page 0. Back and Next move through the
 * sequence with GoToPage, which hides the old page, sets the buttons and title and shows the new
 * page. On the installing or uninstalling page, GoToPage runs that work before it returns. Cancel,
 * the close box and Next on the last page go through Close, which refuses during an install, asks
 * unless finished and defers during an uninstall run; FinishClose then destroys the pages and ends
 * with the result.
 */
#include "wizard/wizard_frame.h"

#include <commctrl.h>
#include <shlobj.h>

#include "core/os/shell_api.h"
#include "core/registry.h"
#include "core/schema.h"
#include "resources/resource_ids.h"
#include "ui/code_page.h"
#include "ui/message_box.h"
#include "wizard/right_aligned.h"

namespace wizard {

namespace schema = core::schema;

namespace {

// Indexed by Button: kBack 0, kNext 1, kCancel 2.
const int kButtonIds[] = {IDC_WIZ_BACK, IDC_WIZ_NEXT, IDC_WIZ_CANCEL};
constexpr int kPictureWidth = 70;
constexpr int kHeaderHeight = 47;

// Registers the common control classes before OnInit creates any page from a template that uses
// them.
void LoadCommonControls() {
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS | ICC_TREEVIEW_CLASSES |
                                         ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
}

}  // namespace

// settings_ is declared before operations_, so it is filled from the host before operations_
// copies its list.
WizardFrame::WizardFrame(const WizardHost& host, WizardMode mode)
    : ui::Dialog(IDD_WIZARD, true),
      host_(host),
      mode_(mode),
      settings_(host.Settings()),
      operations_(settings_.operations),
      welcome_(*this),
      license_(*this),
      registration_(*this),
      target_(*this),
      startMenu_(*this),
      ready_(*this),
      installing_(*this),
      done_(*this),
      uninstalling_(*this),
      uninstallDone_(*this) {
    LoadCommonControls();
    // Loaded at the system's large icon size, for the WM_SETICON ICON_BIG sent in OnInit.
    bigIcon_.Attach(static_cast<HICON>(::LoadImageA(ui::ResourceModule(), MAKEINTRESOURCEA(IDI_WIZARD), IMAGE_ICON,
                                                    ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)));
}

// The icon was loaded at its own size, so it is ours to free (a shared icon
// from LoadIcon would not be): bigIcon_ does it.
WizardFrame::~WizardFrame() = default;

// The frame's folders go along, so "[TargetFolder]" and "[StartMenu]" follow the user's latest
// choices.
std::string WizardFrame::Expand(std::string_view text) const { return host_.Expand(text, &folders_); }

HWND WizardFrame::ButtonHandle(int index) const {
    // Returns null for an index outside 0..2 or before the window exists; callers then skip the
    // call.
    if (index < 0 || index > 2 || !hwnd_) return nullptr;
    return ::GetDlgItem(hwnd_, kButtonIds[index]);
}

void WizardFrame::SetButtonText(int index, const std::string& text) {
    if (HWND button = ButtonHandle(index)) ui::SetWindowTextIn(button, text, CodePage());
}

void WizardFrame::EnableButton(int index, bool enabled) {
    if (HWND button = ButtonHandle(index)) ::EnableWindow(button, enabled);
}

void WizardFrame::ClickButton(int index) {
    // The button travels in lParam, as it would in a real click.
    if (HWND button = ButtonHandle(index))
        ::PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(kButtonIds[index], BN_CLICKED), LPARAM(button));
}

// Sets both the stored title, used when the page is shown again, and the header text, whichever
// page is current.
void WizardFrame::SetPageTitle(WizardPage& page, const std::string& text) {
    for (auto& entry : sequence_) {
        if (entry->page == &page) entry->title = text;
    }
    ui::SetItemTextIn(hwnd_, IDC_WIZ_TITLE, text, CodePage());
}

bool WizardFrame::OnInit() {
    ApplyRightAligned(GetItem(IDC_WIZ_TITLE), RightAligned());
    ::ShowWindow(GetItem(IDC_WIZ_PLACEHOLDER), SW_HIDE);
    if (bigIcon_.Get()) Send(WM_SETICON, ICON_BIG, LPARAM(bigIcon_.Get()));

    // Before any text is set: a language the templates' font lacks the
    // glyphs of gets the system's message font in its character set.
    languageFont_.Attach(ui::CreateLanguageFont(reinterpret_cast<HFONT>(Send(WM_GETFONT)), CodePage()));
    ui::SetChildFonts(hwnd_, languageFont_.Get());
    ui::SetWindowTextIn(hwnd_, Expand("[ApplicationName]"), CodePage());
    // The run state is reset on each init: no page shown and a result of kOpen.
    finished_ = false;
    SetButtonText(kBack, Expand(schema::text::kInstallGeneralBackbutton.ref));
    SetButtonText(kNext, Expand(schema::text::kInstallGeneralNextbutton.ref));
    SetButtonText(kCancel, Expand(schema::text::kInstallGeneralCancelbutton.ref));
    current_ = nullptr;
    currentIndex_ = -1;
    closePending_ = false;
    result_ = WizardResult::kOpen;

    // Comes after the language font exists, because AddPage gives that font to each page's
    // controls.
    BuildSequence();

    LOGFONTW lf = {};
    HFONT dialogFont = languageFont_.Get() ? languageFont_.Get() : reinterpret_cast<HFONT>(Send(WM_GETFONT));
    if (dialogFont && ::GetObjectW(dialogFont, sizeof lf, &lf)) {
        lf.lfWeight = FW_BOLD;
        // A bold 13-pixel copy of the dialog font for the header title.
        lf.lfHeight = -13;
        titleFont_.Attach(::CreateFontIndirectW(&lf));
        if (titleFont_.Get()) ::SendDlgItemMessageW(hwnd_, IDC_WIZ_TITLE, WM_SETFONT, WPARAM(titleFont_.Get()), TRUE);
    }
    LayoutHeader();

    CenterOnScreen();
    Show(SW_SHOW);
    GoToPage(0);
    return false;  // GoToPage placed the focus
}

std::string ProgramFilesFolder() {
    std::string folder = WizardFrame::kDefaultProgramFiles;
    core::RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion") == ERROR_SUCCESS) {
        // An empty or missing value would leave a bare "\": keep the default then.
        std::string value = key.QueryString("ProgramFilesDir").value_or(std::string());
        if (!value.empty()) folder = value;
    }
    // folder is never empty here: the default and any value kept both have characters.
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

std::string DefaultInstallRoot(bool perUser) {
    if (!perUser) return ProgramFilesFolder();
    char folder[MAX_PATH] = {};
    // When the shell gives no local application data folder, a per-user install falls back to
    // Program Files.
    if (!core::os::ShellSpecialFolderPath(CSIDL_LOCAL_APPDATA, true, folder)) return ProgramFilesFolder();
    std::string root = folder;
    if (root.back() != '\\') root += '\\';
    // For example, a local application data folder of "X:\Data" gives "X:\Data\Programs\".
    return root + "Programs\\";
}

std::string WizardFrame::DefaultTargetFolder() const {
    // For example, "C:\Program Files\" plus "[AltApplicationName]", expanded as one text.
    return Expand(DefaultInstallRoot(settings_.perUser) + "[AltApplicationName]");
}

bool WizardFrame::AddPage(WizardPage& page, std::string_view titleKey) {
    // A page that fails to be created is left out of the sequence; BuildSequence ignores the
    // result, so the wizard goes on with fewer pages.
    if (!page.Create(hwnd_)) return false;
    ui::SetChildFonts(page.Handle(), languageFont_.Get());
    auto entry = std::make_unique<PageEntry>();
    // An empty key, as for the done page, gives an empty header title.
    entry->title = titleKey.empty() ? std::string() : Expand(titleKey);
    entry->page = &page;
    sequence_.push_back(std::move(entry));
    return true;
}

void WizardFrame::BuildSequence() {
    if (mode_ == WizardMode::kInstall) {
        // The pages copy these defaults when they are created.
        folders_.targetFolder = DefaultTargetFolder();
        folders_.startMenu = Expand("[AltApplicationName]");
        AddPage(welcome_, schema::text::kInstallWelcomeTitle.ref);
        if (settings_.showLicense) {
            // Set before AddPage creates the page.
            license_.SetLicenseText(settings_.licenseText);
            AddPage(license_, schema::text::kInstallLicenseTitle.ref);
        }
        if (settings_.showRegistration) AddPage(registration_, schema::text::kInstallRegistrationTitle.ref);
        AddPage(target_, schema::text::kInstallTargetTitle.ref);
        if (settings_.useStartMenu) AddPage(startMenu_, schema::text::kInstallStartmenuTitle.ref);
        AddPage(ready_, schema::text::kInstallReadyTitle.ref);
        AddPage(installing_, schema::text::kInstallInstallingTitle.ref);
        AddPage(done_, "");
    } else {
        AddPage(uninstalling_, schema::text::kInstallUninstUninstallingTitle.ref);
        AddPage(uninstallDone_, schema::text::kInstallUninstDoneTitle.ref);
    }

    // The hidden placeholder's rectangle, turned into client coordinates, is where every page
    // sits.
    RECT area;
    ::GetWindowRect(GetItem(IDC_WIZ_PLACEHOLDER), &area);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&area), 2);
    for (auto& entry : sequence_)
        entry->page->SetPos(nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                            SWP_NOZORDER | SWP_NOACTIVATE);
}

void WizardFrame::LayoutHeader() {
    RECT client;
    GetClientRect(&client);
    int w = client.right - client.left;
    // Each placed control is also invalidated, so it repaints at its new place.
    auto place = [this](int id, int x, int y, int cx, int cy) {
        HWND control = GetItem(id);
        ::SetWindowPos(control, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(control, nullptr, TRUE);
    };
    // With a 500-pixel client, the header spans 0..430 and the picture 430..500, both 47 high. The
    // lines run from -2 to 502, so their ends fall outside the client area.
    place(IDC_WIZ_HEADER, 0, 0, w - kPictureWidth, kHeaderHeight);
    place(IDC_WIZ_HEADER_PICTURE, w - kPictureWidth, 0, kPictureWidth, kHeaderHeight);
    place(IDC_WIZ_HEADER_LINE, -2, kHeaderHeight, w + 4, 2);
    RECT line;
    ::GetWindowRect(GetItem(IDC_WIZ_BUTTON_LINE), &line);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&line), 2);
    // The button line keeps its top from the template and is only widened.
    place(IDC_WIZ_BUTTON_LINE, -2, line.top, w + 4, 2);
}

void WizardFrame::GoToPage(int index) {
    // Out-of-range indices are ignored, so Back from page 0 does nothing.
    if (index < 0 || size_t(index) >= sequence_.size()) return;
    if (current_) {
        // OnHide runs while the page is still visible.
        current_->page->OnHide();
        current_->page->Show(SW_HIDE);
    }
    HWND back = ButtonHandle(kBack), next = ButtonHandle(kNext);
    // On the first page, Back is hidden and disabled and the focus goes to Next.
    if (index > 0) {
        ::ShowWindow(back, SW_SHOW);
        ::EnableWindow(back, TRUE);
    } else {
        ::SetFocus(next);
        ::EnableWindow(back, FALSE);
        ::ShowWindow(back, SW_HIDE);
    }
    // On the last page, Back and Cancel are disabled, leaving Next, which OnCommand turns into
    // Close.
    if (size_t(index) == sequence_.size() - 1) {
        EnableButton(kBack, false);
        EnableButton(kCancel, false);
        ::SetFocus(next);
    }
    current_ = sequence_[size_t(index)].get();
    ui::SetItemTextIn(hwnd_, IDC_WIZ_TITLE, current_->title, CodePage());
    currentIndex_ = index;
    current_->page->Show(SW_SHOW);
    current_->page->OnShow();

    // The run happens inside this call, with the page already shown, so GoToPage returns only when
    // the run ends.
    if (current_->page == &installing_) installing_.RunInstall();
    else if (current_->page == &uninstalling_) uninstalling_.RunProgress();
    // A Cancel confirmed while a run was going ends the wizard now that it is over.
    if (closePending_) FinishClose();
}

void WizardFrame::Close() {
    // An emptied sequence means the pages are already gone, so there is nothing to ask.
    if (sequence_.empty()) return;
    // The install cannot be interrupted half-way: closing waits for its end.
    if (installing_.Running()) return;
    // While unfinished, a Yes/No warning with No as the default appears; any answer but Yes keeps
    // the wizard open.
    if (!finished_) {
        std::string question = Expand(mode_ == WizardMode::kInstall ? schema::text::kInstallGeneralAbortinstall.ref
                                                                    : schema::text::kInstallGeneralAbortuninstall.ref);
        if (ui::ShowMessage(hwnd_, question, "Setup", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, CodePage()) != IDYES)
            return;
    }
    if (uninstalling_.Running()) {
        closePending_ = true;  // the progress stops at its next step; GoToPage ends the wizard
        return;
    }
    FinishClose();
}

void WizardFrame::FinishClose() {
    // The pages are destroyed and the sequence emptied, so any later Close returns at once.
    for (auto& entry : sequence_) entry->page->Destroy();
    sequence_.clear();
    current_ = nullptr;
    // success_ starts true, so a finished run with no SetSuccess(false) ends as kCompleted; Run
    // maps the dialog result back to kCompleted or kNotCompleted.
    result_ = finished_ && success_ ? WizardResult::kCompleted : WizardResult::kNotCompleted;
    End(INT_PTR(result_));
}

void WizardFrame::OnOK() {
    // Enter outside a push button acts as Next, but only while Next is enabled.
    HWND next = ButtonHandle(kNext);
    if (next && ::IsWindowEnabled(next)) OnCommand(IDC_WIZ_NEXT, BN_CLICKED, next);
}

bool WizardFrame::OnCommand(int id, int code, HWND control) {
    switch (id) {
    case IDC_WIZ_BACK:
        // On page 0 this asks for index -1, which GoToPage ignores.
        if (code == BN_CLICKED) GoToPage(currentIndex_ - 1);
        return true;
    case IDC_WIZ_NEXT:
        if (code != BN_CLICKED) return true;
        // Next past the last page closes; once SetFinished has been called, no question is asked.
        if (currentIndex_ + 1 < int(sequence_.size())) GoToPage(currentIndex_ + 1);
        else Close();
        return true;
    case IDC_WIZ_CANCEL:
        if (code == BN_CLICKED) Close();
        return true;
    default:
        // Other commands go to the base dialog.
        return ui::Dialog::OnCommand(id, code, control);
    }
}

bool WizardFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
    case WM_SYSCOMMAND:
        // The close box and Alt+F4 take the close rule; Escape (IDCANCEL) does not.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Close();
            *result = 0;
            return true;
        }
        return false;
    // WM_CLOSE follows the same close rule.
    case WM_CLOSE:
        Close();
        *result = 0;
        return true;
    case WM_CTLCOLORSTATIC:
        // The title static is drawn on white to match the white header; the stock brush needs no
        // freeing.
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_WIZ_TITLE) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetBkColor(dc, RGB(255, 255, 255));
            *result = reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
            return true;
        }
        return false;
    default:
        return false;
    }
}

void WizardFrame::OnDestroy() {
    // Closing the window by other means (its owner ending) still frees the pages.
    for (auto& entry : sequence_) entry->page->Destroy();
    // The emptied sequence also makes a late Close return at once.
    sequence_.clear();
    current_ = nullptr;
}

}  // namespace wizard
