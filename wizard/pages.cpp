// The pages that gather the user's decisions: welcome, licence,
// registration and Start-menu folder.
#include "wizard/pages.h"

#include "core/file_list.h"
#include "core/file_path.h"
#include "core/os_version.h"
#include "core/registry.h"
#include "core/schema.h"
#include "resources/resource_ids.h"
#include "ui/code_page.h"
#include "ui/controls.h"
#include "wizard/right_aligned.h"
#include "wizard/wizard_frame.h"

namespace wizard {

namespace schema = core::schema;

// Text passes through the frame's Expand first and is then set in the frame's code page.
void WizardPage::SetItemText(int id, std::string_view text) {
    ui::SetItemTextIn(hwnd_, id, frame_.Expand(text), frame_.CodePage());
}

// Reads the control's text through a temporary ui::Window wrapper around its handle.
std::string WizardPage::ItemText(int id) const { return ui::Window(GetItem(id)).GetText(); }

void WizardPage::RightAlign(int id) { ApplyRightAligned(GetItem(id), frame_.RightAligned()); }

// Selecting all and scrolling the caret into view before focusing lets the user overtype the whole
// value at once.
void WizardPage::FocusField(int id) {
    HWND field = GetItem(id);
    ::SendMessageA(field, EM_SETSEL, 0, -1);
    ::SendMessageA(field, EM_SCROLLCARET, 0, 0);
    ::SetFocus(field);
}

bool WizardPage::OnCommand(int id, int code, HWND control) {
    // IDOK and IDCANCEL are reported handled here and never reach OnControl; every other command
    // goes to the page's OnControl.
    if (id == IDOK || id == IDCANCEL) return true;
    return OnControl(id, code, control);
}

WelcomePage::WelcomePage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_WELCOME) {}

bool WelcomePage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    RightAlign(IDC_PAGE_INFO);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallWelcomeMessage.ref);
    SetItemText(IDC_PAGE_INFO, schema::text::kInstallWelcomeInfo.ref);
    return false;
}

LicensePage::LicensePage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_LICENSE) {}

// The licence text is set as it is, neither expanded nor converted to the frame's code page,
// unlike the texts around it.
bool LicensePage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    RightAlign(IDC_LICENSE_TEXT);
    RightAlign(IDC_PAGE_INFO);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallLicenseMessage.ref);
    ::SetDlgItemTextA(hwnd_, IDC_LICENSE_TEXT, licenseText_.c_str());
    SetItemText(IDC_PAGE_INFO, schema::text::kInstallLicenseInfo.ref);
    return false;
}

void LicensePage::OnShow() {
    // While the licence shows, Next and Cancel read Yes and No; OnHide puts back the Next and
    // Cancel texts.
    Frame().SetButtonText(WizardFrame::kNext, Frame().Expand(schema::text::kInstallGeneralYesbutton.ref));
    Frame().SetButtonText(WizardFrame::kCancel, Frame().Expand(schema::text::kInstallGeneralNobutton.ref));
}

void LicensePage::OnHide() {
    Frame().SetButtonText(WizardFrame::kNext, Frame().Expand(schema::text::kInstallGeneralNextbutton.ref));
    Frame().SetButtonText(WizardFrame::kCancel, Frame().Expand(schema::text::kInstallGeneralCancelbutton.ref));
}

RegistrationPage::RegistrationPage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_REGISTRATION) {}

bool RegistrationPage::OnInit() {
    for (int id : {IDC_PAGE_MESSAGE, IDC_REGISTRATION_NAME_LABEL, IDC_REGISTRATION_NAME,
                   IDC_REGISTRATION_COMPANY_LABEL, IDC_REGISTRATION_COMPANY})
        RightAlign(id);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallRegistrationMessage.ref);
    SetItemText(IDC_REGISTRATION_NAME_LABEL, schema::text::kInstallRegistrationName.ref);
    SetItemText(IDC_REGISTRATION_COMPANY_LABEL, schema::text::kInstallRegistrationCompany.ref);
    ::SendDlgItemMessageA(hwnd_, IDC_REGISTRATION_NAME, EM_LIMITTEXT, 128, 0);
    ::SendDlgItemMessageA(hwnd_, IDC_REGISTRATION_COMPANY, EM_LIMITTEXT, 256, 0);

    // The frame's values are the start; when the user-info key opens, its DefName and DefCompany
    // replace them, a missing value giving an empty string even where the frame had one. The
    // result is then stored back in the frame.
    name_ = Frame().UserName();
    company_ = Frame().Company();
    core::RegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, kUserInfoKey) == ERROR_SUCCESS) {
        name_ = key.QueryString("DefName").value_or(std::string());
        company_ = key.QueryString("DefCompany").value_or(std::string());
    }
    Frame().SetUserName(name_);
    Frame().SetCompany(company_);
    // Filling one field reads both back (EN_CHANGE): set them from copies.
    const std::string name = name_, company = company_;
    ::SetDlgItemTextA(hwnd_, IDC_REGISTRATION_NAME, name.c_str());
    ::SetDlgItemTextA(hwnd_, IDC_REGISTRATION_COMPANY, company.c_str());
    return false;
}

void RegistrationPage::ReadFields() {
    name_ = ItemText(IDC_REGISTRATION_NAME);
    company_ = ItemText(IDC_REGISTRATION_COMPANY);
}

void RegistrationPage::ApplyNextRule() {
    // Only while the page is shown: Next is enabled exactly when the name is non-empty, so
    // clearing the name field disables it.
    if (shown_) Frame().EnableButton(WizardFrame::kNext, !name_.empty());
}

void RegistrationPage::OnShow() {
    shown_ = true;
    FocusField(IDC_REGISTRATION_NAME);
    ApplyNextRule();
}

void RegistrationPage::OnHide() {
    shown_ = false;
    // Next is turned back on so other pages do not inherit a Next disabled by an empty name.
    Frame().EnableButton(WizardFrame::kNext, true);
}

bool RegistrationPage::OnControl(int id, int code, HWND) {
    // Only edits of the two fields count. Both fields are reread, but only the one that changed is
    // written to the frame.
    if (code != EN_CHANGE || (id != IDC_REGISTRATION_NAME && id != IDC_REGISTRATION_COMPANY)) return false;
    ReadFields();
    ApplyNextRule();
    if (id == IDC_REGISTRATION_NAME) Frame().SetUserName(name_);
    else Frame().SetCompany(company_);
    return true;
}

StartMenuPage::StartMenuPage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_STARTMENU) {}

bool StartMenuPage::OnInit() {
    for (int id : {IDC_PAGE_MESSAGE, IDC_STARTMENU_FOLDER_LABEL, IDC_STARTMENU_LIST_LABEL, IDC_STARTMENU_LIST})
        RightAlign(id);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallStartmenuMessage.ref);
    SetItemText(IDC_STARTMENU_FOLDER_LABEL, schema::text::kInstallStartmenuProgramfolder.ref);
    SetItemText(IDC_STARTMENU_LIST_LABEL, schema::text::kInstallStartmenuExistingfolders.ref);
    ::SendDlgItemMessageA(hwnd_, IDC_STARTMENU_FOLDER, EM_LIMITTEXT, 128, 0);

    folder_ = Frame().StartMenuFolder();
    // filling_ makes the EN_CHANGE raised by this programmatic fill return early, so OnControl
    // neither rereads the field nor stores it in the frame.
    filling_ = true;
    ::SetDlgItemTextA(hwnd_, IDC_STARTMENU_FOLDER, folder_.c_str());
    filling_ = false;

    core::OsVersion version;
    core::GetOsVersion(version);
    core::FilePath programs;
    // On Windows 95 and 98 the user's Programs folder is listed, on other systems the common one.
    bool userMenu = version.kind == core::kOsWindows95 || version.kind == core::kOsWindows98;
    if (programs.SetSpecialFolder(userMenu ? core::kFolderPrograms : core::kFolderCommonPrograms)) {
        core::FileList list;
        list.Search(programs.FullPath(), "*", false, core::FileList::kFolders);
        for (size_t i = 0; i < list.Count(); ++i) {
            const core::FileEntry& entry = list[i];
            // Only folders are listed, skipping the "." and ".." entries.
            if (!entry.IsFolder() || entry.name == "." || entry.name == "..") continue;
            ::SendDlgItemMessageA(hwnd_, IDC_STARTMENU_LIST, LB_ADDSTRING, 0, LPARAM(entry.name.c_str()));
        }
    }
    return false;
}

void StartMenuPage::OnShow() { FocusField(IDC_STARTMENU_FOLDER); }

bool StartMenuPage::OnControl(int id, int code, HWND) {
    if (id == IDC_STARTMENU_FOLDER && code == EN_CHANGE) {
        // Changes made while filling are ignored; any other edit becomes the frame's Start-menu
        // folder.
        if (filling_) return true;
        folder_ = ItemText(IDC_STARTMENU_FOLDER);
        Frame().SetStartMenuFolder(folder_);
        return true;
    }
    if (id == IDC_STARTMENU_LIST && code == LBN_SELCHANGE) {
        HWND list = GetItem(IDC_STARTMENU_LIST);
        int selected = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
        // LB_ERR means nothing is selected, and the field is left alone.
        if (selected == LB_ERR) return true;
        // A chosen existing folder is copied into the field and into the frame.
        folder_ = ui::ListBox(list).GetItemText(selected);
        ::SetDlgItemTextA(hwnd_, IDC_STARTMENU_FOLDER, folder_.c_str());
        Frame().SetStartMenuFolder(folder_);
        return true;
    }
    return false;
}

}  // namespace wizard
