// The uninstaller program (Uninstall.exe beside win_tests.exe), driven from
// the outside as Setup.exe starts it: a script file of delete operations and
// language texts, with and without "-quiet".
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/data_group.h"
#include "core/mount_table.h"
#include "core/registry.h"
#include "core/sha256.h"
#include "installer/executor.h"
#include "installer/uninstall_log.h"
#include "resources/resource_ids.h"
#include "uninstaller/uninstall_work.h"
#include "../core/test_util.h"
#include "automation.h"
#include "win_test_util.h"

namespace fs = std::filesystem;

namespace {

using testutil::DeleteKeyTree;

// kWarning is the Lang warning below with its [ApplicationName] placeholder filled from
// ApplicationName, so the tests that match it against the shown box also check that the
// uninstaller fills placeholders from the Lang group.
constexpr char kAppName[] = "Demo Uninst";
constexpr char kAppId[] = "DemoUninst";
constexpr char kWarning[] = "Really remove Demo Uninst?";
constexpr char kAbort[] = "Stop removing?";
constexpr char kCloseText[] = "Close it";
constexpr char kDoneTitle[] = "All removed";
// Upper bound for every wait on a window, a process exit or a polling loop. The loops add their
// step (20 or 50 ms) to a counter instead of reading a clock, so kWait caps the number of polls
// rather than the exact wall time.
constexpr DWORD kWait = 30000;

// The uninstaller, the helper and Setup.exe are all looked for in the tests folder beside the test
// program; SetUp asserts that Uninstall.exe is there before any test runs.
fs::path BinFolder() { return testutil::TestsFolder(); }

fs::path UninstallerProgram() { return BinFolder() / "Uninstall.exe"; }

// A real program to run, with "sleep MS" (tests/win/stubs/action_helper.cpp).
fs::path HelperProgram() { return BinFolder() / "action_helper.exe"; }

// Builds the Lang group that Setup.exe would hand over. The warning and the done message hold
// placeholders that the uninstaller is expected to fill from ApplicationName and TargetFolder in
// the same group. The digest tests store under kAppId, the same id given here as ApplicationID.
core::DataGroup Texts(const std::string& targetFolder) {
    core::DataGroup texts;
    const std::pair<const char*, std::string> values[] = {
        {"INSTALL_GENERAL_UNINSTALL_WARNING", "Really remove [ApplicationName]?"},
        {"INSTALL_GENERAL_ABORTUNINSTALL", kAbort},
        {"INSTALL_GENERAL_CLOSEBUTTON", kCloseText},
        {"INSTALL_UNINST_UNINSTALLING_TITLE", "Removing"},
        {"INSTALL_UNINST_DONE_TITLE", kDoneTitle},
        {"INSTALL_UNINST_DONE_MESSAGE", "Gone from [TargetFolder]."},
        {"ApplicationName", kAppName},
        {"ApplicationID", kAppId},
        {"TargetFolder", targetFolder},
    };
    // Each entry becomes a text value; a test that needs other texts (the code-page test) starts
    // from this group and sets its own values over them.
    for (const auto& [name, text] : values) texts.SetValue(name, core::DataValue(text));
    return texts;
}

// The script as Setup.exe writes it: ToDo, Lang, RightAligned and, when
// given, the log's bytes as "Log".
void WriteScript(const std::string& path, const std::vector<std::string>& todo, const std::string& targetFolder,
                 bool rightAligned = false, const std::string* log = nullptr,
                 const core::DataGroup* lang = nullptr) {
    core::DataValue::List list;
    for (const std::string& line : todo) list.push_back(core::DataValue(line));
    core::DataGroup script;
    script.SetValue("ToDo", core::DataValue(list));
    // A caller's group replaces the whole default Lang, so it must carry every text the pages use,
    // not just the changed ones.
    script.SetValue("Lang", core::DataValue(lang ? *lang : Texts(targetFolder)));
    script.SetValue("RightAligned", core::DataValue(rightAligned));
    // Log is written only when a pointer is given, so passing nullptr produces a script with no
    // "Log" at all; that is the "script without the log" case. The bytes are stored as a binary
    // value, not as text.
    if (log) script.SetValue("Log", core::DataValue(core::BinaryBuffer(log->data(), uint32_t(log->size()))));
    // A failed save records a test failure but, as an ASSERT in a void helper, ends only this
    // helper and not the calling test.
    ASSERT_TRUE(script.Save(path.c_str()));
}

// The serialized bytes of a tree, exactly as they would sit in Setup.uni. The digest, the file on
// disk and the script's "Log" can then all be built from one string, so they match byte for byte.
std::string TreeBytes(const core::DataGroup& tree) {
    core::BinaryBuffer bytes;
    tree.WriteTo(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

// The digest an install stores for its log, as the per-user install does.
void StoreDigestOf(const std::string& log) {
    // Creates the application's key under HKEY_CURRENT_USER if needed, then stores the hex SHA-256
    // of the given bytes under kLogDigestValue, the value the uninstaller compares a log against.
    core::RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, installer::ApplicationKeyPath(kAppId).c_str()), ERROR_SUCCESS);
    ASSERT_TRUE(key.SetString(installer::kLogDigestValue, core::Sha256Hex(log.data(), log.size()).c_str()));
}

// Returns an empty string when the key or the value is missing, so a comparison with a real hex
// digest fails in that case instead of passing by chance.
std::string StoredDigest() {
    core::RegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, installer::ApplicationKeyPath(kAppId).c_str()) != ERROR_SUCCESS ||
        !key.QueryString(installer::kLogDigestValue).has_value())
        return std::string();
    return key.QueryString(installer::kLogDigestValue).value_or("");
}

// A started program; one still running at the end of a test is ended.
class Program {
public:
    // The application name is null, so the first token of the command line picks the program; that
    // is why callers quote paths that hold spaces. CreateProcessA may write into the command-line
    // buffer, so it gets the by-value string's own data.
    explicit Program(std::string commandLine) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &process_) != FALSE;
    }
    // Nothing to clean up when the start failed. A zero-timeout wait that times out means the
    // process still runs; it is ended with exit code 99, so no uninstaller or helper outlives the
    // test that started it.
    ~Program() {
        if (!started_) return;
        if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 99);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    // Started reports whether CreateProcessA succeeded; Pid is the process id used to find that
    // process's dialogs and child processes.
    bool Started() const { return started_; }
    DWORD Pid() const { return process_.dwProcessId; }
    // Ends the process and then waits for it, so that files it held are free when the caller goes
    // on to delete or check them.
    void End() const {
        ::TerminateProcess(process_.hProcess, 99);
        ::WaitForSingleObject(process_.hProcess, kWait);
    }
    // The exit code, or STILL_ACTIVE when it has not ended in time.
    DWORD WaitForExit(DWORD timeoutMs = kWait) const {
        // A zero timeout makes this a still-running check: STILL_ACTIVE comes back at once when
        // the process has not ended.
        if (::WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    // Zero-initialised, so Pid gives 0 and the destructor does nothing when the start failed.
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
};

// Builds the command line in the same shape as Setup.exe's: quoted program, quoted script, then
// -quiet when asked. For example, C:\b\Uninstall.exe with C:\d\a.ini and quiet gives
// "C:\b\Uninstall.exe" "C:\d\a.ini" -quiet.
Program StartUninstaller(const fs::path& program, const std::string& script, bool quiet) {
    return Program("\"" + program.string() + "\" \"" + script + "\"" + (quiet ? " -quiet" : ""));
}

// Waits for the done page of the uninstaller's wizard and closes it there.
bool CloseDonePage(DWORD pid, HWND* frameOut = nullptr) {
    // The wizard frame is found by its title, which is the ApplicationName from Lang (kAppName).
    HWND frame = automation::WaitForProcessDialog(pid, kAppName, kWait);
    if (!frame) return false;
    if (frameOut) *frameOut = frame;
    // The Next button turns into the Close button on the done page. The loop polls every 20 ms
    // until it shows kCloseText and is enabled, and only then presses it. It returns false when
    // the frame or the Close state never comes within kWait.
    HWND next = ::GetDlgItem(frame, IDC_WIZ_NEXT);
    for (DWORD waited = 0; waited < kWait; waited += 20) {
        if (automation::WindowText(next) == kCloseText && ::IsWindowEnabled(next)) {
            automation::PressButton(frame, IDC_WIZ_NEXT);
            return true;
        }
        ::Sleep(20);
    }
    return false;
}

// Everything below a folder, as relative paths (folders end with "\").
std::set<std::string> FolderSnapshot(const fs::path& root) {
    // A missing root gives an empty set. An existing one always adds "\" for itself, so an empty
    // folder that is left behind still differs from a folder that was removed.
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    out.insert("\\");
    // Paths are relative to root, and folders get a trailing backslash; a root holding
    // data\Game.dat gives {"\", "data\", "data\Game.dat"}. The error_code overloads end the walk
    // on an error instead of throwing.
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        out.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "\\" : ""));
    return out;
}

// A key with its subkeys and value names; empty when it does not exist.
void KeySnapshot(HKEY root, const std::string& path, std::set<std::string>* out) {
    // A key that cannot be opened adds nothing, so an empty set means the key is gone.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    // The key itself is listed as path+"\" and each value as path+"|"+name. A key that remains
    // with no values still shows up, which the refused-lines test relies on.
    out->insert(path + "\\");
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Size is reset before each call because the enumeration writes the name length back into
        // it. A name that does not fit the 256-byte buffer ends that loop like the end of the
        // list.
        DWORD size = sizeof name;
        if (::RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out->insert(path + "|" + name);
    }
    // Subkey names are gathered first and recursed into only after this key is closed, so at most
    // one handle is open per call and the enumeration indexes are not disturbed.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.push_back(name);
    }
    ::RegCloseKey(key);
    for (const std::string& sub : subkeys) KeySnapshot(root, path + "\\" + sub, out);
}

// Any attributes at all count, so a folder at the path makes it exist as well as a file does.
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The Programs folder of the Start menu that the executor uses.
std::string ProgramsFolder() {
    // CSIDL_COMMON_PROGRAMS is the all-users Start menu Programs folder, created if absent (TRUE).
    // The per-process startMenu_ folder below it is what Snapshot watches and TearDown removes.
    char path[MAX_PATH] = {};
    ::SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_PROGRAMS, TRUE);
    return path;
}

// The install side: placeholders filled, nothing asked.
class InstallSide : public installer::InstallContext {
public:
    // The install side's context. No owner window, and KeepAlive does nothing, so the executor
    // runs without asking anything.
    InstallSide(std::string target, std::string startMenu) : target_(std::move(target)), menu_(std::move(startMenu)) {}
    HWND Owner() override { return nullptr; }
    // Replaces every [TargetFolder] and [StartMenu] in the text. For example, [TargetFolder]\data
    // with target C:\W\Target App becomes C:\W\Target App\data; any other bracketed text is left
    // as it is.
    std::string Expand(std::string_view text) override {
        std::string out(text);
        for (const auto& [token, value] : {std::pair<std::string, std::string>{"[TargetFolder]", target_},
                                           {"[StartMenu]", menu_}})
            for (size_t at; (at = out.find(token)) != std::string::npos;) out.replace(at, token.size(), value);
        return out;
    }
    void KeepAlive() override {}

private:
    std::string target_, menu_;
};

// Fixture that runs each test from a fresh disc folder, with a per-process registry key and
// Start-menu folder, and clears the application's digest key before and after.
class UninstallerTest : public ::testing::Test {
protected:
    UninstallerTest() : disc_("unidisc"), work_("uniwork"), previous_(fs::current_path()) {}
    void SetUp() override {
        ASSERT_TRUE(fs::exists(UninstallerProgram())) << UninstallerProgram();
        core::UnmountAll();
        // The working folder is the disc, so the relative source Game.dat in Install's copy_file
        // line is read from here.
        fs::current_path(disc_.Path());
        // The disc's Setup.exe and Game.dat are the source files the install works from;
        // Game.dat's 5000 bytes give the copied file a real size for the stamp checks.
        testutil::WriteFile(disc_.File("Setup.exe"), "the installed program");
        testutil::WriteFile(disc_.File("Game.dat"), std::string(5000, 'g'));
        // Names carry the process id so that concurrent runs do not share keys or menu folders.
        // They are wiped in SetUp as well, so leftovers from an interrupted run cannot spoil the
        // snapshots.
        key_ = "Software\\DiscSetupUninstTest" + std::to_string(::GetCurrentProcessId());
        startMenu_ = "DiscSetup Uninst " + std::to_string(::GetCurrentProcessId());
        DeleteKeyTree(HKEY_CURRENT_USER, key_);
        DeleteKeyTree(HKEY_CURRENT_USER, installer::ApplicationKeyPath(kAppId));
        ::CoInitialize(nullptr);
    }
    // The per-test key, the digest key and the Start-menu folder are removed before the working
    // folder is restored; COM, initialised in SetUp, is released last.
    void TearDown() override {
        DeleteKeyTree(HKEY_CURRENT_USER, key_);
        DeleteKeyTree(HKEY_CURRENT_USER, installer::ApplicationKeyPath(kAppId));
        std::error_code ec;
        fs::remove_all(fs::path(ProgramsFolder()) / startMenu_, ec);
        core::UnmountAll();
        fs::current_path(previous_);
        ::CoUninitialize();
    }

    // Installs with the real executor (as the wizard does) and returns the
    // uninstall log's ToDo: folders, a copied file, registry key and values,
    // a Start-menu folder with a shortcut, Setup.exe and Setup.uni.
    std::vector<std::string> Install(const std::string& target) {
        // The context fills [TargetFolder] with the target and [StartMenu] with the per-process
        // menu folder name.
        InstallSide side(target, startMenu_);
        installer::OperationList lines = {
            "create_folder|[TargetFolder]",
            "create_folder|[TargetFolder]\\data",
            "copy_file|Game.dat|[TargetFolder]\\data\\Game.dat",
            "create_registry_key|HKEY_CURRENT_USER|" + key_ + "\\App",
            "create_registry_string|HKEY_CURRENT_USER|" + key_ + "\\App|Path|[TargetFolder]",
            "create_registry_dword|HKEY_CURRENT_USER|" + key_ + "\\App|Installed|1",
            "create_startmenu_folder|[StartMenu]",
            "create_shortcut|[StartMenu]\\Demo|[TargetFolder]\\data\\Game.dat||[TargetFolder]|[TargetFolder]\\Setup.exe|0",
        };
        installer::OperationList undo;
        EXPECT_TRUE(installer::RunInstall(side, lines, &undo, nullptr, {}));
        core::DataGroup log;
        EXPECT_TRUE(log.Load((target + "\\Setup.uni").c_str()));
        std::vector<std::string> todo;
        if (const core::DataValue* v = log.FindValue("ToDo"))
            if (const core::DataValue::List* list = v->GetList())
                for (const core::DataValue& line : *list) todo.push_back(line.Text());
        return todo;
    }

    // Combines the work folder, the menu folder and the key tree, each entry prefixed ("work:",
    // "menu:", or the key path), so entries from the three places cannot collide. Equality with an
    // earlier snapshot means everything was restored exactly.
    std::set<std::string> Snapshot() {
        std::set<std::string> out;
        for (const std::string& f : FolderSnapshot(work_.Path())) out.insert("work:" + f);
        for (const std::string& f : FolderSnapshot(fs::path(ProgramsFolder()) / startMenu_)) out.insert("menu:" + f);
        KeySnapshot(HKEY_CURRENT_USER, key_, &out);
        return out;
    }

    testutil::TempFolder disc_, work_;
    fs::path previous_;
    std::string key_, startMenu_;
};

// Install, then uninstall quietly: what existed before is exactly what is
// left, whether the target folder existed before or not.
TEST_F(UninstallerTest, QuietUninstallRemovesWhatTheInstallMade) {
    // The first case has no target beforehand and left-aligned pages; the second has an existing
    // target holding the user's mine.txt, with RightAligned on.
    struct Case {
        bool targetExisted;
        bool rightAligned;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.targetExisted);
        const std::string target = work_.File("Target App");
        // A file beside the target that must survive shows the removal stays inside what the
        // install made.
        testutil::WriteFile(work_.File("sibling.txt"), "keep");
        if (c.targetExisted) {
            fs::create_directories(target);
            testutil::WriteFile(target + "\\mine.txt", "the user's");
        }
        {
            // A value the install never recorded, in the key above the install's App key; it must
            // still be there afterwards, so the parent key cannot be deleted with the App key.
            core::RegistryKey parent;
            ASSERT_EQ(parent.Create(HKEY_CURRENT_USER, key_.c_str()), ERROR_SUCCESS);
            ASSERT_TRUE(parent.SetString("Keep", "before"));
        }
        const std::set<std::string> before = Snapshot();

        std::vector<std::string> todo = Install(target);
        ASSERT_GE(todo.size(), 8u);
        // Checks that the install really changed something, so the later equality with before
        // proves removal and not a failed install.
        EXPECT_NE(Snapshot(), before);
        const std::string script = disc_.File("uninstall script.ini");
        WriteScript(script, todo, target, c.rightAligned);

        Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
        ASSERT_TRUE(uninstaller.Started());
        HWND frame = nullptr;
        ASSERT_TRUE(CloseDonePage(uninstaller.Pid(), &frame));
        // With -quiet the warning is not asked again.
        EXPECT_EQ(automation::FindProcessDialog(uninstaller.Pid(), "Setup", true), nullptr);
        EXPECT_EQ(uninstaller.WaitForExit(), 0u);

        // The target folder stays only when it existed before, because it still holds mine.txt.
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(fs::exists(target), c.targetExisted);
        // A program that is not the temporary copy leaves itself and its script.
        EXPECT_TRUE(Exists(script));
        EXPECT_TRUE(fs::exists(UninstallerProgram()));

        // Cleared so that the next case starts from the same state and takes its own before
        // snapshot.
        std::error_code ec;
        fs::remove_all(target, ec);
        fs::remove(work_.File("sibling.txt"), ec);
        DeleteKeyTree(HKEY_CURRENT_USER, key_);
    }
}

// The pages show the script's texts, mirrored when RightAligned is on.
TEST_F(UninstallerTest, PagesShowTheScriptsTexts) {
    // Each pass runs one delete line and then only looks at the done page's title.
    for (bool rightAligned : {false, true}) {
        SCOPED_TRACE(rightAligned);
        const std::string script = disc_.File("texts.ini");
        WriteScript(script, {"delete_file|" + work_.File("gone.txt")}, work_.Str(), rightAligned);
        Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
        HWND frame = automation::WaitForProcessDialog(uninstaller.Pid(), kAppName, kWait);
        ASSERT_NE(frame, nullptr);
        HWND next = ::GetDlgItem(frame, IDC_WIZ_NEXT);
        // The loop ends when Next shows the Close text; it does not assert, so a page that never
        // gets there shows up as a failed title check.
        for (DWORD waited = 0; waited < kWait && automation::WindowText(next) != kCloseText; waited += 20) ::Sleep(20);
        HWND title = ::GetDlgItem(frame, IDC_WIZ_TITLE);
        EXPECT_EQ(automation::WindowText(title), kDoneTitle);
        // WS_EX_LAYOUTRTL on the title control is how the mirrored layout shows for RightAligned.
        EXPECT_EQ((::GetWindowLongPtrA(title, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rightAligned);
        automation::PressButton(frame, IDC_WIZ_NEXT);
        EXPECT_EQ(uninstaller.WaitForExit(), 0u);
    }
}

// Setup.exe hands over its language's group as "Lang", CodePage included:
// the warning and the pages read in that language's script on a system whose
// ANSI code page (1252 here) lacks it.
TEST_F(UninstallerTest, WarningAndPagesShowTheLanguagesScript) {
    // Hebrew (1255) and Cyrillic (1251) texts cannot be written in code page 1252, so seeing them
    // correctly proves that the uninstaller decodes with the Lang's CodePage.
    static const struct {
        UINT codePage;
        const char* warning;
        const char* doneTitle;
        const char* close;
    } cases[] = {
        {1255, "להסיר את Demo Uninst?", "הכול הוסר", "סגירה"},
        {1251, "Удалить Demo Uninst?", "Всё удалено", "Закрыть"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        core::DataGroup lang = Texts(work_.Str());
        core::DataValue page;
        // CodePage is stored as a 32-bit integer value, beside the texts in the same Lang group.
        page.SetInt32(int32_t(c.codePage));
        lang.SetValue("CodePage", page);
        const std::pair<const char*, const char*> texts[] = {{"INSTALL_GENERAL_UNINSTALL_WARNING", c.warning},
                                                             {"INSTALL_UNINST_DONE_TITLE", c.doneTitle},
                                                             {"INSTALL_GENERAL_CLOSEBUTTON", c.close}};
        for (const auto& [key, text] : texts) {
            // The UTF-8 literal is converted into bytes of that code page, which is how Setup.exe
            // stores that language's texts; an empty result means the conversion failed.
            const std::string stored = automation::InCodePage(text, c.codePage);
            ASSERT_FALSE(stored.empty()) << key;
            lang.SetValue(key, core::DataValue(stored));
        }
        const std::string script = disc_.File("script.ini");
        WriteScript(script, {"delete_file|" + work_.File("gone.txt")}, work_.Str(), false, nullptr, &lang);
        Program uninstaller = StartUninstaller(UninstallerProgram(), script, false);
        // Without -quiet the warning box, titled "Setup", comes first; its text is read as wide
        // characters and compared with the UTF-8 original converted the same way.
        HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Setup", kWait, true);
        ASSERT_NE(box, nullptr);
        wchar_t shown[256] = {};
        ::GetWindowTextW(::GetDlgItem(box, 0xFFFF), shown, 256);
        EXPECT_EQ(std::wstring(shown), automation::FromUtf8(c.warning));
        // Yes goes on to the wizard.
        automation::PressButton(box, IDYES);

        HWND frame = automation::WaitForProcessDialog(uninstaller.Pid(), kAppName, kWait);
        ASSERT_NE(frame, nullptr);
        HWND next = ::GetDlgItem(frame, IDC_WIZ_NEXT);
        const std::wstring close = automation::FromUtf8(c.close);
        wchar_t button[64] = {};
        // The Close text is polled as wide characters too, every 20 ms, until it matches or kWait
        // is used up.
        for (DWORD waited = 0; waited < kWait && close != button; waited += 20, ::Sleep(20))
            ::GetWindowTextW(next, button, 64);
        EXPECT_EQ(std::wstring(button), close);
        wchar_t title[128] = {};
        ::GetWindowTextW(::GetDlgItem(frame, IDC_WIZ_TITLE), title, 128);
        EXPECT_EQ(std::wstring(title), automation::FromUtf8(c.doneTitle));
        automation::PressButton(frame, IDC_WIZ_NEXT);
        EXPECT_EQ(uninstaller.WaitForExit(), 0u);
    }
}

// Without -quiet the warning comes first, No the default; No removes nothing.
TEST_F(UninstallerTest, WarningComesFirstWithoutQuiet) {
    // No must end with exit code 1 and leave the file; Yes must run the line and end with 0 after
    // the done page.
    struct Case {
        int answer;
        DWORD exitCode;
        bool removed;
    };
    for (const Case& c : {Case{IDNO, 1, false}, Case{IDYES, 0, true}}) {
        SCOPED_TRACE(c.answer);
        const std::string file = work_.File("installed.txt");
        testutil::WriteFile(file, "x");
        const std::string script = disc_.File("warn.ini");
        WriteScript(script, {"delete_file|" + file}, work_.Str());
        Program uninstaller = StartUninstaller(UninstallerProgram(), script, false);
        HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Setup", kWait, true);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(automation::MessageBoxText(box), kWarning);
        // BS_DEFPUSHBUTTON on the No button means that pressing Enter does not remove anything.
        EXPECT_TRUE(::GetWindowLongPtrA(::GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON);
        // The wizard frame must not exist while the warning is up.
        EXPECT_EQ(automation::FindProcessDialog(uninstaller.Pid(), kAppName), nullptr);
        automation::PressButton(box, c.answer);
        if (c.removed) {
            ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
        }
        EXPECT_EQ(uninstaller.WaitForExit(), c.exitCode);
        EXPECT_EQ(Exists(file), !c.removed);
    }
}

// A file still in use is waited for; Cancel during the wait asks, No goes
// on, Yes stops before anything further is removed.
TEST_F(UninstallerTest, WaitsForAFileInUseAndCancelAsks) {
    // Both passes press Cancel and answer No once; only the second pass then cancels again and
    // answers Yes.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        const std::string first = work_.File("first.txt"), busy = work_.File("busy.dat"),
                          later = work_.File("later.txt");
        for (const std::string& file : {first, busy, later}) testutil::WriteFile(file, "x");
        // Opened with no sharing, so deleting busy.dat fails until the handle is closed and the
        // uninstaller waits on it.
        HANDLE held = ::CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const std::string script = disc_.File("busy.ini");
        WriteScript(script, {"delete_file|" + first, "delete_file|" + busy, "delete_file|" + later}, work_.Str());
        Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
        HWND frame = automation::WaitForProcessDialog(uninstaller.Pid(), kAppName, kWait);
        ASSERT_NE(frame, nullptr);
        // The work has reached the file in use once the line before it is done.
        for (DWORD waited = 0; waited < kWait && Exists(first); waited += 20) ::Sleep(20);
        ASSERT_FALSE(Exists(first));

        automation::PressButton(frame, IDC_WIZ_CANCEL);
        HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Setup", kWait, true);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(automation::MessageBoxText(box), kAbort);
        // No to the abort question goes on waiting. The window is waited away first, so the
        // process check and later.txt's presence reflect the state after the answer.
        automation::PressButton(box, IDNO);
        while (::IsWindow(box)) ::Sleep(10);
        // Still running and later.txt still there: the work stays stopped at busy.dat.
        EXPECT_EQ(uninstaller.WaitForExit(0), STILL_ACTIVE);
        EXPECT_TRUE(Exists(later));

        if (cancel) {
            automation::PressButton(frame, IDC_WIZ_CANCEL);
            box = automation::WaitForProcessDialog(uninstaller.Pid(), "Setup", kWait, true);
            ASSERT_NE(box, nullptr);
            // Yes stops with exit code 1. The handle is closed only after the exit, so busy.dat
            // cannot have gone while waiting, and later.txt was never reached.
            automation::PressButton(box, IDYES);
            EXPECT_EQ(uninstaller.WaitForExit(), 1u);
            ::CloseHandle(held);
            EXPECT_TRUE(Exists(busy));
            EXPECT_TRUE(Exists(later));
        } else {
            ::CloseHandle(held);
            ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
            EXPECT_EQ(uninstaller.WaitForExit(), 0u);
            EXPECT_FALSE(Exists(busy));
            EXPECT_FALSE(Exists(later));
        }
        for (const std::string& file : {first, busy, later}) ::DeleteFileA(file.c_str());
    }
}

// A script that cannot be used: an English message, and nothing removed.
TEST_F(UninstallerTest, BadScriptShowsAMessageAndRemovesNothing) {
    // This file must survive every case, proving that a bad script removes nothing.
    const std::string file = work_.File("installed.txt");
    testutil::WriteFile(file, "x");
    const std::string path = disc_.File("bad.ini");
    auto treeWith = [&](const core::DataValue& todo) {
        core::DataGroup tree;
        tree.SetValue("ToDo", todo);
        core::BinaryBuffer bytes;
        tree.WriteTo(bytes);
        return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    };
    core::DataValue::List mixed = {core::DataValue(std::string("delete_file|" + file)), core::DataValue(true)};
    // A well-formed tree, used only to cut its last 4 bytes off for the truncated case.
    const std::string valid = treeWith(core::DataValue(core::DataValue::List{
        core::DataValue(std::string("delete_file|" + file))}));
    struct Case {
        const char* name;
        bool write;
        std::string content;
        const char* expected;
    };
    const Case cases[] = {
        {"missing", false, "", "could not be found"},
        {"empty", true, "", "is damaged"},
        {"garbage", true, "this is not a tree", "is damaged"},
        {"truncated", true, valid.substr(0, valid.size() - 4), "is damaged"},
        {"no ToDo list", true, treeWith(core::DataValue(std::string("delete_file|" + file))), "is damaged"},
        {"a ToDo entry not a text", true, treeWith(core::DataValue(mixed)), "is damaged"},
        {"an empty ToDo", true, treeWith(core::DataValue(core::DataValue::List{})), "lists nothing to remove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA(path.c_str());
        if (c.write) testutil::WriteFile(path, c.content);
        Program uninstaller = StartUninstaller(UninstallerProgram(), path, true);
        // Script errors come in a box titled "Uninstall", as no Lang texts are available; each one
        // ends with exit code 2.
        HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Uninstall", kWait, true);
        ASSERT_NE(box, nullptr);
        std::string text = automation::MessageBoxText(box);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing has been removed"), std::string::npos) << text;
        automation::PressButton(box, IDOK);
        EXPECT_EQ(uninstaller.WaitForExit(), 2u);
        EXPECT_TRUE(Exists(file));
    }
    // No script named at all.
    Program bare("\"" + UninstallerProgram().string() + "\"");
    HWND box = automation::WaitForProcessDialog(bare.Pid(), "Uninstall", kWait, true);
    ASSERT_NE(box, nullptr);
    automation::PressButton(box, IDOK);
    EXPECT_EQ(bare.WaitForExit(), 2u);
}

// With a digest stored for the application, the uninstaller works only from
// the log it was made for: a log changed after the install (one byte) or a
// script without the log is refused with a message naming the log, and
// nothing is removed; the matching log's lines are the ones carried out, not
// the script's own.
TEST_F(UninstallerTest, ChangedLogIsRefusedTheInstallsOneIsUsed) {
    const std::string installed = work_.File("installed.txt"), decoy = work_.File("decoy.txt");
    const std::string log = TreeBytes(installer::BuildUninstallLog({"delete_file|" + installed}, false));
    std::string forged = log;
    // One byte of the serialized log changes: the first character of "installed.txt" becomes 'X',
    // so the digest no longer matches.
    forged[forged.find("installed.txt")] = 'X';
    // Both messages name Setup.uni in the TargetFolder, which WriteScript gives as work_.
    const std::string script = disc_.File("digest.ini"), logPath = work_.Str() + "\\Setup.uni";
    struct Case {
        const char* name;
        const std::string* carried;  // the script's "Log"
        std::string message;         // empty: the uninstall runs
    };
    // The first two cases are refused with the exact message shown; the third runs to the done
    // page.
    const Case cases[] = {
        {"the log changed after the install", &forged,
         "The uninstall log " + logPath +
             " has been changed since the installation, so Demo Uninst cannot be removed safely.\n\n"
             "Nothing has been removed."},
        {"a script without the log", nullptr,
         "The uninstall script \"" + script + "\" does not carry the uninstall log " + logPath +
             ", so Demo Uninst cannot be removed safely.\n\nNothing has been removed."},
        {"the install's log", &log, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::WriteFile(installed, "x");
        testutil::WriteFile(decoy, "x");
        // The digest of the genuine log is stored before each case, so only the carried bytes
        // differ between cases.
        StoreDigestOf(log);
        WriteScript(script, {"delete_file|" + decoy}, work_.Str(), false, c.carried);
        Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
        if (c.message.empty()) {
            ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
            EXPECT_EQ(uninstaller.WaitForExit(), 0u);
        } else {
            HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Uninstall", kWait, true);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(automation::MessageBoxText(box), c.message);
            automation::PressButton(box, IDOK);
            EXPECT_EQ(uninstaller.WaitForExit(), 2u);
        }
        EXPECT_EQ(Exists(installed), !c.message.empty());
        EXPECT_TRUE(Exists(decoy));
    }
}

// Lines that name what no install makes (a path that climbs out with "..",
// the Windows folder, a hive's top-level key, an operation that is not a
// delete) are skipped and told at the end; the lines around them run.
TEST_F(UninstallerTest, RefusedLinesAreSkippedAndTold) {
    const std::string first = work_.File("first.txt"), last = work_.File("last.txt"),
                      victim = work_.File("victim.txt");
    for (const std::string& file : {first, last, victim}) testutil::WriteFile(file, "x");
    fs::create_directories(work_.File("sub"));
    // The system's Windows folder, used for the protected-folder line.
    char windows[MAX_PATH] = {};
    ASSERT_NE(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    // Empty, so that a key delete would remove it.
    const std::string topKey = "DiscSetupTopLevel" + std::to_string(::GetCurrentProcessId());
    {
        core::RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, topKey.c_str()), ERROR_SUCCESS);
    }
    struct Refused {
        std::string line;
        const char* reason;
    };
    // Each refused line is expected in the message as "line (reason)".
    const Refused refused[] = {
        {"delete_file|" + work_.File("sub") + "\\..\\victim.txt", "a \".\" or \"..\" path component"},
        {"delete_folder|" + std::string(windows), "a protected folder"},
        {"delete_registry_key|HKEY_CURRENT_USER|" + topKey, "a top-level key of a hive"},
        {"copy_file|" + first + "|" + victim, "an unknown operation"},
    };
    // Good lines before and after the refused ones show that refusing one line does not stop the
    // others.
    std::vector<std::string> todo = {"delete_file|" + first};
    for (const Refused& r : refused) todo.push_back(r.line);
    todo.push_back("delete_file|" + last);
    const std::string script = disc_.File("refused.ini");
    WriteScript(script, todo, work_.Str());

    Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
    HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Uninstall", kWait, true);
    ASSERT_NE(box, nullptr);
    // The message comes after the work: both surrounding files are already gone while it is still
    // shown, before the done page.
    const std::string told = automation::MessageBoxText(box);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.line);
        EXPECT_NE(told.find(r.line + " (" + r.reason + ")"), std::string::npos) << told;
    }
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(last));
    automation::PressButton(box, IDOK);
    ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
    EXPECT_EQ(uninstaller.WaitForExit(), 0u);
    // The ".." path would resolve to victim.txt; it stays, as do the Windows folder and the
    // top-level key with no values.
    EXPECT_TRUE(Exists(victim));
    EXPECT_TRUE(Exists(windows));
    std::set<std::string> keys;
    KeySnapshot(HKEY_CURRENT_USER, topKey, &keys);
    EXPECT_EQ(keys, std::set<std::string>{topKey + "\\"});
    ::RegDeleteKeyA(HKEY_CURRENT_USER, topKey.c_str());
}

// A file the user changed after the install (its size or its last write
// time differs from its stamp in the log) is kept and told, and so its
// folders stay; everything else goes, the log's digest and the key that
// held it last of all.
TEST_F(UninstallerTest, ChangedFilesAreKeptAndTold) {
    struct Case {
        const char* name;
        bool grow, backdate, kept;
    };
    const Case cases[] = {
        {"unchanged", false, false, false},
        {"grown", true, false, true},
        {"its time set back", false, true, true},
    };
    // The application's key, where StoreDigestOf keeps the digest.
    const std::string appKey = installer::ApplicationKeyPath(kAppId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = work_.File("Target App");
        const std::string game = target + "\\data\\Game.dat", setup = target + "\\Setup.exe";
        const std::string script = disc_.File("stamps.ini");
        std::vector<std::string> todo = {
            std::string("delete_registry_string|HKEY_CURRENT_USER|") + appKey + "|" + installer::kLogDigestValue,
            "delete_registry_key|HKEY_CURRENT_USER|" + appKey,
        };
        for (const std::string& line : Install(target)) todo.push_back(line);
        // Stamps for Game.dat and Setup.exe are taken right after the install, before either
        // change, so the grown or backdated Game.dat no longer matches its stamp.
        const std::string log = TreeBytes(installer::BuildUninstallLog(
            todo, false,
            {installer::StampEntry(game, installer::FileStamp(game)),
             installer::StampEntry(setup, installer::FileStamp(setup))}));
        testutil::WriteFile(target + "\\Setup.uni", log);
        StoreDigestOf(log);
        // Appending changes the size; the write time changes as well.
        if (c.grow) {
            std::ofstream(game, std::ios::app) << "the user's own";
        }
        if (c.backdate) {
            HANDLE file = ::CreateFileA(game.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            FILETIME written = {};
            ::GetFileTime(file, nullptr, nullptr, &written);
            ULARGE_INTEGER time = {{written.dwLowDateTime, written.dwHighDateTime}};
            // FILETIME counts 100-nanosecond steps: 86,400 seconds × 10,000,000 = 864,000,000,000,
            // a day.
            time.QuadPart -= 864000000000ull;  // a day
            written = {time.LowPart, time.HighPart};
            ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
            ::CloseHandle(file);
        }
        WriteScript(script, todo, target, false, &log);

        Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
        // A kept file is told in a box titled "Uninstall" before the done page; Setup.exe, still
        // matching its stamp, must not be named in it.
        if (c.kept) {
            HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Uninstall", kWait, true);
            ASSERT_NE(box, nullptr);
            const std::string told = automation::MessageBoxText(box);
            EXPECT_NE(told.find("changed since the installation and were kept:\n    " + game + "\n"),
                      std::string::npos)
                << told;
            EXPECT_EQ(told.find(setup), std::string::npos) << told;
            automation::PressButton(box, IDOK);
        }
        ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
        EXPECT_EQ(uninstaller.WaitForExit(), 0u);
        EXPECT_EQ(Exists(game), c.kept);
        // The target folder stays exactly when Game.dat is kept, since the folders holding it
        // cannot go.
        EXPECT_EQ(Exists(target), c.kept);
        // Setup.exe and Setup.uni are removed in every case.
        for (const std::string& file : {setup, target + "\\Setup.uni"}) EXPECT_FALSE(Exists(file)) << file;
        std::set<std::string> keys;
        KeySnapshot(HKEY_CURRENT_USER, appKey, &keys);
        KeySnapshot(HKEY_CURRENT_USER, key_ + "\\App", &keys);
        // Neither the application key nor the install's App key may remain, not even empty.
        EXPECT_EQ(keys, std::set<std::string>{});
        std::error_code ec;
        fs::remove_all(target, ec);
    }
}

// Takes a snapshot of all processes and reports whether any of them names parent as its parent
// process id.
bool HasChildProcess(DWORD parent) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    // Stops at the first match; a failed snapshot counts as no child.
    for (BOOL more = ::Process32First(snapshot, &entry); more && !found; more = ::Process32Next(snapshot, &entry))
        found = entry.th32ParentProcessID == parent;
    ::CloseHandle(snapshot);
    return found;
}

// The copy Setup.exe wrote to the temporary folder removes itself and its
// script after it has ended, and leaves no process behind. Its own path
// holds a space: quoted, as Setup.exe writes it, and unquoted.
TEST_F(UninstallerTest, TemporaryCopyRemovesItselfAndItsScript) {
    const fs::path temp = work_.Path() / "temp folder";
    // The temporary copy's base name with a folder that holds a space; ".exe" and ".ini" are added
    // to it, as in Setup.exe's layout.
    const std::string base = (temp / "{Trelvo_QmSetup}").string();
    // The first pass quotes the program path as Setup.exe does; the second leaves it unquoted with
    // the space in it.
    for (const std::string& program : {"\"" + base + ".exe\"", base + ".exe"}) {
        SCOPED_TRACE(program);
        fs::create_directories(temp);
        fs::copy_file(UninstallerProgram(), base + ".exe");
        const std::string file = work_.File("installed.txt");
        testutil::WriteFile(file, "x");
        WriteScript(base + ".ini", {"delete_file|" + file}, work_.Str());

        Program uninstaller(program + " \"" + base + ".ini\" -quiet");
        ASSERT_TRUE(uninstaller.Started());
        ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
        EXPECT_EQ(uninstaller.WaitForExit(), 0u);
        EXPECT_FALSE(Exists(file));

        // Removal of the copy may finish after the uninstaller's exit, so the loop polls every 50
        // ms until the exe is gone and no child of the uninstaller remains.
        for (DWORD waited = 0; waited < kWait && (Exists(base + ".exe") || HasChildProcess(uninstaller.Pid()));
             waited += 50)
            ::Sleep(50);
        EXPECT_FALSE(Exists(base + ".exe"));
        EXPECT_FALSE(Exists(base + ".ini"));
        EXPECT_FALSE(HasChildProcess(uninstaller.Pid()));
        // Nothing at all may be left in the temporary folder, not just the two named files.
        EXPECT_TRUE(fs::is_empty(temp));
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
}

// Cancelled while it waits for a file in use, the uninstall leaves what is
// left removable: the installed Setup.exe, the registry and Setup.uni stay,
// the log (in its own format) lists just what is still there, and a second
// run with it removes the rest.
TEST_F(UninstallerTest, CancelLeavesTheRestRemovable) {
    // The key above the install's App key gets a value the install does not record, so the final
    // snapshot can match before.
    const std::string target = work_.File("Target App");
    {
        // The key above the application's, which the install does not record.
        core::RegistryKey parent;
        ASSERT_EQ(parent.Create(HKEY_CURRENT_USER, key_.c_str()), ERROR_SUCCESS);
        ASSERT_TRUE(parent.SetString("Keep", "before"));
    }
    const std::set<std::string> before = Snapshot();
    const std::vector<std::string> todo = Install(target);
    ASSERT_GE(todo.size(), 8u);
    // The Start-menu lines are run before the wait on Game.dat, so they are the only lines missing
    // from the kept log.
    const std::string links = (fs::path(ProgramsFolder()) / startMenu_).string();
    std::vector<std::string> expected;
    for (const std::string& line : todo)
        if (line.find(links) == std::string::npos) expected.push_back(line);
    const std::string held = target + "\\data\\Game.dat";
    // Held with no sharing, so the work stops at Game.dat and Cancel arrives during the wait.
    HANDLE handle = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    // The log as an install with stamps and a digest leaves it.
    const std::vector<std::string> stamps = {
        installer::StampEntry(held, installer::FileStamp(held)),
        installer::StampEntry(target + "\\Setup.exe", installer::FileStamp(target + "\\Setup.exe"))};
    // The same bytes are written as Setup.uni, stored as the digest and carried as the script's
    // Log, so the run is accepted.
    const std::string installedLog = TreeBytes(installer::BuildUninstallLog(todo, false, stamps));
    testutil::WriteFile(target + "\\Setup.uni", installedLog);
    StoreDigestOf(installedLog);
    const std::string script = disc_.File("cancel.ini");
    WriteScript(script, todo, target, false, &installedLog);
    {
        Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
        HWND frame = automation::WaitForProcessDialog(uninstaller.Pid(), kAppName, kWait);
        ASSERT_NE(frame, nullptr);
        // The Start-menu lines come just before the file in use: once they
        // are done the work waits for it.
        for (DWORD waited = 0; waited < kWait && fs::exists(links); waited += 20) ::Sleep(20);
        ASSERT_FALSE(fs::exists(links));
        automation::PressButton(frame, IDC_WIZ_CANCEL);
        HWND box = automation::WaitForProcessDialog(uninstaller.Pid(), "Setup", kWait, true);
        ASSERT_NE(box, nullptr);
        automation::PressButton(box, IDYES);
        // Yes to the abort question ends the run with exit code 1; the handle is closed only after
        // that.
        EXPECT_EQ(uninstaller.WaitForExit(), 1u);
    }
    ::CloseHandle(handle);
    EXPECT_TRUE(Exists(target + "\\Setup.exe"));
    EXPECT_TRUE(Exists(held));
    std::set<std::string> keys;
    KeySnapshot(HKEY_CURRENT_USER, key_ + "\\App", &keys);
    // The App key keeps both of its values, because their lines come after the file in use.
    EXPECT_EQ(keys, (std::set<std::string>{key_ + "\\App\\", key_ + "\\App|Installed", key_ + "\\App|Path"}));
    core::DataGroup log;
    ASSERT_TRUE(log.Load((target + "\\Setup.uni").c_str()));
    std::vector<std::string> left;
    for (const core::DataValue& line : *log.FindValue("ToDo")->GetList()) left.push_back(line.Text());
    // Setup.uni is rewritten in its own format with just the lines that were not done, in their
    // original order, plus RightAligned.
    EXPECT_EQ(left, expected);
    ASSERT_NE(log.FindValue("RightAligned"), nullptr);
    // Both stamped files are still there, so both stamps stay; the digest
    // is the kept log's, so that the next run accepts it.
    std::vector<std::string> keptStamps;
    if (const core::DataValue* value = log.FindValue("Stamps"))
        for (const core::DataValue& entry : *value->GetList()) keptStamps.push_back(entry.Text());
    EXPECT_EQ(keptStamps, stamps);
    const std::string keptLog = testutil::ReadFile(target + "\\Setup.uni");
    // The stored digest must be the rewritten log's, or the second run would refuse it as changed.
    EXPECT_EQ(StoredDigest(), core::Sha256Hex(keptLog.data(), keptLog.size()));

    // A second run with the kept lines and the kept log must bring every place back to the
    // snapshot taken before the install.
    WriteScript(script, left, target, false, &keptLog);
    Program again = StartUninstaller(UninstallerProgram(), script, true);
    ASSERT_TRUE(CloseDonePage(again.Pid()));
    EXPECT_EQ(again.WaitForExit(), 0u);
    EXPECT_EQ(Snapshot(), before);
}

// A program being run cannot be deleted (access denied) but is in use: it is
// waited for until it ends. A read-only file, which no waiting frees, is
// passed at once and stays.
TEST_F(UninstallerTest, WaitsForARunningProgramNotForAReadOnlyFile) {
    const std::string readOnly = work_.File("readonly.txt"), game = work_.File("game.exe"),
                      later = work_.File("later.txt");
    testutil::WriteFile(readOnly, "x");
    testutil::WriteFile(later, "x");
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    fs::copy_file(HelperProgram(), game);
    // The copied helper runs from game.exe sleeping for 600,000 ms, so its image stays in use
    // until End.
    Program running("\"" + game + "\" sleep 600000");
    ASSERT_TRUE(running.Started());
    const std::string script = disc_.File("running.ini");
    WriteScript(script, {"delete_file|" + readOnly, "delete_file|" + game, "delete_file|" + later}, work_.Str());

    Program uninstaller = StartUninstaller(UninstallerProgram(), script, true);
    HWND frame = automation::WaitForProcessDialog(uninstaller.Pid(), kAppName, kWait);
    ASSERT_NE(frame, nullptr);
    HWND bar = nullptr;
    // The progress bar is a descendant of the frame and may appear after the frame, hence the
    // polling.
    for (DWORD waited = 0; waited < kWait && !bar; waited += 20, ::Sleep(20))
        bar = automation::Descendant(frame, IDC_PAGE_PROGRESS);
    ASSERT_NE(bar, nullptr);
    // Past the read-only file, the work is at the running program.
    for (DWORD waited = 0; waited < kWait && ::SendMessageA(bar, PBM_GETPOS, 0, 0) < 1; waited += 20) ::Sleep(20);
    EXPECT_GE(::SendMessageA(bar, PBM_GETPOS, 0, 0), 1);
    // Ending the helper frees game.exe, so the waiting work deletes it and then later.txt.
    running.End();
    ASSERT_TRUE(CloseDonePage(uninstaller.Pid()));
    EXPECT_EQ(uninstaller.WaitForExit(), 0u);
    EXPECT_FALSE(Exists(game));
    EXPECT_FALSE(Exists(later));
    EXPECT_TRUE(Exists(readOnly));
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Which failed deletions are worth waiting for. Windows answers
// ERROR_ACCESS_DENIED both for a program being run and for a file the user
// may not delete; only the first goes away by waiting.
TEST(UninstallerInUse, OnlyHeldFilesAndRunningProgramsAreWaitedFor) {
    testutil::TempFolder folder("in-use");
    const std::string plain = folder.File("plain.txt"), readOnly = folder.File("readonly.txt"),
                      held = folder.File("held.txt"), game = folder.File("game.exe"), sub = folder.File("sub");
    for (const std::string& file : {plain, readOnly, held}) testutil::WriteFile(file, "x");
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directories(sub);
    fs::copy_file(HelperProgram(), game);
    Program running("\"" + game + "\" sleep 600000");
    ASSERT_TRUE(running.Started());
    // Shared for reading only, without delete sharing, so deleting held.txt fails while the handle
    // is open.
    HANDLE handle = ::CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // Error 0 means the case deletes the real path and uses the error that DeleteFileA reports; a
    // nonzero error is given to IsInUse as it is.
    struct Case {
        const char* name;
        std::string path;
        DWORD error;  // 0: what deleting it reports here
        bool inUse;
    };
    // The deletable plain file is paired with a given ERROR_ACCESS_DENIED: access denied alone is
    // not in use, unless the path is a running program.
    const Case cases[] = {
        {"a file the user may not delete", plain, ERROR_ACCESS_DENIED, false},
        {"a read-only file", readOnly, 0, false},
        {"a folder", sub, 0, false},
        {"a missing file", folder.File("missing.txt"), 0, false},
        {"a file held without delete sharing", held, 0, true},
        {"a program being run", game, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD error = c.error;
        if (!error) {
            // Every case with error 0 must fail to delete; the missing file and the folder fail as
            // well, and none of them counts as in use.
            ASSERT_FALSE(::DeleteFileA(c.path.c_str()));
            error = ::GetLastError();
        }
        EXPECT_EQ(uninstaller::IsInUse(c.path, error), c.inUse) << "error " << error;
    }
    ::CloseHandle(handle);
    running.End();
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Setup.exe carries the built uninstaller, byte for byte, as EXE 153.
TEST(UninstallerEmbedding, SetupCarriesTheUninstaller) {
    const fs::path setup = BinFolder() / "Setup.exe";
    // LOAD_LIBRARY_AS_DATAFILE maps Setup.exe for its resources without running any of its code.
    HMODULE module = ::LoadLibraryExA(setup.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(153), "EXE");
    ASSERT_NE(found, nullptr);
    // The resource's memory belongs to the loaded module, so its bytes are copied into the string
    // before FreeLibrary.
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    std::string carried(data, ::SizeofResource(module, found));
    ::FreeLibrary(module);
    // The carried bytes must equal the built Uninstall.exe beside the tests exactly.
    EXPECT_EQ(carried, testutil::ReadFile(UninstallerProgram().string()));
}

}  // namespace
