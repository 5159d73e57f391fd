// The pages of the run itself: the summary, the install with its animation
// and percentage bar, the final page, and the two uninstall pages.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>

#include "core/schema.h"
#include "core/text_passes.h"
#include "resources/resource_ids.h"
#include "ui/code_page.h"
#include "ui/message_loop.h"
#include "wizard/pages.h"
#include "wizard/right_aligned.h"
#include "wizard/wizard_frame.h"

namespace wizard {

namespace schema = core::schema;

namespace {

// A page without the animation control plays nothing; otherwise the clip is loaded from the
// resource module and played from frame 0 to the last (0xFFFF), repeating without end (-1).
void PlayAnimation(HWND page, int resource) {
    HWND animation = ::GetDlgItem(page, IDC_PAGE_ANIMATION);
    if (!animation) return;
    ::SendMessageA(animation, ACM_OPENA, WPARAM(ui::ResourceModule()), LPARAM(MAKEINTRESOURCEA(resource)));
    ::SendMessageA(animation, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF));
}

// Removes mnemonic markers, so a label "&Name:" shows as "Name:" in the summary.
std::string WithoutAmpersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

}  // namespace

ReadyPage::ReadyPage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_READY) {}

bool ReadyPage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    RightAlign(IDC_READY_LABEL);
    RightAlign(IDC_READY_SUMMARY);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallReadyMessage.ref);
    SetItemText(IDC_READY_LABEL, schema::text::kInstallReadyCurrentsettings.ref);
    return false;
}

// Each section is a title with a colon, its value on the next line indented by eight spaces, then
// a blank line; licence, registration and Start-menu sections appear only when their settings are
// on, the target folder always.
std::string ReadyPage::Summary() const {
    const WizardFrame& frame = Frame();
    const WizardSettings& settings = frame.Settings();
    auto e = [&frame](const char* key) { return frame.Expand(key); };
    const std::string indent(8, ' ');
    std::string summary;
    if (settings.showLicense)
        summary += e(schema::text::kInstallLicenseTitle.ref) + ":\r\n" + indent +
                   e(schema::text::kInstallLicenseAccepted.ref) + "\r\n\r\n";
    if (settings.showRegistration) {
        summary += e(schema::text::kInstallRegistrationTitle.ref) + ":\r\n";
        summary +=
            indent + WithoutAmpersands(e(schema::text::kInstallRegistrationName.ref)) + " " + frame.UserName() + "\r\n";
        std::string companyLabel = WithoutAmpersands(e(schema::text::kInstallRegistrationCompany.ref));
        // The company line is left out when its label expands to nothing once ampersands are
        // removed.
        if (!companyLabel.empty()) summary += indent + companyLabel + " " + frame.Company() + "\r\n";
        summary += "\r\n";
    }
    summary += e(schema::text::kInstallTargetTitle.ref) + ":\r\n" + indent + frame.TargetFolder() + "\r\n\r\n";
    if (settings.useStartMenu)
        summary +=
            e(schema::text::kInstallStartmenuTitle.ref) + ":\r\n" + indent + frame.StartMenuFolder() + "\r\n\r\n";
    return summary;
}

// Rebuilt each time the page shows, so changes made on earlier pages appear.
void ReadyPage::OnShow() { ui::SetItemTextIn(hwnd_, IDC_READY_SUMMARY, Summary(), Frame().CodePage()); }

InstallingPage::InstallingPage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_INSTALLING) {}

bool InstallingPage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    // The frame's operations are copied once, when the page is initialised.
    operations_.insert(operations_.end(), Frame().Operations().begin(), Frame().Operations().end());
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallInstallingMessage.ref);
    PlayAnimation(hwnd_, IDA_WIZARD_INSTALLING);
    bar_.Attach(GetItem(IDC_PAGE_PROGRESS));
    bar_.ShowText(true);
    // A 0-to-1 range at 0 shows an empty bar until the install sets its own range.
    bar_.SetRange(0, 1);
    bar_.SetPos(0);
    return false;
}

// Detaching at destroy leaves the bar wrapper without a handle to the destroyed control.
void InstallingPage::OnDestroy() { bar_.Detach(); }

// Every wizard button is off while the install runs; OnHide turns only Next back on.
void InstallingPage::OnShow() {
    for (int button : {WizardFrame::kBack, WizardFrame::kNext, WizardFrame::kCancel})
        Frame().EnableButton(button, false);
}

void InstallingPage::OnHide() { Frame().EnableButton(WizardFrame::kNext, true); }

void InstallingPage::RunInstall() {
    // running_ stops a nested or repeated call from starting a second install.
    if (running_) return;
    running_ = true;
    // "C:\\Games\\" or "C:/Games" would give lines with doubled or mixed
    // separators, which the uninstall refuses: the folder is taken as meant.
    Frame().SetTargetFolder(installer::NormalizedFolder(Frame().TargetFolder()));
    bool ok = installer::RunInstall(*this, operations_, &undo_, this,
                                    {Frame().Settings().applicationId, Frame().RightAligned(), Frame().Settings().perUser});
    running_ = false;
    // The outcome is stored before Next is clicked, so the done page can read it when it shows.
    Frame().SetSuccess(ok);
    Frame().ClickButton(WizardFrame::kNext);
}

HWND InstallingPage::Owner() { return Frame().Handle(); }

std::string InstallingPage::Expand(std::string_view text) { return Frame().Expand(text); }

bool InstallingPage::PerUser() { return Frame().Settings().perUser; }

// Handles pending messages one by one, returning once the queue is empty or PumpOneMessage returns
// false.
void InstallingPage::KeepAlive() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!ui::PumpOneMessage()) break;
    }
}

// Example: an upper bound of 5,000,000,000 needs scale 4 (5,000,000,000 / 2 is still above
// INT_MAX), giving a bar range up to 1,250,000,000.
void InstallingPage::SetRange(uint64_t lower, uint64_t upper) {
    // The bar counts in int; totals of more than 2 GB are shown in larger units.
    scale_ = 1;
    while (upper / scale_ > uint64_t(INT_MAX)) scale_ *= 2;
    bar_.SetRange(int(lower / scale_), int(upper / scale_));
}

void InstallingPage::SetPosition(uint64_t position) {
    // Positions share the range's scale and are clamped to INT_MAX.
    bar_.SetPos(int(std::min<uint64_t>(position / scale_, uint64_t(INT_MAX))));
}

DonePage::DonePage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_DONE) {}

bool DonePage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    return false;
}

void DonePage::OnShow() {
    // Title and message follow the stored outcome, and Next becomes the close button before the
    // frame is marked finished.
    bool success = Frame().Success();
    Frame().SetPageTitle(*this, Frame().Expand(success ? schema::text::kInstallDoneTitle.ref
                                                       : schema::text::kInstallDoneTitleError.ref));
    SetItemText(IDC_PAGE_MESSAGE,
                success ? schema::text::kInstallDoneMessage.ref : schema::text::kInstallDoneMessageError.ref);
    Frame().SetButtonText(WizardFrame::kNext, Frame().Expand(schema::text::kInstallGeneralClosebutton.ref));
    Frame().SetFinished();
}

UninstallingPage::UninstallingPage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_UNINSTALLING) {}

bool UninstallingPage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallUninstUninstallingMessage.ref);
    PlayAnimation(hwnd_, IDA_WIZARD_UNINSTALLING);
    return false;
}

// Back and Next are off during the uninstall while Cancel stays on; OnHide restores Next only.
void UninstallingPage::OnShow() {
    Frame().EnableButton(WizardFrame::kBack, false);
    Frame().EnableButton(WizardFrame::kNext, false);
}

void UninstallingPage::OnHide() { Frame().EnableButton(WizardFrame::kNext, true); }

bool UninstallingPage::KeepAlive() {
    // Once PumpPendingMessages fails, quitting_ stays set, so later calls return false without
    // pumping; a pending close of the frame also makes it return false.
    if (!quitting_ && !ui::PumpPendingMessages()) quitting_ = true;
    return !quitting_ && !Frame().ClosePending();
}

HWND UninstallingPage::Owner() const { return Frame().Handle(); }

std::string UninstallingPage::Expand(std::string_view text) const { return Frame().Expand(text); }

int UninstallingPage::Position() const {
    return int(::SendDlgItemMessageA(hwnd_, IDC_PAGE_PROGRESS, PBM_GETPOS, 0, 0));
}

void UninstallingPage::SetRange(uint64_t lower, uint64_t upper) {
    // Unlike the install page, bounds above INT_MAX are clamped, not scaled: an upper bound of
    // 3,000,000,000 becomes INT_MAX.
    auto clampInt = [](uint64_t v) { return LPARAM(std::min<uint64_t>(v, uint64_t(INT_MAX))); };
    ::SendDlgItemMessageA(hwnd_, IDC_PAGE_PROGRESS, PBM_SETRANGE32, WPARAM(clampInt(lower)), clampInt(upper));
}

void UninstallingPage::SetPosition(uint64_t position) {
    ::SendDlgItemMessageA(hwnd_, IDC_PAGE_PROGRESS, PBM_SETPOS,
                          WPARAM(std::min<uint64_t>(position, uint64_t(INT_MAX))), 0);
}

void UninstallingPage::RunProgress() {
    if (running_) return;
    running_ = true;
    bool carryOn = true;
    // With a work function, it runs once and its result becomes the outcome, then one pump decides
    // whether to carry on; without one, the bar steps kTimedSteps times with a pump and a pause of
    // a millisecond before each step, stopping early when KeepAlive returns false, and the outcome
    // is left as it was.
    if (work_) {
        Frame().SetSuccess(work_(*this));
        carryOn = KeepAlive();
    } else {
        SetRange(0, kTimedSteps);
        ::SendDlgItemMessageA(hwnd_, IDC_PAGE_PROGRESS, PBM_SETSTEP, 1, 0);
        for (int step = 0; step < kTimedSteps && carryOn; ++step) {
            carryOn = KeepAlive();
            ::Sleep(1);
            ::SendDlgItemMessageA(hwnd_, IDC_PAGE_PROGRESS, PBM_STEPIT, 0, 0);
        }
    }
    running_ = false;
    // After a confirmed Cancel the frame ends instead of moving on.
    if (carryOn) Frame().ClickButton(WizardFrame::kNext);
}

UninstallDonePage::UninstallDonePage(WizardFrame& frame) : WizardPage(frame, IDD_WIZARD_UNINSTALL_DONE) {}

bool UninstallDonePage::OnInit() {
    RightAlign(IDC_PAGE_MESSAGE);
    SetItemText(IDC_PAGE_MESSAGE, schema::text::kInstallUninstDoneMessage.ref);
    return false;
}

void UninstallDonePage::OnShow() {
    // As on the done page, Next becomes the close button and the frame is marked finished.
    Frame().SetButtonText(WizardFrame::kNext, Frame().Expand(schema::text::kInstallGeneralClosebutton.ref));
    Frame().SetFinished();
}

}  // namespace wizard
