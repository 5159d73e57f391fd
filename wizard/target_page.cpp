/*
 * Runs the install target page. It shows the expanded texts and seeds the path field from the
 * frame's target folder. Each edit is copied back to the frame, and the folder browser's choice
 * goes to both the field and the frame.
 */
#include "wizard/target_page.h"

#include "core/schema.h"
#include "resources/resource_ids.h"
#include "wizard/folder_browser.h"
#include "wizard/wizard_frame.h"

namespace wizard {

namespace schema = core::schema;

TargetPage::TargetPage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_TARGET) {}

bool TargetPage::OnInit() {
    // The path field stays left to right: paths read that way in every language.
    RightAlign(IDC_PAGE_MESSAGE);
    RightAlign(IDC_TARGET_GROUP);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallTargetMessage.ref);
    SetItemText(IDC_TARGET_GROUP, schema::text::kInstallTargetDestinationdirectory.ref);
    SetItemText(IDC_TARGET_BROWSE, schema::text::kInstallTargetBrowse.ref);
    ::SendDlgItemMessageA(hwnd_, IDC_TARGET_PATH, EM_LIMITTEXT, 256, 0);
    path_ = Frame().TargetFolder();
    ::SetDlgItemTextA(hwnd_, IDC_TARGET_PATH, path_.c_str());
    return false;
}

bool TargetPage::OnControl(int id, int code, HWND) {
    if (id == IDC_TARGET_PATH && code == EN_CHANGE) {
        // Each change is stored in the frame at once, so later pages and Expand see the current
        // text.
        path_ = ItemText(IDC_TARGET_PATH);
        Frame().SetTargetFolder(path_);
        return true;
    }
    if (id == IDC_TARGET_BROWSE && code == BN_CLICKED) {
        Browse();
        return true;
    }
    return false;
}

void TargetPage::Browse() {
    FolderBrowser browser(Frame().Handle(), path_);
    // Each key is expanded with the frame's current folders.
    auto e = [this](const char* key) { return Frame().Expand(key); };
    browser.SetTexts({e(schema::text::kInstallTargetCaption.ref), e(schema::text::kInstallTargetInfo.ref),
                      e(schema::text::kInstallTargetPath.ref), e(schema::text::kInstallTargetFolders.ref),
                      e(schema::text::kInstallTargetDrives.ref), e(schema::text::kInstallGeneralOkbutton.ref),
                      e(schema::text::kInstallGeneralCancelbutton.ref), Frame().CodePage()});
    browser.SetRightAligned(Frame().RightAligned());
    // Cancelling the browser leaves both the field and the folder unchanged.
    if (browser.Run() != IDOK) return;
    path_ = browser.ResultPath();
    ::SetDlgItemTextA(hwnd_, IDC_TARGET_PATH, path_.c_str());
    Frame().SetTargetFolder(path_);
}

}  // namespace wizard
