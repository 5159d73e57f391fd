// The demo disc as ./run test builds it (examples/demo.sh with the 64-bit
// runtime into <build>/demo/disc): its entries are shown, greyed and hidden
// on screen as its dependencies say, and follow a language switch and the
// installed state.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../core/test_util.h"
#include "automation.h"
#include "demo_disc.h"
#include "win_test_util.h"
#include "core/binary_buffer.h"
#include "core/core_startup.h"
#include "core/data_group.h"
#include "core/file_path.h"
#include "core/registry.h"
#include "installer/journal.h"
#include "installer/uninstall_log.h"
#include "tools/disctool/pe_resources.h"
#include "installer/operation_list.h"
#include "installer/uninstall_log.h"
#include "resources/resource_ids.h"

using testutil::DemoDisc;
using testutil::DemoMenu;
using testutil::KeyTree;
using testutil::ReadProject;

namespace {

constexpr const char* kMarker = testutil::kMenuMarker;
constexpr const char* kRegistryPath = testutil::kDemoKey;

enum Look { kShown, kGreyed, kHidden };

class DemoDiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        disc_ = DemoDisc();
        if (::GetFileAttributesA((disc_ + "\\Setup.exe").c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no demo disc at " << disc_ << " (./run test builds it)";
        ASSERT_TRUE(ReadProject(disc_ + "\\Setup.exe", &project_));
        Reset();
        core::RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kRegistryPath), ERROR_SUCCESS);
        key.SetString("CurrentLanguage", "English");
    }
    void TearDown() override { Reset(); }
    static void Reset() { testutil::ForgetTheDemo(); }

    // The colour of picture image (1 to 4) of object number in language,
    // 4 pixels in from its top left corner, and that point in the menu.
    COLORREF PictureColor(const char* language, int number, int image, POINT* at) {
        const core::DataGroup* objects = project_.FindValue(std::string("Objects/") + language)->Group();
        const core::DataGroup* object = objects->FindValue(std::to_string(number))->Group();
        int width = int(object->FindValue("Width")->Number());
        at->x = int(object->FindValue("XPos")->Number()) + 4;
        at->y = int(object->FindValue("YPos")->Number()) + 4;
        const core::BinaryBuffer* bytes = object->FindValue("Image" + std::to_string(image))->Binary();
        const uint8_t* p = bytes->Data() + (size_t(4) * width + 4) * 4;
        return RGB(p[2], p[1], p[0]);
    }

    void ExpectLooks(const DemoMenu& menu, const char* language, const std::vector<Look>& looks) {
        for (size_t i = 0; i < looks.size(); ++i) {
            int number = int(i) + 1;
            HWND object = menu.Object(number);
            ASSERT_NE(object, nullptr) << "object " << number;
            EXPECT_EQ(::IsWindowVisible(object) != FALSE, looks[i] != kHidden) << "object " << number;
            if (looks[i] == kHidden) continue;
            EXPECT_EQ(::IsWindowEnabled(object) != FALSE, looks[i] == kShown) << "object " << number;
            // What the screen shows: picture 1 when shown, picture 4 when greyed.
            POINT at;
            COLORREF expected = PictureColor(language, number, looks[i] == kShown ? 1 : 4, &at);
            COLORREF seen = CLR_INVALID;
            for (int tries = 0; tries < 60 && seen != expected; ++tries, ::Sleep(50)) seen = menu.Pixel(at.x, at.y);
            EXPECT_EQ(seen, expected) << "object " << number << " at " << at.x << "," << at.y;
        }
    }

    // Clicks the Install entry of menu and walks its wizard page by page
    // with these folders; the titles of the pages passed come back. With
    // untilInstall it returns as soon as the ready page's Next is pressed.
    static std::vector<std::string> WalkWizard(const DemoMenu& menu, const std::string& target,
                                               const std::string& startMenu, bool untilInstall) {
        std::vector<std::string> titles;
        menu.Click(50, 130);  // Install
        HWND wizard = automation::WaitForWindowWithControl(menu.Id(), IDC_WIZ_NEXT, 30000);
        EXPECT_NE(wizard, nullptr) << "no wizard";
        if (!wizard) return titles;
        std::string title;
        for (int step = 0; step < 12; ++step) {
            std::string now;
            for (int i = 0; i < 600 && ::IsWindow(wizard); ++i, ::Sleep(50)) {
                now = automation::WindowText(::GetDlgItem(wizard, IDC_WIZ_TITLE));
                if (now != title && !now.empty()) break;
            }
            if (!::IsWindow(wizard) || now == title) break;
            title = now;
            if (title == "Installing") continue;  // the page goes on to the next by itself
            titles.push_back(title);
            // The page fills its field with the default as it opens, which on
            // a busy machine can come after the title: the default is waited
            // for, then the text is set until it reads back.
            auto fill = [wizard](int id, const std::string& text, bool hasDefault) {
                HWND field = automation::Descendant(wizard, id);
                // An edit of another process: its text comes by WM_GETTEXT.
                auto shown = [field] {
                    char now[1024] = {};
                    ::SendMessageA(field, WM_GETTEXT, sizeof now, reinterpret_cast<LPARAM>(now));
                    return std::string(now);
                };
                for (int i = 0; hasDefault && i < 200 && shown().empty(); ++i) ::Sleep(20);
                for (int i = 0; i < 50 && shown() != text; ++i, ::Sleep(20)) ::SetWindowTextA(field, text.c_str());
            };
            if (title == "Registration") {
                fill(IDC_REGISTRATION_NAME, "Ann Example", false);
            } else if (title == "Target folder") {
                fill(IDC_TARGET_PATH, target, true);
            } else if (title == "Start menu") {
                fill(IDC_STARTMENU_FOLDER, startMenu, true);
            }
            HWND next = ::GetDlgItem(wizard, IDC_WIZ_NEXT);
            for (int i = 0; i < 200 && !::IsWindowEnabled(next); ++i) ::Sleep(50);
            automation::PressButton(wizard, IDC_WIZ_NEXT);
            if (untilInstall && title == "Ready to install") break;
        }
        return titles;
    }

    // Runs the Install entry of the disc's menu through the wizard into
    // target; the menu closes and starts again with "-checkrestart".
    // Returns the restarted menu, or null.
    HWND InstallThroughTheWizard(const std::string& target, const std::string& startMenu) {
        DemoMenu menu;
        if (!menu.Start(disc_)) return nullptr;
        const std::vector<std::string> titles = WalkWizard(menu, target, startMenu, false);
        EXPECT_EQ(titles, (std::vector<std::string>{"Welcome", "Licence agreement", "Registration", "Target folder",
                                                    "Start menu", "Ready to install", "Done"}));
        EXPECT_TRUE(menu.WaitEnd(30000)) << "the menu stayed after the install";
        HWND again = automation::WaitForWindowOf(0, kMarker, nullptr, 30000);
        EXPECT_NE(again, nullptr) << "no menu after the restart";
        if (!again) return nullptr;
        // The disc's own program again, told that it restarts.
        const std::string line = automation::CommandLineOf(automation::ProcessOf(again));
        EXPECT_EQ(core::ParseCommandLine(line.c_str()), std::vector<std::string>{"-checkrestart"}) << line;
        EXPECT_EQ(::lstrcmpiA(line.substr(0, line.find("\" ")).c_str(), ("\"" + disc_ + "\\Setup.exe").c_str()), 0)
            << line;
        return again;
    }

    // Closes a menu of another process and waits for that process.
    static void CloseMenuOf(HWND menu) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(menu, &pid);
        HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
        ::PostMessageA(menu, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (!process) return;
        EXPECT_EQ(::WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
        ::CloseHandle(process);
    }

    std::string disc_;
    core::DataGroup project_;
};

std::string TempFile(const char* extension) {
    char folder[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, folder);
    std::string path = folder;
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + "{Trelvo_QmSetup}" + extension;
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The uninstaller an earlier test started and its script: the copy removes
// itself a moment after it ends, so a test that starts right after waits
// for that (ten seconds at most) instead of seeing it come and go.
void RemoveLeftoverUninstaller() {
    for (int i = 0; i < 200; ++i, ::Sleep(50)) {
        ::DeleteFileA(TempFile(".exe").c_str());
        ::DeleteFileA(TempFile(".ini").c_str());
        if (!Exists(TempFile(".exe")) && !Exists(TempFile(".ini"))) return;
    }
}

bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DemoQuest";

// What an install touches, to compare before and after.
struct Snapshot {
    bool target, links, installedKey, uninstallKey, tempProgram, tempScript;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const std::string& target, const std::string& links) {
    return {Exists(target),           Exists(links),           KeyExists(kRegistryPath), KeyExists(kUninstallKey),
            Exists(TempFile(".exe")), Exists(TempFile(".ini"))};
}

// "Setup.exe ARGS" of folder, started as the system's list of installed
// programs starts it.
class SetupRun {
public:
    SetupRun(const std::string& folder, const char* args) {
        std::string line = "\"" + folder + "\\Setup.exe\" " + args;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                    &startup, &process_) != FALSE;
    }
    ~SetupRun() {
        if (!started_) return;
        if (::WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) ::TerminateProcess(process_.hProcess, 9);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    bool Started() const { return started_; }
    DWORD Id() const { return process_.dwProcessId; }
    void Kill() {
        ::TerminateProcess(process_.hProcess, 9);
        ::WaitForSingleObject(process_.hProcess, 20000);
    }
    HANDLE Process() const { return process_.hProcess; }
    bool WaitEnd(DWORD timeoutMs) const { return ::WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
};

// The uninstaller's wizard (of whatever process), once it shows its done page.
HWND WaitForUninstallDone() {
    for (int i = 0; i < 600; ++i, ::Sleep(50)) {
        HWND wizard = automation::WaitForWindowWithControl(0, IDC_WIZ_NEXT, 50);
        if (wizard && automation::WindowText(::GetDlgItem(wizard, IDC_WIZ_TITLE)) == "Done" &&
            ::IsWindowEnabled(::GetDlgItem(wizard, IDC_WIZ_NEXT)))
            return wizard;
    }
    return nullptr;
}

// Answers the uninstall warning (a message box captioned caption) with Yes,
// waits for the done page and closes it; false, with the reason, when one of
// them does not come.
testing::AssertionResult ConfirmAndFinishUninstall(const char* caption) {
    HWND warning = automation::WaitForProcessDialog(0, caption, 30000, true);
    if (!warning) return testing::AssertionFailure() << "no uninstall warning captioned " << caption;
    automation::PressButton(warning, IDYES);
    HWND wizard = WaitForUninstallDone();
    if (!wizard) return testing::AssertionFailure() << "no uninstall done page";
    automation::PressButton(wizard, IDC_WIZ_NEXT);
    return testing::AssertionSuccess();
}

// The state once it has settled to expected (the uninstaller's temporary
// copy removes itself a moment after it ends), or the last one seen.
Snapshot Settled(const Snapshot& expected, const std::string& target, const std::string& links) {
    Snapshot now{};
    for (int i = 0; i < 600; ++i, ::Sleep(50)) {
        now = Take(target, links);
        if (now == expected) break;
    }
    return now;
}

void ExpectSame(const Snapshot& after, const Snapshot& before, const std::string& target) {
    std::string left;
    std::error_code ec;
    if (after.target && !before.target)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(target, ec))
            left += " " + entry.path().filename().string();
    EXPECT_EQ(after.target, before.target) << "left in the target folder:" << left;
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.installedKey, before.installedKey);
    EXPECT_EQ(after.uninstallKey, before.uninstallKey);
    EXPECT_EQ(after.tempProgram, before.tempProgram);
    EXPECT_EQ(after.tempScript, before.tempScript);
}

// The lines of a Setup.uni, or none when it cannot be read as one.
std::vector<std::string> LogLines(const std::string& path) {
    core::DataGroup log;
    std::vector<std::string> lines;
    if (!log.Load(path.c_str())) return lines;
    if (const core::DataValue* todo = log.FindValue("ToDo"))
        if (const core::DataValue::List* list = todo->GetList())
            for (const core::DataValue& line : *list) lines.push_back(line.Text());
    return lines;
}

}  // namespace

// Install, Play, Uninstall, Manual, About, Deutsch, English, Exit.
TEST_F(DemoDiscTest, EntriesFollowTheDependenciesOnScreen) {
    {
        DemoMenu menu;
        ASSERT_TRUE(menu.Start(disc_));
        // Not installed: Play greyed, Uninstall hidden; the manual lies on
        // the disc; the current language's own entry is hidden.
        ExpectLooks(menu, "English", {kShown, kGreyed, kHidden, kShown, kShown, kShown, kHidden, kShown});

        // Deutsch switches the language; the entries follow at once.
        menu.Click(385, 345);
        for (int i = 0; i < 100 && ::IsWindowVisible(menu.Object(6)); ++i) ::Sleep(50);
        ExpectLooks(menu, "Deutsch", {kShown, kGreyed, kHidden, kShown, kShown, kHidden, kShown, kShown});
    }
    // Installed, and run by an administrator (as every Wine user is).
    core::RegistryKey installed;
    ASSERT_EQ(installed.Create(HKEY_LOCAL_MACHINE, kRegistryPath), ERROR_SUCCESS);
    installed.SetDword("AppInstalled", 1);
    DemoMenu menu;
    ASSERT_TRUE(menu.Start(disc_));
    ExpectLooks(menu, "Deutsch", {kGreyed, kShown, kShown, kShown, kShown, kHidden, kShown, kShown});
}



// A whole install from the menu, then the removal each way: the installed
// copy's Uninstall entry, "Setup.exe -uninst" as the system's list of
// installed programs starts it, and the disc's own Uninstall entry (which
// finds the installed copy through the records the install left).
// Afterwards the machine is as before, and a target folder that existed
// before the install stays.
TEST_F(DemoDiscTest, InstallThroughTheWizardThenUninstallEachWay) {
    testutil::TempFolder work("demo-install");
    core::FilePath programs;
    programs.SetSpecialFolder(core::kFolderCommonPrograms);
    const std::string startMenu = "Demo Quest " + std::to_string(::GetCurrentProcessId());
    const std::string links = programs.FullPath() + "\\" + startMenu;

    struct Way {
        const char* name;
        bool menuEntry;  // else "-uninst"
        bool fromDisc;   // else from the installed folder
        const char* folder;
        bool existed;
    };
    const Way ways[] = {
        {"the installed copy's menu entry", true, false, "Demo Quest", false},
        {"-uninst", false, false, "Existing", true},
        {"the disc's menu entry", true, true, "Demo Quest", false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string target = work.File(way.folder);
        if (way.existed) std::filesystem::create_directories(target);
        RemoveLeftoverUninstaller();
        const Snapshot before = Take(target, links);

        HWND menu = InstallThroughTheWizard(target, startMenu);
        ASSERT_NE(menu, nullptr);
        // Installed: Install greyed, Play and Uninstall offered.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(menu, 4700)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(menu, 4701)));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(menu, 4702)));
        CloseMenuOf(menu);
        for (const char* file : {"Setup.exe", "Setup.uni", "ReadMe.txt"})
            EXPECT_TRUE(Exists(target + "\\" + file)) << file;
        core::RegistryKey key;
        EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kRegistryPath), ERROR_SUCCESS);
        EXPECT_EQ(key.QueryDword("AppInstalled").value_or(0), 1u);
        EXPECT_EQ(key.QueryString("InstallDir").value_or(""), target);
        key.Close();
        EXPECT_TRUE(Exists(links + "\\Demo Quest.lnk"));

        DemoMenu shown;
        std::unique_ptr<SetupRun> run;
        if (way.menuEntry) {
            ASSERT_TRUE(shown.Start(way.fromDisc ? disc_ : target));
            shown.Click(50, 218);  // Uninstall
            // The menu asks, and the uninstaller then runs with "-quiet".
            ASSERT_TRUE(ConfirmAndFinishUninstall("Demo Quest"));
        } else {
            run = std::make_unique<SetupRun>(target, "-uninst");
            ASSERT_TRUE(run->Started());
            // Without "-quiet" the uninstaller asks first.
            ASSERT_TRUE(ConfirmAndFinishUninstall("Setup"));
        }
        ExpectSame(Settled(before, target, links), before, target);
        Reset();
        core::RegistryKey language;
        ASSERT_EQ(language.Create(HKEY_CURRENT_USER, kRegistryPath), ERROR_SUCCESS);
        language.SetString("CurrentLanguage", "English");
    }
}

// Nothing installed where the records say (the folder removed by hand): the
// disc's Uninstall entry and "-uninst" say which log they did not find, start
// no uninstaller and remove nothing; the menu stays.
TEST_F(DemoDiscTest, UninstallWithoutAnInstalledCopyTellsAndRemovesNothing) {
    testutil::TempFolder work("demo-noinst");
    const std::string gone = work.File("Removed By Hand");
    {
        // Installed as far as the menu can tell, and listed among the installed programs.
        core::RegistryKey installed, entry;
        ASSERT_EQ(installed.Create(HKEY_LOCAL_MACHINE, kRegistryPath), ERROR_SUCCESS);
        installed.SetDword("AppInstalled", 1);
        ASSERT_EQ(entry.Create(HKEY_LOCAL_MACHINE, kUninstallKey), ERROR_SUCCESS);
        entry.SetString("UninstallString", (gone + "\\Setup.exe -uninst").c_str());
    }
    for (bool menuEntry : {true, false}) {
        SCOPED_TRACE(menuEntry ? "the disc's menu entry" : "-uninst on the disc");
        RemoveLeftoverUninstaller();
        DemoMenu menu;
        std::unique_ptr<SetupRun> run;
        DWORD pid = 0;
        if (menuEntry) {
            ASSERT_TRUE(menu.Start(disc_));
            menu.Click(50, 218);  // Uninstall
            HWND warning = automation::WaitForProcessDialog(0, "Demo Quest", 30000, true);
            ASSERT_NE(warning, nullptr) << "no uninstall warning from the menu";
            automation::PressButton(warning, IDYES);
            pid = menu.Id();
        } else {
            run = std::make_unique<SetupRun>(disc_, "-uninst");
            ASSERT_TRUE(run->Started());
            pid = run->Id();
        }
        HWND box = automation::WaitForProcessDialog(pid, "Setup", 30000, true);
        ASSERT_NE(box, nullptr) << "no message";
        const std::string text = automation::MessageBoxText(box);
        for (const std::string& part : {std::string("Setup.uni"), gone, disc_, std::string("Nothing has been removed")})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        automation::PressButton(box, IDOK);
        if (menuEntry) {
            EXPECT_FALSE(menu.WaitEnd(500)) << "the menu closed";
        } else {
            EXPECT_TRUE(run->WaitEnd(20000));
        }
        EXPECT_FALSE(Exists(TempFile(".exe")));
        EXPECT_FALSE(Exists(TempFile(".ini")));
        EXPECT_TRUE(KeyExists(kRegistryPath));
        EXPECT_TRUE(KeyExists(kUninstallKey));
    }
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
}

// An uninstall that meets trouble leaves the install removable. Setup.uni
// held by another program: the error names it with Retry and Cancel; Cancel
// removes nothing, Retry once it is free goes on. A file in use makes the
// uninstaller wait; cancelled there, the installed Setup.exe, its DirectX
// library, the entries and the log (now of what is left) stay, and a second
// "Setup.exe -uninst" removes the rest.
TEST_F(DemoDiscTest, TroubledUninstallLeavesTheInstallRemovable) {
    testutil::TempFolder work("demo-trouble");
    core::FilePath programs;
    programs.SetSpecialFolder(core::kFolderCommonPrograms);
    const std::string startMenu = "Demo Quest " + std::to_string(::GetCurrentProcessId()) + " trouble";
    const std::string links = programs.FullPath() + "\\" + startMenu;
    const std::string target = work.File("Demo Quest");
    RemoveLeftoverUninstaller();
    const Snapshot before = Take(target, links);
    HWND menu = InstallThroughTheWizard(target, startMenu);
    ASSERT_NE(menu, nullptr);
    CloseMenuOf(menu);
    const Snapshot installed = Take(target, links);
    const std::string log = target + "\\Setup.uni", busy = target + "\\Data\\settings.ini";
    const std::vector<std::string> logged = LogLines(log);
    ASSERT_FALSE(logged.empty());

    HANDLE heldLog = ::CreateFileA(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(heldLog, INVALID_HANDLE_VALUE);
    {
        SetupRun run(target, "-uninst");
        HWND box = automation::WaitForProcessDialog(run.Id(), "Setup", 30000, true);
        ASSERT_NE(box, nullptr) << "no error for the held log";
        EXPECT_EQ(automation::MessageBoxText(box), "The file " + log + " could not be read.");
        EXPECT_NE(::GetDlgItem(box, IDRETRY), nullptr);
        automation::PressButton(box, IDCANCEL);
        EXPECT_TRUE(run.WaitEnd(20000));
        EXPECT_EQ(Take(target, links), installed);
        EXPECT_EQ(LogLines(log), std::vector<std::string>{}) << "still held";
    }

    HANDLE heldFile = ::CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(heldFile, INVALID_HANDLE_VALUE);
    {
        SetupRun run(target, "-uninst");
        HWND box = automation::WaitForProcessDialog(run.Id(), "Setup", 30000, true);
        ASSERT_NE(box, nullptr) << "no error for the held log";
        ::CloseHandle(heldLog);
        automation::PressButton(box, IDRETRY);
        EXPECT_TRUE(run.WaitEnd(20000));
        HWND warning = automation::WaitForProcessDialog(0, "Setup", 30000, true);
        ASSERT_NE(warning, nullptr) << "no uninstall warning from the uninstaller";
        automation::PressButton(warning, IDYES);
        HWND wizard = automation::WaitForWindowWithControl(0, IDC_WIZ_NEXT, 30000);
        ASSERT_NE(wizard, nullptr);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(wizard, &pid);
        HANDLE uninstaller = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
        // The Start-menu lines come before the files: once they are done
        // the uninstaller is at the files, waiting for the one in use.
        for (int i = 0; i < 600 && Exists(links); ++i) ::Sleep(50);
        EXPECT_FALSE(Exists(links));
        automation::PressButton(wizard, IDC_WIZ_CANCEL);
        HWND question = automation::WaitForProcessDialog(pid, "Setup", 30000, true);
        ASSERT_NE(question, nullptr) << "no question on Cancel";
        automation::PressButton(question, IDYES);
        EXPECT_EQ(::WaitForSingleObject(uninstaller, 20000), WAIT_OBJECT_0);
        ::CloseHandle(uninstaller);
    }
    ::CloseHandle(heldFile);
    for (const char* file : {"Setup.exe", "dsetup.dll", "Setup.uni", "Data\\settings.ini"})
        EXPECT_TRUE(Exists(target + "\\" + file)) << file;
    EXPECT_TRUE(KeyExists(kRegistryPath));
    EXPECT_TRUE(KeyExists(kUninstallKey));
    // The log keeps, in its order, the lines of every file and folder that
    // is still there and all registry lines.
    std::vector<std::string> expected;
    for (const std::string& line : logged)
        if (line.rfind("delete_registry_", 0) == 0 || Exists(line.substr(line.find('|') + 1)))
            expected.push_back(line);
    EXPECT_EQ(LogLines(log), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "delete_file|" + busy), expected.end());
    EXPECT_LT(expected.size(), logged.size());

    {
        SetupRun run(target, "-uninst");
        ASSERT_TRUE(ConfirmAndFinishUninstall("Setup"));
    }
    ExpectSame(Settled(before, target, links), before, target);
}

namespace {

// What an install of the demo can touch: the files and folders below each
// folder with their sizes, the application's keys with their values, the
// entry in the list of installed programs, and the install's journal.
std::string MachineState(const std::vector<std::string>& folders) {
    std::string out = testutil::FolderTrees(folders);
    out += "HKLM " + KeyTree(HKEY_LOCAL_MACHINE, "Software\\Trelvo");
    out += "HKLM " + KeyTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    out += "HKCU " + KeyTree(HKEY_CURRENT_USER, "Software\\Trelvo");
    out += "HKCU " + KeyTree(HKEY_CURRENT_USER, kUninstallKey);
    out += std::string("journal ") + (Exists(installer::JournalPath("DemoQuest")) ? "there" : "none") + "\n";
    return out;
}

// While it lives, the programs this test starts halt at instant (see
// installer::HaltHereForTests) and say so by creating signal.
class HaltAt {
public:
    HaltAt(const std::string& instant, const std::string& signal) : signal_(signal) {
        ::DeleteFileA(signal.c_str());
        ::SetEnvironmentVariableA("DISC_TEST_HALT", instant.c_str());
        ::SetEnvironmentVariableA("DISC_TEST_HALT_SIGNAL", signal.c_str());
    }
    ~HaltAt() {
        ::SetEnvironmentVariableA("DISC_TEST_HALT", nullptr);
        ::SetEnvironmentVariableA("DISC_TEST_HALT_SIGNAL", nullptr);
    }
    bool Reached() const {
        for (int i = 0; i < 1200; ++i, ::Sleep(50))
            if (Exists(signal_)) return true;
        return false;
    }

private:
    std::string signal_;
};

// The places one killing test works in: a folder to install to, a
// Start-menu folder of its own, and where the halted program says so.
struct KillPlaces {
    explicit KillPlaces(const std::string& tag)
        : work("demo-" + tag), signals("demo-" + tag + "-signal") {
        core::FilePath programs;
        programs.SetSpecialFolder(core::kFolderCommonPrograms);
        startMenu = "Demo Quest " + std::to_string(::GetCurrentProcessId()) + " " + tag;
        links = programs.FullPath() + "\\" + startMenu;
        target = work.File("Demo Quest");
        signal = signals.File("halted");
        folders = {work.Str(), links};
        ::DeleteFileA(installer::JournalPath("DemoQuest").c_str());
    }
    testutil::TempFolder work, signals;
    std::string startMenu, links, target, signal;
    std::vector<std::string> folders;
};

// Starts the disc's Setup.exe, which must find the interrupted work and
// ask; answers with button and returns the question. The menu that follows
// is closed; with halt set, the program is killed at the halt instead.
std::string AnswerAtTheNextStart(const std::string& disc, int button, const HaltAt* halt = nullptr) {
    SetupRun run(disc, "");
    if (!run.Started()) return "(not started)";
    HWND box = automation::WaitForProcessDialog(run.Id(), "Setup", 30000, true);
    if (!box) return "(no question)";
    const std::string text = automation::MessageBoxText(box);
    automation::PressButton(box, button);
    if (halt) {
        EXPECT_TRUE(halt->Reached()) << "no halt during the undo";
        run.Kill();
        return text;
    }
    HWND menu = automation::WaitForWindowOf(run.Id(), kMarker, nullptr, 30000);
    EXPECT_NE(menu, nullptr) << "no menu after the question";
    if (menu) ::PostMessageA(menu, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(run.WaitEnd(20000));
    return text;
}

}  // namespace

// Setup.exe killed at every instant of the demo install (after each line, in
// the middle of a copy, while the log is written): the next start asks, and
// undoing leaves the machine exactly as before. An undo killed halfway is
// finished at the start after; an interrupted install that the user keeps
// gets its log and is removed by "-uninst". Then a whole install and its
// removal leave nothing of the killed runs.
TEST_F(DemoDiscTest, KilledInstallIsUndoneAtTheNextStart) {
    const KillPlaces places("killed");
    const std::string &startMenu = places.startMenu, &target = places.target, &signal = places.signal;
    const std::vector<std::string>& folders = places.folders;
    const std::string before = MachineState(folders);

    installer::OperationList lines;
    installer::BuildOperationList(project_.FindValue("InstallerFilesFolders")->Group(),
                                  project_.FindValue("InstallerRegistry")->Group(),
                                  project_.FindValue("InstallerStartMenu")->Group(), &lines);
    const size_t count = lines.size() + 1;  // and the copy of Setup.exe itself
    std::vector<std::string> instants;
    for (size_t i = 1; i <= count; ++i) instants.push_back("line:" + std::to_string(i));
    for (const char* instant : {"midcopy:1", "log:1", "log:2"}) instants.push_back(instant);

    auto installKilledAt = [&](const std::string& instant) {
        HaltAt halt(instant, signal);
        DemoMenu menu;
        if (!menu.Start(disc_)) return false;
        WalkWizard(menu, target, startMenu, true);
        bool reached = halt.Reached();
        menu.Kill();
        return reached;
    };
    for (const std::string& instant : instants) {
        SCOPED_TRACE("killed at " + instant);
        ASSERT_TRUE(installKilledAt(instant)) << "the install did not reach " << instant;
        ASSERT_NE(MachineState(folders), before) << "nothing was changed before the kill";
        const std::string question = AnswerAtTheNextStart(disc_, IDYES);
        EXPECT_NE(question.find("did not finish"), std::string::npos) << question;
        EXPECT_NE(question.find(target), std::string::npos) << question;
        EXPECT_EQ(MachineState(folders), before);
    }

    // The undo itself killed, twice, then finished.
    {
        SCOPED_TRACE("undo killed");
        ASSERT_TRUE(installKilledAt("line:" + std::to_string(count)));
        for (const char* instant : {"undo:3", "undo:12"}) {
            HaltAt halt(instant, signal);
            AnswerAtTheNextStart(disc_, IDYES, &halt);
        }
        EXPECT_NE(MachineState(folders), before);
        AnswerAtTheNextStart(disc_, IDYES);
        EXPECT_EQ(MachineState(folders), before);
    }

    // Kept: the install gets its log and is removed like any other.
    {
        SCOPED_TRACE("kept");
        ASSERT_TRUE(installKilledAt("line:" + std::to_string(count)));
        AnswerAtTheNextStart(disc_, IDNO);
        EXPECT_TRUE(Exists(target + "\\Setup.uni"));
        EXPECT_FALSE(Exists(installer::JournalPath("DemoQuest")));
        SetupRun run(target, "-uninst");
        ASSERT_TRUE(ConfirmAndFinishUninstall("Setup"));
        std::string now;
        for (int i = 0; i < 200 && (now = MachineState(folders)) != before; ++i) ::Sleep(50);
        EXPECT_EQ(now, before);
    }

    // A whole install and its removal: nothing of the killed runs is left.
    HWND menu = InstallThroughTheWizard(target, startMenu);
    ASSERT_NE(menu, nullptr);
    CloseMenuOf(menu);
    {
        SetupRun run(target, "-uninst");
        ASSERT_TRUE(ConfirmAndFinishUninstall("Setup"));
    }
    std::string now;
    for (int i = 0; i < 200 && (now = MachineState(folders)) != before; ++i) ::Sleep(50);
    EXPECT_EQ(now, before);
}

// The installed Setup.uni changed after the install (one byte) while the
// install's digest is stored: "Setup.exe -uninst" says so, naming the log,
// starts no uninstaller and removes nothing. The log as the install left it
// is removed as usual, its digest last.
TEST_F(DemoDiscTest, ChangedUninstallLogIsRefusedBySetup) {
    testutil::TempFolder work("demo-digest");
    core::FilePath programs;
    programs.SetSpecialFolder(core::kFolderCommonPrograms);
    const std::string startMenu = "Demo Quest " + std::to_string(::GetCurrentProcessId()) + " digest";
    const std::string links = programs.FullPath() + "\\" + startMenu;
    const std::string target = work.File("Demo Quest"), log = target + "\\Setup.uni";
    RemoveLeftoverUninstaller();
    const Snapshot before = Take(target, links);
    HWND menu = InstallThroughTheWizard(target, startMenu);
    ASSERT_NE(menu, nullptr);
    CloseMenuOf(menu);
    const Snapshot installed = Take(target, links);

    // The log as an install that stores digests leaves it: with the line
    // that removes the digest, and the digest of its bytes.
    const std::string digestLine =
        "delete_registry_string|HKEY_LOCAL_MACHINE|" + std::string(kRegistryPath) + "|" + installer::kLogDigestValue;
    std::vector<std::string> lines = LogLines(log);
    ASSERT_FALSE(lines.empty());
    if (std::find(lines.begin(), lines.end(), digestLine) == lines.end()) {
        core::DataGroup tree;
        ASSERT_TRUE(tree.Load(log.c_str()));
        core::DataValue::List todo = *tree.FindValue("ToDo")->GetList();
        todo.insert(todo.begin(), core::DataValue(digestLine));
        tree.SetValue("ToDo", core::DataValue(todo));
        ASSERT_TRUE(tree.Save(log.c_str()));
        ASSERT_TRUE(installer::StoreLogDigest("HKEY_LOCAL_MACHINE", "DemoQuest", installer::DigestOfFile(log)));
    }
    const std::string kept = testutil::ReadFile(log);
    std::string forged = kept;
    forged[forged.find("ReadMe.txt")] ^= 0x20;
    testutil::WriteFile(log, forged);
    {
        SetupRun run(target, "-uninst");
        HWND box = automation::WaitForProcessDialog(run.Id(), "Setup", 30000, true);
        ASSERT_NE(box, nullptr) << "no message for the changed log";
        EXPECT_EQ(automation::MessageBoxText(box),
                  "The uninstall log " + log +
                      " has been changed since the installation, so Demo Quest cannot be removed safely.\n\n"
                      "Nothing has been removed.");
        automation::PressButton(box, IDOK);
        EXPECT_TRUE(run.WaitEnd(20000));
    }
    EXPECT_EQ(Take(target, links), installed);
    EXPECT_EQ(testutil::ReadFile(log), forged);

    testutil::WriteFile(log, kept);
    {
        SetupRun run(target, "-uninst");
        ASSERT_TRUE(ConfirmAndFinishUninstall("Setup"));
    }
    ExpectSame(Settled(before, target, links), before, target);
}

// The uninstaller killed after the installed Setup.exe is gone, where the
// entries that find the installed copy are being removed: the next start of
// the disc's Setup.exe finishes the removal, and nothing is left.
TEST_F(DemoDiscTest, KilledRemovalIsFinishedAtTheNextStart) {
    const KillPlaces places("removal");
    const std::string &startMenu = places.startMenu, &target = places.target, &signal = places.signal;
    const std::vector<std::string>& folders = places.folders;
    const std::string before = MachineState(folders);

    for (const char* instant : {"removal:1", "removal:6"}) {
        SCOPED_TRACE(std::string("killed at ") + instant);
        HWND menu = InstallThroughTheWizard(target, startMenu);
        ASSERT_NE(menu, nullptr);
        CloseMenuOf(menu);
        {
            HaltAt halt(instant, signal);
            SetupRun run(target, "-uninst");
            HWND warning = automation::WaitForProcessDialog(0, "Setup", 30000, true);
            ASSERT_NE(warning, nullptr) << "no uninstall warning";
            automation::PressButton(warning, IDYES);
            ASSERT_TRUE(halt.Reached()) << "the removal did not reach " << instant;
            HWND wizard = automation::WaitForWindowWithControl(0, IDC_WIZ_NEXT, 5000);
            ASSERT_NE(wizard, nullptr);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(wizard, &pid);
            HANDLE uninstaller = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            ASSERT_NE(uninstaller, nullptr);
            ::TerminateProcess(uninstaller, 9);
            ::WaitForSingleObject(uninstaller, 20000);
            ::CloseHandle(uninstaller);
        }
        EXPECT_FALSE(Exists(target + "\\Setup.exe"));
        EXPECT_NE(MachineState(folders), before) << "nothing was left to finish";
        const std::string question = AnswerAtTheNextStart(disc_, IDYES);
        EXPECT_NE(question.find("removal of Demo Quest did not finish"), std::string::npos) << question;
        EXPECT_EQ(MachineState(folders), before);
    }
}

namespace {

BOOL CALLBACK CollectOthersWindow(HWND hwnd, LPARAM param) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != ::GetCurrentProcessId() && ::IsWindowVisible(hwnd)) reinterpret_cast<std::set<HWND>*>(param)->insert(hwnd);
    return TRUE;
}

// The visible top-level windows of every process but this one.
std::set<HWND> OthersWindows() {
    std::set<HWND> windows;
    ::EnumWindows(CollectOthersWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Waits for run to end (two minutes at most) and returns its exit code; the
// captions of any window that came up meanwhile, of any process (the
// uninstaller is one of its own), go to shown.
DWORD ExitCodeWatchingWindows(const SetupRun& run, std::vector<std::string>* shown) {
    const std::set<HWND> before = OthersWindows();
    std::set<HWND> seen;
    for (int i = 0; i < 6000 && !run.WaitEnd(0); ++i) {
        for (HWND hwnd : OthersWindows())
            if (!before.count(hwnd) && seen.insert(hwnd).second)
                shown->push_back("\"" + automation::WindowText(hwnd) + "\" (" + automation::ClassName(hwnd) + ")");
        ::Sleep(20);
    }
    DWORD code = 0xdeadbeef;
    ::GetExitCodeProcess(run.Process(), &code);
    return code;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// What an administrator's deployment tool does: a silent install into a
// folder with a blank, with a log, shows no window and exits 0; every line of
// its Setup.uni names something that exists, and the log names each line;
// the silent removal waits for the uninstaller, shows no window either,
// exits 0 and leaves the machine as before.
TEST_F(DemoDiscTest, SilentInstallAndRemovalShowNoWindow) {
    testutil::TempFolder work("demo-silent");
    core::FilePath programs;
    programs.SetSpecialFolder(core::kFolderCommonPrograms);
    const std::string startMenu = "Demo Quest " + std::to_string(::GetCurrentProcessId()) + " silent";
    const std::string links = programs.FullPath() + "\\" + startMenu;
    const std::string target = work.File("Silent Demo");
    const std::string log = work.File("silent.log");
    const std::vector<std::string> folders = {target, links};
    const std::string before = MachineState(folders);

    std::vector<std::string> shown;
    {
        SetupRun run(disc_, ("-silent -acceptlicense -dir=" + Quoted(target) + " -group=" + Quoted(startMenu) +
                             " -log=" + Quoted(log)).c_str());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u);
    }
    EXPECT_EQ(shown, std::vector<std::string>{}) << "windows came up during the silent install";
    const std::vector<std::string> lines = LogLines(target + "\\Setup.uni");
    ASSERT_GT(lines.size(), 10u);
    const std::string written = testutil::ReadFile(log);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> f = installer::SplitLine(line);
        if (f[0] == "delete_file" || f[0] == "delete_folder") {
            EXPECT_TRUE(Exists(f[1]));
            // Start-menu lines name their folder within the Programs folder.
            const std::string named = f[1].rfind(programs.FullPath(), 0) == 0 ? f[1].substr(programs.FullPath().size() + 1)
                                                                                : f[1];
            if (named.size() > 4 && named.substr(named.size() - 4) == ".lnk") {
                EXPECT_NE(written.find(named.substr(0, named.size() - 4)), std::string::npos);
            } else if (f[1].find("Setup.uni") == std::string::npos) {
                EXPECT_NE(written.find(named), std::string::npos);
            }
        } else {
            HKEY root = f[1] == "HKEY_CURRENT_USER" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            core::RegistryKey key;
            EXPECT_EQ(key.Open(root, f[2].c_str()), ERROR_SUCCESS);
            if (f.size() > 3) {
                EXPECT_TRUE(f[0] == "delete_registry_dword" ? key.QueryDword(f[3].c_str()).has_value()
                                                            : key.QueryString(f[3].c_str()).has_value());
            }
        }
    }
    EXPECT_NE(written.find("Installed. Exit code 0."), std::string::npos) << written;
    EXPECT_TRUE(Exists(links + "\\Demo Quest.lnk"));

    // The removal as the system's list of installed programs gives it.
    {
        core::RegistryKey entry;
        ASSERT_EQ(entry.Open(HKEY_LOCAL_MACHINE, kUninstallKey), ERROR_SUCCESS);
        EXPECT_EQ(entry.QueryString("QuietUninstallString").value_or(""), Quoted(target + "\\Setup.exe") + " -uninst -silent");
    }
    {
        SetupRun run(target, ("-uninst -silent -log=" + Quoted(log)).c_str());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u);
    }
    EXPECT_EQ(shown, std::vector<std::string>{}) << "windows came up during the silent removal";
    std::string now;
    for (int i = 0; i < 200 && (now = MachineState(folders)) != before; ++i) ::Sleep(50);
    EXPECT_EQ(now, before);
    EXPECT_NE(testutil::ReadFile(log).find("Removed."), std::string::npos) << testutil::ReadFile(log);
}

// Silent runs that must not install: each ends with its own exit code, the
// machine as before, and the log says why.
TEST_F(DemoDiscTest, SilentRunsThatMustNotInstall) {
    testutil::TempFolder work("demo-silent-refused"), signals("demo-silent-signal");
    const std::string target = work.File("Demo Quest");
    const std::string log = signals.File("refused.log");
    const std::string signal = signals.File("halted");
    const std::vector<std::string> folders = {work.Str()};
    std::filesystem::create_directories(target);
    // In the way of the install's copy: another program holds it open.
    const std::string locked = target + "\\ReadMe.txt";
    testutil::WriteFile(locked, "held");
    HANDLE held = ::CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string dir = " -dir=" + Quoted(target) + " -log=" + Quoted(log);

    static const struct {
        const char* what;
        const char* switches;
        DWORD code;
        const char* logged;
    } kCases[] = {
        {"the licence not accepted", "-silent", 2, "-acceptlicense"},
        {"a bad switch", "-silent -acceptlicense -bogus", 1639, "-bogus"},
        {"an unknown language", "-silent -acceptlicense -lang=Klingon", 1639, "Klingon"},
        {"a locked target", "-silent -acceptlicense", 1603, "ReadMe.txt"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileA(log.c_str());
        const std::string before = MachineState(folders);
        std::vector<std::string> shown;
        {
            SetupRun run(disc_, (std::string(c.switches) + dir).c_str());
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), c.code);
        }
        EXPECT_EQ(shown, std::vector<std::string>{});
        const std::string written = testutil::ReadFile(log);
        EXPECT_NE(written.find(c.logged), std::string::npos) << written;
        EXPECT_NE(written.find("Exit code " + std::to_string(c.code)), std::string::npos) << written;
        EXPECT_EQ(MachineState(folders), before);
    }
    ::CloseHandle(held);

    // A second silent run while one installs: 1618. The first, killed, is
    // undone by the next silent start without a question.
    const std::string before = MachineState(folders);
    {
        HaltAt halt("line:3", signal);
        SetupRun first(disc_, ("-silent -acceptlicense" + dir).c_str());
        ASSERT_TRUE(halt.Reached());
        {
            SetupRun second(disc_, ("-silent -acceptlicense -dir=" + Quoted(work.File("Other"))).c_str());
            std::vector<std::string> shown;
            EXPECT_EQ(ExitCodeWatchingWindows(second, &shown), 1618u);
        }
        first.Kill();
    }
    EXPECT_NE(MachineState(folders), before);
    {
        SetupRun again(disc_, "-uninst -silent");
        std::vector<std::string> shown;
        EXPECT_EQ(ExitCodeWatchingWindows(again, &shown), 1603u) << "nothing was installed to remove";
        EXPECT_EQ(shown, std::vector<std::string>{});
    }
    EXPECT_EQ(MachineState(folders), before);
}

// "-progress": the same install with one small window that shows its bar,
// and nothing else.
TEST_F(DemoDiscTest, ProgressInstallShowsOnlyItsBar) {
    testutil::TempFolder work("demo-progress");
    const std::string target = work.File("Demo Quest");
    std::vector<std::string> shown;
    {
        SetupRun run(disc_, ("-progress -acceptlicense -nostartmenu -dir=" + Quoted(target)).c_str());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"\"Demo Quest\" (Static)"});
    EXPECT_TRUE(Exists(target + "\\Setup.uni"));
    for (const std::string& line : LogLines(target + "\\Setup.uni"))
        EXPECT_EQ(line.find("Start Menu"), std::string::npos) << "-nostartmenu: " << line;
    SetupRun run(target, "-uninst -silent");
    std::vector<std::string> none;
    EXPECT_EQ(ExitCodeWatchingWindows(run, &none), 0u);
}

// The demo project built with "InstallScope: per-user" (./run test makes
// that disc beside the demo): a silent install goes to the user's own
// Programs folder in the local application data and the user's own Start
// menu, registers itself under HKEY_CURRENT_USER and keeps the log's digest
// there, and the removal the entry names takes everything away again.
TEST_F(DemoDiscTest, PerUserInstallGoesToTheUsersOwnPlaces) {
    testutil::TempFolder copy("demo-peruser");
    const std::string disc = disc_.substr(0, disc_.rfind("\\demo\\")) + "\\demo-peruser\\disc";
    if (!Exists(disc + "\\Setup.exe")) GTEST_SKIP() << "no per-user demo disc at " << disc;
    char local[MAX_PATH] = {};
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, local, CSIDL_LOCAL_APPDATA, TRUE));
    const std::string target = std::string(local) + "\\Programs\\Demo Quest";
    core::FilePath programs;
    programs.SetSpecialFolder(core::kFolderPrograms);
    const std::string links = programs.FullPath() + "\\Demo Quest";
    // What an earlier run may have left in these fixed places.
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    std::filesystem::remove_all(links, ec);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
    ::DeleteFileA(installer::JournalPath("DemoQuest").c_str());
    const std::vector<std::string> folders = {target, links};
    const std::string before = MachineState(folders);
    {
        SetupRun run(disc, "-silent -acceptlicense");
        std::vector<std::string> shown;
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u);
    }
    EXPECT_TRUE(Exists(target + "\\Setup.uni"));
    EXPECT_TRUE(Exists(links + "\\Demo Quest.lnk"));
    std::optional<installer::StoredDigest> digest = installer::FindLogDigest("DemoQuest");
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->rootName, "HKEY_CURRENT_USER");
    EXPECT_FALSE(KeyExists(kUninstallKey)) << "a per-user install's entry is the user's";
    {
        core::RegistryKey entry;
        ASSERT_EQ(entry.Open(HKEY_CURRENT_USER, kUninstallKey), ERROR_SUCCESS);
        EXPECT_EQ(entry.QueryString("QuietUninstallString").value_or(""), Quoted(target + "\\Setup.exe") + " -uninst -silent");
        EXPECT_EQ(entry.QueryString("InstallLocation").value_or(""), target);
    }
    {
        SetupRun run(target, ("-uninst -silent -log=" + Quoted(copy.File("removal.log"))).c_str());
        std::vector<std::string> shown;
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u) << testutil::ReadFile(copy.File("removal.log"));
    }
    std::string now;
    for (int i = 0; i < 200 && (now = MachineState(folders)) != before; ++i) ::Sleep(50);
    EXPECT_EQ(now, before);
    EXPECT_FALSE(installer::FindLogDigest("DemoQuest").has_value());
    core::RegistryKey entry;
    EXPECT_NE(entry.Open(HKEY_CURRENT_USER, kUninstallKey), ERROR_SUCCESS);
}

// The project `disctool project new` writes, built as it comes (./run test
// makes that disc beside the demo): it installs silently, registers itself
// in the list of installed programs, and the removal the entry names leaves
// nothing of it.
TEST_F(DemoDiscTest, NewProjectInstallsAndIsRemovedAsItComes) {
    const std::string disc = disc_.substr(0, disc_.rfind("\\demo\\")) + "\\scaffold\\disc";
    if (!Exists(disc + "\\Setup.exe")) GTEST_SKIP() << "no scaffold disc at " << disc;
    const char* entryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NewDisc";
    testutil::TempFolder work("scaffold");
    const std::string target = work.File("New Disc");
    const std::vector<std::string> folders = {work.Str()};
    auto state = [&] {
        return MachineState(folders) + "HKLM " + KeyTree(HKEY_LOCAL_MACHINE, entryKey) + "HKLM " +
               KeyTree(HKEY_LOCAL_MACHINE, "Software\\Trelvo\\Autorun\\NewDisc") + "HKCU " +
               KeyTree(HKEY_CURRENT_USER, "Software\\Trelvo\\Autorun\\NewDisc");
    };
    const std::string before = state();
    std::vector<std::string> shown;
    {
        SetupRun run(disc, ("-silent -acceptlicense -nostartmenu -dir=" + Quoted(target)).c_str());
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u);
    }
    EXPECT_TRUE(Exists(target + "\\Setup.uni"));
    std::string quiet;
    {
        core::RegistryKey entry;
        ASSERT_EQ(entry.Open(HKEY_LOCAL_MACHINE, entryKey), ERROR_SUCCESS);
        quiet = entry.QueryString("QuietUninstallString").value_or("");
    }
    EXPECT_EQ(quiet, Quoted(target + "\\Setup.exe") + " -uninst -silent");
    {
        SetupRun run(target, "-uninst -silent");
        EXPECT_EQ(ExitCodeWatchingWindows(run, &shown), 0u);
    }
    EXPECT_EQ(shown, std::vector<std::string>{});
    std::string now;
    for (int i = 0; i < 200 && (now = state()) != before; ++i) ::Sleep(50);
    EXPECT_EQ(now, before);
}

// The demo menu at its first start, as the screen shows it, saved beside the
// demo disc as "menu-English.bmp" (32-bit, rows top to bottom): the check
// tests/win/compare_preview.py sets it beside what `disctool project preview`
// draws for the same state, pixel for pixel.
TEST_F(DemoDiscTest, MenuAsTheScreenShowsItForThePreview) {
    const int width = int(project_.FindValue("Width")->Number()), height = int(project_.FindValue("Height")->Number());
    DemoMenu menu;
    ASSERT_TRUE(menu.Start(disc_));
    // Painted once the first object shows its normal picture.
    ExpectLooks(menu, "English", {kShown, kGreyed, kHidden, kShown, kShown, kShown, kHidden, kShown});
    RECT client;
    ASSERT_TRUE(::GetClientRect(menu.Menu(), &client));
    ASSERT_EQ(client.right, width);
    ASSERT_EQ(client.bottom, height);
    const std::string path = disc_.substr(0, disc_.rfind('\\')) + "\\menu-English.bmp";
    EXPECT_TRUE(automation::SaveBitmap(path, automation::ScreenClient(menu.Menu()))) << path;
}
