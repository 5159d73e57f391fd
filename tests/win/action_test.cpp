// The action engine on a real menu window: action lists, launching real
// programs (tests/win/stubs/action_helper), the other action types against
// the real registry and files, the information box, and the dependencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>
#include <richedit.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "actions/action_keys.h"
#include "actions/actions.h"
#include "automation.h"
#include "win_test_util.h"
#include "core/mount_table.h"
#include "core/package_writer.h"
#include "menu_test_util.h"
#include "shell/startup.h"
#include "resources/resource_ids.h"
#include "wizard/info_box.h"

namespace {

namespace fs = std::filesystem;
using core::DataGroup;
using core::DataValue;
using testutil::ControllerId;
using testutil::DeleteKeyTree;

// Wraps a 32-bit number as a DataValue, for Type, Root, RegType, ReturnCode and the colours.
DataValue Int(int32_t v) {
    DataValue value;
    value.SetInt32(v);
    return value;
}

// Builds an action or dependency record: Type first, then each given key in order.
DataGroup Record(int32_t type, std::initializer_list<std::pair<const char*, DataValue>> keys = {}) {
    DataGroup group;
    group.SetValue("Type", Int(type));
    for (const auto& [key, value] : keys) group.SetValue(key, value);
    return group;
}

using testutil::TestsFolder;

// Returns the helper's full path in quotes, so a tests folder with spaces stays one argument. The
// quotes are part of Filename, and the launch test finds the closing quote followed by the
// arguments in the command line the helper saw.
std::string Helper() { return "\"" + TestsFolder() + "\\action_helper.exe\""; }

// A launch of the helper with the given arguments.
DataGroup Launch(const std::string& arguments, std::initializer_list<std::pair<const char*, DataValue>> more = {}) {
    // The helper takes its command from the first argument; this file uses record, exit, visible
    // and atom.
    DataGroup group = Record(actions::kActionLaunch, more);
    group.SetValue("Filename", DataValue(Helper()));
    group.SetValue("Parameters", DataValue(arguments));
    return group;
}

std::string ReadText(const std::string& path) { return testutil::ReadFile(path); }

// Each test gets a menu project whose English texts give every message box a known caption
// ("Trouble") and known wording, plus a registry key of its own. TearDown undoes what the tests
// change in the process: environment, current folder, restart hook, the loaded DirectX and the
// registry.
class ActionTest : public testutil::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // A failed load stops the test here; TearDown unloads it again.
        ASSERT_TRUE(shell::LoadDirectX(TestsFolder()));
        // Saved before any test changes the current folder, so TearDown can go back to it.
        startDirectory_ = actions_cwd();
        root_ = Project();
        DataGroup* english = root_.FindGroup("Languages/English");
        ASSERT_NE(english, nullptr);
        english->SetValue("AUTORUN_ERROR", DataValue("Trouble"));
        english->SetValue("AUTORUN_ERROR_ADMINRIGHTS", DataValue("Administrators only"));
        // The %s receives the command line of the program that could not start, as
        // MissingProgramShowsTheStartErrorAndStopsTheList checks.
        english->SetValue("AUTORUN_ERROR_STARTING_FILE", DataValue("Cannot start %s here."));
        english->SetValue("INSTALL_GENERAL_ERROROPENFILE", DataValue("Cannot read %s."));
        english->SetValue("INSTALL_GENERAL_ERRORCREATEFILE", DataValue("Cannot write %s."));
        english->SetValue("INSTALL_GENERAL_UNINSTALL_WARNING", DataValue("Really remove?"));
        // The process ID keeps runs in parallel processes apart. Deleting first clears whatever an
        // aborted earlier run left behind.
        registryKey_ = "Software\\DiscActionTest" + std::to_string(::GetCurrentProcessId());
        DeleteKeyTree(HKEY_CURRENT_USER, registryKey_.c_str());
    }
    void TearDown() override {
        ::SetEnvironmentVariableA("DISC_DSETUP_VERSION", nullptr);
        ::SetEnvironmentVariableA("DISC_DSETUP_RESULT", nullptr);
        // Both trees are removed whether or not the test wrote them. registryPath_ is the key
        // whose AppInstalled value EveryDependencyType sets under HKEY_LOCAL_MACHINE.
        DeleteKeyTree(HKEY_CURRENT_USER, registryKey_.c_str());
        DeleteKeyTree(HKEY_LOCAL_MACHINE, registryPath_.c_str());
        // Clears the hook that DirectXSetupAndItsRestart installs, so its counter is not called
        // after that test.
        actions::SetRestartFunction(nullptr);
        shell::UnloadDirectX();
        ::SetCurrentDirectoryA(startDirectory_.c_str());
        MenuTest::TearDown();
    }
    static std::string actions_cwd() {
        // Zeroed so that a failed call yields an empty string.
        char folder[MAX_PATH * 2] = {};
        ::GetCurrentDirectoryA(sizeof folder, folder);
        return folder;
    }

    // Precondition: the project has a controller numbered n, because the found value is
    // dereferenced without a check.
    DataGroup& Controller(int n) { return *root_.FindValue("Controllers/" + std::to_string(n))->Group(); }
    void SetList(int controller, const char* key, const std::vector<DataGroup>& records) {
        DataValue::List list;
        for (const DataGroup& r : records) list.emplace_back(r);
        // Replaces the whole list under key, so a later SetList for the same key discards the
        // earlier one.
        Controller(controller).SetValue(key, DataValue(list));
    }
    // Puts the list on controller 1 and loads the menu. Lists set on other controllers before this
    // call are part of what gets loaded.
    shell::MenuWindow* LoadWith(const std::vector<DataGroup>& actionList) {
        SetList(1, "Actions", actionList);
        return Load(root_);
    }
    // Runs one record on its own through the first controller; after_
    // tells what the menu would do once the click is over.
    bool RunOne(const DataGroup& record) {
        // Reuses the menu the test already loaded, or loads one from root_ when there is none.
        shell::MenuWindow* menu = menu_ ? menu_.get() : Load(root_);
        // Reset so the value read afterwards comes from this record alone.
        after_ = shell::AfterClick::kStay;
        // Returns whether a list would go on after this record. It is false for a failed exit-code
        // comparison, a refused uninstall or an unknown language.
        return actions::RunAction(*menu, actions::RecordType(record), record, after_);
    }
    std::string Marker(const char* name) { return folder_.File(name); }

    DataGroup root_;
    shell::AfterClick after_ = shell::AfterClick::kStay;
    std::string registryKey_;
    std::string startDirectory_;
};

}  // namespace

// --- action lists ----------------------------------------------------------

TEST_F(ActionTest, ListsStopAtTheFirstFailureAndAtTheExitAction) {
    struct Case {
        const char* name;
        std::vector<int> steps;  // 0: record marker, 1: exit action, 2: failing launch, 3: type 13, 4: exit 1 waited with return code
        shell::AfterClick after;
        std::vector<bool> markers;  // which record markers exist afterwards
    };
    using shell::AfterClick;
    // Each step list becomes controller 1's action list. after is what RunActions reports, and
    // markers says which of the recording launches ran.
    const Case cases[] = {
        {"empty", {}, AfterClick::kStay, {}},
        {"exit alone", {1}, AfterClick::kClose, {}},
        {"record then exit", {0, 1}, AfterClick::kClose, {true}},
        {"exit then record", {1, 0}, AfterClick::kClose, {false}},
        {"unknown type between launches", {0, 3, 0}, AfterClick::kStay, {true, true}},
        {"mismatching exit code stops", {4, 0}, AfterClick::kStay, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DataGroup> list;
        std::vector<std::string> markers;
        for (int step : c.steps) {
            switch (step) {
            case 0:
                // Markers are named m0, m1 and so on by their order in the list. Each is removed
                // first so only this run can create it.
                markers.push_back(Marker(("m" + std::to_string(markers.size())).c_str()));
                fs::remove(markers.back());
                // Waited, so the marker is on disk by the time RunActions returns.
                list.push_back(Launch("record " + markers.back(), {{"Wait", DataValue(true)}}));
                break;
            case 1: list.push_back(Record(actions::kActionExit)); break;
            // Type 13 is no action type. The list passes over it, as the case with a launch on
            // each side shows.
            case 3: list.push_back(Record(13)); break;
            case 4:
                // No ReturnCode is set, and the case expects exit code 1 not to match, so the list
                // stops before the next launch.
                list.push_back(Launch("exit 1", {{"Wait", DataValue(true)}, {"UseReturncode", DataValue(true)}}));
                break;
            }
        }
        shell::MenuWindow* menu = LoadWith(list);
        ASSERT_NE(menu, nullptr);
        // An exit action ends the list at once with kClose, so a marker after it is never written.
        EXPECT_EQ(actions::RunActions(*menu, ControllerId(1)), c.after);
        for (size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(fs::exists(markers[i]), bool(c.markers[i])) << i;
    }
}

TEST_F(ActionTest, AnEmptyListStillEvaluatesTheDependencies) {
    // Controller 2 depends on a file that does not exist; its menu object, kFirstObjectId + 1,
    // starts enabled.
    SetList(2, "Dependencies", {Record(actions::kDependFile, {{"Filename", DataValue(Marker("absent").c_str())}})});
    shell::MenuWindow* menu = LoadWith({});
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->FindObject(shell::kFirstObjectId + 1)->IsEnabled());
    // Running controller 1's empty list still evaluates every dependency, which disables
    // controller 2's object.
    EXPECT_EQ(actions::RunActions(*menu, ControllerId(1)), shell::AfterClick::kStay);
    EXPECT_FALSE(menu->FindObject(shell::kFirstObjectId + 1)->IsEnabled());
    EXPECT_FALSE(menu->FindController(ControllerId(2))->Available);
    // An unknown controller runs nothing and evaluates nothing.
    ::CreateDirectoryA(Marker("absent").c_str(), nullptr);
    EXPECT_EQ(actions::RunActions(*menu, "{no such controller}"), shell::AfterClick::kStay);
    EXPECT_FALSE(menu->FindObject(shell::kFirstObjectId + 1)->IsEnabled());
}

TEST_F(ActionTest, RightsActionWithoutRightsShowsTheMessageAndLaunchesNothing) {
    std::string marker = Marker("ran");
    shell::MenuWindow* menu = LoadWith({Record(actions::kActionAdminRights), Launch("record " + marker, {{"Wait", DataValue(true)}})});
    ASSERT_NE(menu, nullptr);
    // Without rights, the rights action shows AUTORUN_ERROR_ADMINRIGHTS under the AUTORUN_ERROR
    // caption and ends the list.
    menu->SetAdminRights(false);
    std::string text;
    {
        // The answerer closes the box the action opens with OK and keeps its text. The block ends
        // it before the next run.
        automation::DialogAnswerer answer("Trouble", IDOK, [&](HWND box) { text = automation::MessageBoxText(box); });
        EXPECT_EQ(actions::RunActions(*menu, ControllerId(1)), shell::AfterClick::kStay);
    }
    EXPECT_EQ(text, "Administrators only");
    EXPECT_FALSE(fs::exists(marker));
    // With rights the list goes on.
    menu->SetAdminRights(true);
    EXPECT_EQ(actions::RunActions(*menu, ControllerId(1)), shell::AfterClick::kStay);
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(ActionTest, MissingProgramShowsTheStartErrorAndStopsTheList) {
    fs::create_directories(Marker("Tools"));
    ::SetCurrentDirectoryA(folder_.Str().c_str());
    DataGroup missing = Record(actions::kActionLaunch, {{"Directory", DataValue("Tools")},
                                                        {"Filename", DataValue("Missing.exe")},
                                                        {"Parameters", DataValue("-set")}});
    SetList(2, "Dependencies", {Record(actions::kDependFile, {{"Filename", DataValue(Marker("absent").c_str())}})});
    // The info action after the failed launch must not run; no answerer waits for its box.
    shell::MenuWindow* menu = LoadWith({missing, Record(actions::kActionInfo, {{"Title", DataValue("Never")}})});
    ASSERT_NE(menu, nullptr);
    std::string text;
    {
        automation::DialogAnswerer answer("Trouble", IDOK, [&](HWND box) { text = automation::MessageBoxText(box); });
        EXPECT_EQ(actions::RunActions(*menu, ControllerId(1)), shell::AfterClick::kStay);
        EXPECT_TRUE(answer.Answered());
    }
    // The message holds the full program path built from current folder, Directory and Filename,
    // followed by the parameters.
    EXPECT_EQ(text, "Cannot start " + folder_.Str() + "\\Tools\\Missing.exe -set here.");
    // The current folder is the same after the failed launch as before it.
    EXPECT_EQ(actions_cwd(), folder_.Str());
    EXPECT_FALSE(menu->FindObject(shell::kFirstObjectId + 1)->IsEnabled());  // evaluated all the same
}

// A start error text without "%s", or with other conversions, is shown as it stands.
TEST_F(ActionTest, StartErrorTextIsNeverAFormat) {
    // Conversions other than %s must reach the box unchanged rather than be filled from anything.
    root_.FindGroup("Languages/English")->SetValue("AUTORUN_ERROR_STARTING_FILE", DataValue("Bad %d %n %x"));
    shell::MenuWindow* menu = LoadWith({Record(actions::kActionLaunch, {{"Filename", DataValue("Missing.exe")}})});
    ASSERT_NE(menu, nullptr);
    std::string text;
    {
        automation::DialogAnswerer answer("Trouble", IDOK, [&](HWND box) { text = automation::MessageBoxText(box); });
        actions::RunActions(*menu, ControllerId(1));
    }
    EXPECT_EQ(text, "Bad %d %n %x");
}

// --- launching -------------------------------------------------------------

TEST(ProcessCommandTest, WorkingFolderAndCommandLine) {
    struct Case {
        const char *current, *directory, *filename, *parameters, *folder, *line;
    };
    const Case cases[] = {
        {"D:\\", "Tools", "Config.exe", "-set", "D:\\Tools", "Config.exe -set"},
        {"D:\\Disc", "Tools", "Config.exe", "", "D:\\Disc\\Tools", "Config.exe"},
        {"D:\\Disc", "", "\"My Game.exe\"", "-x -y", "D:\\Disc", "\"My Game.exe\" -x -y"},
    };
    for (const Case& c : cases) {
        actions::ProcessCommand command = actions::BuildProcessCommand(c.current, c.directory, c.filename, c.parameters);
        EXPECT_EQ(command.workingFolder, c.folder);
        EXPECT_EQ(command.commandLine, c.line);
    }
}

TEST_F(ActionTest, LaunchRunsInTheWorkingFolderAndRestoresTheCurrentOne) {
    fs::create_directories(Marker("Sub"));
    ::SetCurrentDirectoryA(folder_.Str().c_str());
    std::string record = Marker("record.txt");
    // Waited, so the record file is complete when RunOne returns. The helper writes its working
    // folder on the first line and its command line after it.
    ASSERT_TRUE(RunOne(Launch("record " + record, {{"Directory", DataValue("Sub")}, {"Wait", DataValue(true)}})));
    // The folder the test set is current again after the launch in Sub.
    EXPECT_EQ(actions_cwd(), folder_.Str());
    std::string text = ReadText(record);
    EXPECT_EQ(text.substr(0, text.find('\n')), folder_.Str() + "\\Sub");
    EXPECT_NE(text.find("action_helper.exe\" record " + record), std::string::npos) << text;
}

TEST_F(ActionTest, WaitingAndExitCodes) {
    struct Case {
        const char* name;
        bool wait, useReturnCode;
        int32_t returnCode, exitCode;
        bool result;
    };
    // Only a waited launch with UseReturncode can fail, because its exit code must equal
    // ReturnCode. Not waited, the exit code is never seen; waited without comparing, any code
    // passes.
    const Case cases[] = {
        {"not waited: true whatever the program returns", false, true, 0, 1, true},
        {"waited, mismatch", true, true, 0, 1, false},
        {"waited, match", true, true, 7, 7, true},
        {"waited without comparing", true, false, 0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunOne(Launch("exit " + std::to_string(c.exitCode), {{"Wait", DataValue(c.wait)},
                                                                     {"UseReturncode", DataValue(c.useReturnCode)},
                                                                     {"ReturnCode", Int(c.returnCode)}})),
                  c.result);
    }
}

TEST_F(ActionTest, MinimizedMenuComesBackAfterTheWait) {
    shell::MenuWindow* menu = Load(root_);
    ASSERT_NE(menu, nullptr);
    // The program itself tells whether the menu was out of sight while it ran.
    const std::string seen = Marker("visible.txt");
    // The helper gets a file to write and the menu's window handle as a decimal number. It writes
    // 0 when the window is hidden while it runs, and 1 when it is shown.
    const std::string visible =
        "visible " + seen + " " + std::to_string(reinterpret_cast<uintptr_t>(menu->Handle()));
    // With Wait, Minimize hides the menu during the run and shows it again afterwards.
    EXPECT_TRUE(RunOne(Launch(visible, {{"Wait", DataValue(true)}, {"Minimize", DataValue(true)}})));
    EXPECT_EQ(testutil::ReadFile(seen), "0");
    EXPECT_TRUE(menu->IsVisible());
    // Without waiting the menu is never hidden.
    fs::remove(seen);
    EXPECT_TRUE(RunOne(Launch(visible, {{"Minimize", DataValue(true)}})));
    // Without Wait, RunOne returns at once, so the test polls up to 200 times 20 ms, four seconds,
    // for the helper to write.
    for (int i = 0; i < 200 && testutil::ReadFile(seen).empty(); ++i) ::Sleep(20);
    EXPECT_EQ(testutil::ReadFile(seen), "1");
    EXPECT_TRUE(menu->IsVisible());
}

TEST_F(ActionTest, AtomWaitHoldsUntilTheAtomIsGone) {
    // The atom name belongs to this process only, so parallel runs do not hold each other.
    std::string atom = "DiscActionAtom" + std::to_string(::GetCurrentProcessId());
    // The helper adds the atom and leaves a copy that deletes it 2.5 s later.
    EXPECT_TRUE(RunOne(Launch("atom " + atom + " 2500", {{"Wait", DataValue(true)},
                                                       {"WaitForAtom", DataValue(true)},
                                                       {"AtomName", DataValue(atom)}})));
    // RunOne returned only once the helper's copy had deleted the atom.
    EXPECT_EQ(::GlobalFindAtomA(atom.c_str()), 0);

    // A stale atom from before the start does not hold the menu: it is removed.
    ::GlobalAddAtomA(atom.c_str());
    // The stale atom is deleted before the launch, so the wait ends as soon as the program exits.
    EXPECT_TRUE(RunOne(Launch("exit 0", {{"Wait", DataValue(true)},
                                      {"WaitForAtom", DataValue(true)},
                                      {"AtomName", DataValue(atom)}})));
    EXPECT_EQ(::GlobalFindAtomA(atom.c_str()), 0);

    // Without Wait no atom is touched.
    ATOM added = ::GlobalAddAtomA(atom.c_str());
    EXPECT_TRUE(RunOne(Launch("exit 0", {{"WaitForAtom", DataValue(true)}, {"AtomName", DataValue(atom)}})));
    // The atom is still present after the launch.
    EXPECT_EQ(::GlobalFindAtomA(atom.c_str()), added);
    ::GlobalDeleteAtom(added);
}

// --- the other actions -----------------------------------------------------

TEST_F(ActionTest, DeleteRemovesFilesAndEmptyFoldersOnly) {
    fs::create_directories(Marker("full"));
    fs::create_directories(Marker("empty"));
    testutil::WriteFile(Marker("full") + "\\keep.txt", "x");
    testutil::WriteFile(Marker("file.txt"), "x");
    // Every call reports success, including the folder that is not empty and the path that does
    // not exist. The checks below show which were removed.
    for (const char* name : {"full", "empty", "file.txt", "absent"})
        EXPECT_TRUE(RunOne(Record(actions::kActionDelete, {{"Filename", DataValue(Marker(name).c_str())}}))) << name;
    // The folder with a file in it stays, and so does its file.
    EXPECT_TRUE(fs::exists(Marker("full") + "\\keep.txt"));
    EXPECT_FALSE(fs::exists(Marker("empty")));
    EXPECT_FALSE(fs::exists(Marker("file.txt")));
}

TEST_F(ActionTest, RegistryWriteAndDelete) {
    std::string key = registryKey_ + "\\Deep\\Er";
    auto write = [&](const char* name, int32_t regType, const char* value) {
        // Root 1 is HKEY_CURRENT_USER, where the values are read back below. RegType 0 writes a
        // DWORD and 1 a string. The key two levels below the test's key did not exist and is
        // created.
        return RunOne(Record(actions::kActionRegistryWrite, {{"Root", Int(1)},
                                                             {"Key", DataValue(key)},
                                                             {"Name", DataValue(name)},
                                                             {"RegType", Int(regType)},
                                                             {"Value", DataValue(value)}}));
    };
    EXPECT_TRUE(write("Number", 0, "12abc"));
    EXPECT_TRUE(write("Negative", 0, "  -3"));
    EXPECT_TRUE(write("Text", 1, "12abc"));
    core::RegistryKey reg;
    ASSERT_EQ(reg.Open(HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);
    // As a DWORD only the leading number of "12abc" counts. "  -3" keeps its sign after the spaces
    // and is stored as its 32-bit two's complement.
    EXPECT_EQ(reg.QueryDword("Number").value_or(0), 12u);
    EXPECT_EQ(reg.QueryDword("Negative").value_or(0), uint32_t(-3));
    EXPECT_EQ(reg.QueryString("Text").value_or(""), "12abc");

    HKEY raw = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &raw), ERROR_SUCCESS);
    const BYTE bytes[] = {1, 2, 3};
    ::RegSetValueExA(raw, "Binary", 0, REG_BINARY, bytes, sizeof bytes);
    auto remove = [&](const char* name) {
        return RunOne(Record(actions::kActionRegistryDelete,
                             {{"Root", Int(1)}, {"Key", DataValue(key)}, {"Name", DataValue(name)}}));
    };
    // Every delete reports success, even for the absent name and for the binary value, which stays
    // in place.
    for (const char* name : {"Number", "Text", "Binary", "Absent"}) EXPECT_TRUE(remove(name)) << name;
    DWORD type = 0;
    EXPECT_NE(::RegQueryValueExA(raw, "Number", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_NE(::RegQueryValueExA(raw, "Text", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(::RegQueryValueExA(raw, "Binary", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    ::RegCloseKey(raw);
}

namespace {
int g_restarts = 0;
bool g_restartWorks = true;
// Counts restart requests and returns the configured answer, so each case decides whether a
// restart can be started.
bool RecordRestart() {
    ++g_restarts;
    return g_restartWorks;
}
}  // namespace

TEST_F(ActionTest, DirectXSetupAndItsRestart) {
    actions::SetRestartFunction(RecordRestart);
    struct Case {
        const char* result;
        bool restartWorks;
        bool prompt;
        int restarts;
        bool goesOn;
    };
    const Case cases[] = {
        {"0", true, false, 0, true},   // already current
        {"1", true, true, 1, true},    // restart needed and started
        {"1", false, true, 1, false},  // restart needed, cannot be started
        {"-9", true, false, 0, false}, // setup failed
    };
    Load(root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ::SetEnvironmentVariableA("DISC_DSETUP_RESULT", c.result);
        g_restarts = 0;
        g_restartWorks = c.restartWorks;
        std::string text;
        bool result;
        {
            std::optional<automation::DialogAnswerer> answer;
            // Only the restart cases show the reboot prompt. Elsewhere no answerer waits and the
            // text stays empty.
            if (c.prompt)
                answer.emplace("English title", IDOK, [&](HWND box) { text = automation::MessageBoxText(box); }, true);
            result = RunOne(Record(actions::kActionDirectX, {{"Folder", DataValue("DirectX")}}));
        }
        // The action goes on when setup reports nothing to do, or a restart that could be started.
        // A failed setup, or a restart that could not start, stops it.
        EXPECT_EQ(result, c.goesOn);
        EXPECT_EQ(g_restarts, c.restarts);
        EXPECT_EQ(text, c.prompt ? "Press OK to reboot machine." : "");
    }
}

TEST_F(ActionTest, LanguageSwitch) {
    testutil::AddLanguage(root_, "Danish", "Dansk", {1, 2}, 0x60);
    shell::MenuWindow* menu = Load(root_);
    ASSERT_NE(menu, nullptr);
    // Switching to a language of the project succeeds. An unknown name fails and leaves the
    // current language as it was.
    EXPECT_TRUE(RunOne(Record(actions::kActionLanguage, {{"Language", DataValue("Danish")}})));
    EXPECT_EQ(menu->CurrentLanguage(), "Danish");
    EXPECT_FALSE(RunOne(Record(actions::kActionLanguage, {{"Language", DataValue("Klingon")}})));
    EXPECT_EQ(menu->CurrentLanguage(), "Danish");
}

TEST_F(ActionTest, CopyThroughTheFileSystems) {
    auto copy = [&](const std::string& source, const std::string& target) {
        return RunOne(Record(actions::kActionCopy, {{"Source", DataValue(source)}, {"Target", DataValue(target)}}));
    };
    // 3 MiB and 17 bytes, so the data does not end on a multiple of 1024.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // Each byte depends on its position, and i >> 11 changes every 2048 bytes, so a lost, repeated
    // or shifted block shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + (i >> 11));
    testutil::WriteFile(Marker("source.bin"), big);
    EXPECT_TRUE(copy(Marker("source.bin"), Marker("copy.bin")));
    EXPECT_EQ(ReadText(Marker("copy.bin")), big);

    // A read-only target is replaced.
    testutil::WriteFile(Marker("readonly.bin"), "old");
    ::SetFileAttributesA(Marker("readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    // A read-only target is overwritten and the action still reports success.
    EXPECT_TRUE(copy(Marker("source.bin"), Marker("readonly.bin")));
    EXPECT_EQ(ReadText(Marker("readonly.bin")), big);

    // A folder as target, or a missing source (as in a menu that mounted no
    // package), fail with a message that names the file.
    fs::create_directories(Marker("folder"));
    const struct {
        std::string source, target, message;
    } failures[] = {
        {Marker("source.bin"), Marker("folder"), "Cannot write " + Marker("folder") + "."},
        {Marker("absent.bin"), Marker("other.bin"), "Cannot read " + Marker("absent.bin") + "."},
        {"Data\\inner.dat", Marker("other.bin"), "Cannot read Data\\inner.dat."},
    };
    // Each failure shows a Trouble box with the INSTALL_GENERAL text set in SetUp naming the file,
    // and makes the copy action return false.
    for (size_t i = 0; i < std::size(failures); ++i) {
        std::string shown;
        {
            automation::DialogAnswerer answer("Trouble", IDOK,
                                              [&](HWND box) { shown = automation::MessageBoxText(box); }, true);
            EXPECT_FALSE(copy(failures[i].source, failures[i].target)) << "case " << i;
        }
        EXPECT_EQ(shown, failures[i].message) << "case " << i;
    }
    // None of the failures left a target behind.
    EXPECT_FALSE(fs::exists(Marker("other.bin")));

    // A source inside a mounted package.
    std::vector<uint8_t> data(big.begin(), big.begin() + 100000);
    std::string error;
    core::PackOptions options;
    options.method = core::PackMethod::Bzip2;
    // A one-file package, packed with bzip2, holding the first 100000 bytes under the relative
    // name Data\inner.dat.
    ASSERT_TRUE(core::WritePackage(Marker("Setup.pac"), {core::PackInput::FromBytes("Data\\inner.dat", data)}, options,
                                   &error))
        << error;
    // Once mounted, the same relative name that failed above is found inside the package.
    core::FileSystem* mounted = core::Mount(Marker("Setup.pac").c_str(), "Virtual", false);
    ASSERT_NE(mounted, nullptr);
    EXPECT_TRUE(copy("Data\\inner.dat", Marker("inner.dat")));
    // Unmounted before reading, so the comparison reads the copy on disk.
    core::Unmount(mounted);
    EXPECT_EQ(ReadText(Marker("inner.dat")), std::string(data.begin(), data.end()));
}

TEST_F(ActionTest, OpenIsRefusedInTestMode) {
    // TestMode is set before Load. The open action then shows a fixed notice and still reports
    // success.
    root_.SetValue("TestMode", DataValue(true));
    Load(root_);
    std::string text;
    {
        automation::DialogAnswerer answer("Information", IDOK, [&](HWND box) { text = automation::MessageBoxText(box); });
        EXPECT_TRUE(RunOne(Record(actions::kActionOpen, {{"URL", DataValue("http://example.invalid/")}})));
    }
    EXPECT_EQ(text, "Due to unknown behaviors in the Win32 API, this function does not work in test mode - sorry :(");
}

TEST_F(ActionTest, UninstallAnsweredNoStopsTheListAndKeepsTheMenu) {
    shell::MenuWindow* menu = Load(root_);
    ASSERT_NE(menu, nullptr);
    std::string text;
    {
        automation::DialogAnswerer answer(
            "English title", IDNO, [&](HWND box) { text = automation::MessageBoxText(box); }, true);
        // Answering No to the uninstall warning makes the action fail, which would end a list, and
        // leaves after_ at kStay.
        EXPECT_FALSE(RunOne(Record(actions::kActionUninstall)));
    }
    EXPECT_EQ(text, "Really remove?");
    EXPECT_EQ(after_, shell::AfterClick::kStay);
}

// --- the information box ---------------------------------------------------

namespace {

// One character of the info box's text view, with the effects and colour the control reports for
// it.
struct CharFormat {
    char c;
    bool bold, italic, underline;
    COLORREF color;
};

// Every character of the box's text view with its format, read back from the control.
std::vector<CharFormat> ReadFormats(HWND box) {
    HWND view = ::GetDlgItem(box, wizard::InfoBox::kTextViewId);
    std::string text = automation::WindowText(view);
    std::vector<CharFormat> formats;
    for (size_t i = 0; i < text.size(); ++i) {
        ::SendMessageA(view, EM_SETSEL, WPARAM(i), LPARAM(i + 1));
        CHARFORMATA format = {};
        format.cbSize = sizeof format;
        ::SendMessageA(view, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
        formats.push_back({text[i], (format.dwEffects & CFE_BOLD) != 0, (format.dwEffects & CFE_ITALIC) != 0,
                           (format.dwEffects & CFE_UNDERLINE) != 0, format.crTextColor});
    }
    return formats;
}

std::string Describe(const std::vector<CharFormat>& formats) {
    std::string out;
    for (const CharFormat& f : formats) {
        out += f.c;
        if (f.bold) out += 'B';
        if (f.italic) out += 'I';
        if (f.underline) out += 'U';
        out += ' ';
    }
    return out;
}

}  // namespace

TEST(InfoMarkupTest, TagsAreSwitchesAndOtherTextStays) {
    struct Case {
        const char* text;
        const char* expected;  // each shown character followed by its formats
    };
    // Tags switch a format on or off. The letter case does not matter, a second <b> changes
    // nothing and one </b> ends it, and closing order need not mirror opening. Tab and \x07 are
    // dropped, while \x01/\x02 and \x05/\x06 switch bold and underline. Malformed or unknown tags
    // stay as text, and an empty text gives no run. "\x07" "c" is split so the hex escape cannot
    // take the c.
    const Case cases[] = {
        {"a<B>b</b>c", "a bB c "},
        {"<b><i>x</b>y</i>z", "xBI yI z "},
        {"<b><b>x</b>y", "xB y "},
        {"a\tb\x07" "c", "a b c "},
        {"\x01x\x02\x05y\x06", "xB yU "},
        {"<b >x<q>y</u", "< b   > x < q > y < / u "},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string described;
        // Builds the same notation as Describe, from the markup runs instead of the control.
        for (const wizard::FormattedRun& run : wizard::FormatMarkup(c.text))
            for (char ch : run.text) {
                described += ch;
                if (run.bold) described += 'B';
                if (run.italic) described += 'I';
                if (run.underline) described += 'U';
                described += ' ';
            }
        EXPECT_EQ(described, c.expected) << c.text;
    }
}

TEST_F(ActionTest, InfoBoxShowsTheFormatsAndColours) {
    Load(root_);
    const COLORREF text = RGB(200, 10, 20), back = RGB(10, 120, 30);
    std::string formats;
    COLORREF textColor = 0, backPixel = 0, clientPixel = 0;
    std::string caption;
    {
        automation::DialogAnswerer answer("Notice", IDCANCEL, [&](HWND box) {
            caption = automation::WindowText(box);
            std::vector<CharFormat> read = ReadFormats(box);
            formats = Describe(read);
            // The first character's colour stands for the text colour.
            if (!read.empty()) textColor = read[0].color;
            HWND view = ::GetDlgItem(box, wizard::InfoBox::kTextViewId);
            RECT r;
            ::GetClientRect(view, &r);
            // Painting may lag behind the box appearing, so the two pixels are read up to 50
            // times, 40 ms apart, until both show the back colour. One is in the box's client
            // area, the other four pixels inside the view's lower right corner.
            for (int tries = 0; tries < 50; ++tries) {
                HDC dc = ::GetDC(box);
                clientPixel = ::GetPixel(dc, 1, 1);
                ::ReleaseDC(box, dc);
                dc = ::GetDC(view);
                backPixel = ::GetPixel(dc, r.right - 4, r.bottom - 4);
                ::ReleaseDC(view, dc);
                if (clientPixel == back && backPixel == back) break;
                ::Sleep(40);
            }
        });
        // The box is closed with Cancel, and the info action still reports success.
        EXPECT_TRUE(RunOne(Record(actions::kActionInfo, {{"Title", DataValue("Notice")},
                                                        {"Text", DataValue("a<B>b</b>c<u>d")},
                                                        {"TextColor", Int(int32_t(text))},
                                                        {"BackColor", Int(int32_t(back))}})));
    }
    EXPECT_EQ(caption, "Notice");
    EXPECT_EQ(formats, "a bB c dU ");
    EXPECT_EQ(textColor, text);
    EXPECT_EQ(clientPixel, back);
    EXPECT_EQ(backPixel, back);
}

// With RightAligned on, a text in several formats keeps its words in reading
// order, and a bar that comes with a text key breaks the line as a typed one
// does: every glyph pixel of the plain text stands at the same place when a
// word of it is underlined, which only adds pixels.
TEST_F(ActionTest, InfoBoxRightAlignedKeepsTheReadingOrder) {
    root_.SetValue("RightAligned", DataValue(true));
    // A text key whose value holds a bar and an underlined word; the box text "[INFO_LINES]" is
    // replaced by it.
    root_.FindGroup("Languages/English")->SetValue("INFO_LINES", DataValue("Line one|Line <u>two</u>"));
    Load(root_);
    // Shows one info box and keeps its view text and a capture of its view. The capture is retaken
    // until more than 20 black pixels show that text was drawn.
    auto render = [&](const char* text, std::string* shownText) {
        automation::Pixels shown;
        automation::DialogAnswerer answer("Notice", IDCANCEL, [&](HWND box) {
            HWND view = ::GetDlgItem(box, wizard::InfoBox::kTextViewId);
            *shownText = automation::WindowText(view);
            for (int tries = 0; tries < 50; ++tries, ::Sleep(40)) {
                shown = automation::CaptureClient(view);
                if (std::count(shown.colors.begin(), shown.colors.end(), RGB(0, 0, 0)) > 20) break;
            }
        });
        EXPECT_TRUE(RunOne(Record(actions::kActionInfo, {{"Title", DataValue("Notice")}, {"Text", DataValue(text)}})));
        return shown;
    };
    std::string plainText, formattedText;
    const automation::Pixels plain = render("Line one|Line two", &plainText);
    const automation::Pixels formatted = render("[INFO_LINES]", &formattedText);
    // Both texts come out the same once markup and the bar are applied.
    EXPECT_EQ(formattedText, plainText);
    ASSERT_EQ(plain.width, formatted.width);
    ASSERT_EQ(plain.height, formatted.height);
    int glyphs = 0, moved = 0;
    // Every black pixel of the plain rendering must be black in the formatted one too. Underlining
    // may add black pixels, but any moved glyph would leave a hole.
    for (size_t i = 0; i < plain.colors.size(); ++i) {
        if (plain.colors[i] != RGB(0, 0, 0)) continue;
        ++glyphs;
        if (formatted.colors[i] != RGB(0, 0, 0)) ++moved;
    }
    EXPECT_GT(glyphs, 20);
    EXPECT_EQ(moved, 0) << "of " << glyphs << " glyph pixels";
}

TEST_F(ActionTest, InfoBoxDefaults) {
    Load(root_);
    std::string shown;
    COLORREF pixel = 0;
    {
        automation::DialogAnswerer answer("Information", IDOK, [&](HWND box) {
            shown = automation::WindowText(::GetDlgItem(box, wizard::InfoBox::kTextViewId));
            // The loop ends at the expected default background colour, or after 50 tries.
            for (int tries = 0; tries < 50 && pixel != RGB(212, 208, 200); ++tries) {
                HDC dc = ::GetDC(box);
                pixel = ::GetPixel(dc, 1, 1);
                ::ReleaseDC(box, dc);
                ::Sleep(40);
            }
        });
        // A record with no Title, Text or colours gets the caption Information and the text "...".
        EXPECT_TRUE(RunOne(Record(actions::kActionInfo)));
    }
    EXPECT_EQ(shown, "...");
    EXPECT_EQ(pixel, RGB(212, 208, 200));
}

// --- dependencies ----------------------------------------------------------

TEST_F(ActionTest, EveryDependencyType) {
    // Registry: a DWORD, a string, a binary value.
    core::RegistryKey reg;
    ASSERT_EQ(reg.Create(HKEY_CURRENT_USER, registryKey_.c_str()), ERROR_SUCCESS);
    reg.SetDword("Dword", 1);
    reg.SetString("Text", "x");
    HKEY raw = nullptr;
    ::RegOpenKeyExA(HKEY_CURRENT_USER, registryKey_.c_str(), 0, KEY_ALL_ACCESS, &raw);
    const BYTE bytes[] = {1};
    ::RegSetValueExA(raw, "Binary", 0, REG_BINARY, bytes, 1);
    ::RegCloseKey(raw);
    testutil::WriteFile(Marker("present.txt"), "x");
    // The key whose AppInstalled value the installed and not-installed cases set.
    std::string installedKey = registryPath_;

    auto value = [&](int32_t type, const std::string& key, const char* name) {
        return Record(type, {{"Root", Int(1)}, {"Key", DataValue(key)}, {"Name", DataValue(name)}});
    };
    auto file = [&](int32_t type, const std::string& path) { return Record(type, {{"Filename", DataValue(path)}}); };
    auto program = [&](const char* arguments, int32_t code) {
        return Record(actions::kDependExitCode, {{"Filename", DataValue(Helper())},
                                                 {"Parameters", DataValue(arguments)},
                                                 {"ReturnCode", Int(code)}});
    };
    auto language = [&](int32_t type, const char* name) { return Record(type, {{"Language", DataValue(name)}}); };
    auto directX = [&](int32_t type, int32_t version) { return Record(type, {{"Version", Int(version)}}); };
    // The cases show AppInstalled counts only as the DWORD 1: a string "1" and a DWORD 2 both fail
    // the installed test.
    auto setInstalled = [&](int how) {  // 0 none, 1 DWORD 1, 2 string "1", 3 DWORD 2
        DeleteKeyTree(HKEY_LOCAL_MACHINE, installedKey.c_str());
        if (how == 0) return;
        core::RegistryKey k;
        ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, installedKey.c_str()), ERROR_SUCCESS);
        if (how == 2) k.SetString("AppInstalled", "1");
        else k.SetDword("AppInstalled", how == 1 ? 1 : 2);
    };

    struct Case {
        const char* name;
        DataGroup record;
        bool holds;
        const char* directXVersion = nullptr;
        int installed = 0;
    };
    // Type numbers by the cases: 0 value present, 1 value or key absent, 2 DirectX at least a
    // version, 3 older, 4 path present, 5 path absent, 6 program exit code, 7 current language, 8
    // other language, 9 installed, 10 not installed, 11 rights, 12 unknown, which holds. Only
    // DWORD and string values count as present. An unreadable version is not at least 1 but is
    // older than 1.
    const Case cases[] = {
        {"DWORD value exists", value(0, registryKey_, "Dword"), true},
        {"string value exists", value(0, registryKey_, "Text"), true},
        {"binary value does not count", value(0, registryKey_, "Binary"), false},
        {"missing key", value(0, registryKey_ + "\\Absent", "Dword"), false},
        {"no value: missing key", value(1, registryKey_ + "\\Absent", "Dword"), true},
        {"no value: present", value(1, registryKey_, "Dword"), false},
        {"DirectX 9 needs 9", directX(2, 9), true, "9"},
        {"DirectX 8 lacks 9", directX(2, 9), false, "8"},
        {"older DirectX than 9", directX(3, 9), true, "8"},
        {"unreadable version: not at least", directX(2, 1), false, "fail"},
        {"unreadable version: older", directX(3, 1), true, "fail"},
        {"file exists", file(4, Marker("present.txt")), true},
        {"folder exists", file(4, folder_.Str()), true},
        {"file absent", file(4, Marker("absent.txt")), false},
        {"no file", file(5, Marker("absent.txt")), true},
        {"program returns 3", program("exit 3", 3), true},
        {"program returns another code", program("exit 4", 3), false},
        {"program cannot start", Record(6, {{"Filename", DataValue("Missing.exe")}}), false},
        {"current language", language(7, "English"), true},
        {"language compared exactly", language(7, "english"), false},
        {"other language", language(8, "English"), false},
        {"installed", Record(9), true, nullptr, 1},
        {"installed as a string does not count", Record(9), false, nullptr, 2},
        {"installed with another number", Record(9), false, nullptr, 3},
        {"not installed", Record(10), true, nullptr, 0},
        {"rights", Record(11), true},
        {"unknown type", Record(12), true},
    };
    shell::MenuWindow* menu = Load(root_);
    ASSERT_NE(menu, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetEnvironmentVariableA("DISC_DSETUP_VERSION", c.directXVersion);
        setInstalled(c.installed);
        // Each record is tested on its own, with its type read from its Type key.
        EXPECT_EQ(actions::TestDependency(*menu, actions::RecordType(c.record), c.record), c.holds);
    }
}

TEST_F(ActionTest, DependenciesStopAtTheFirstFailureAndShowGreyOrHide) {
    std::string marker = Marker("ran");
    auto missing = Record(actions::kDependFile, {{"Filename", DataValue(Marker("absent").c_str())}});
    auto record = Record(actions::kDependExitCode, {{"Filename", DataValue(Helper())},
                                                    {"Parameters", DataValue("record " + marker)},
                                                    {"ReturnCode", Int(0)}});
    struct Case {
        const char* name;
        std::vector<DataGroup> records;
        bool invisible;
        bool rights;
        bool available, visible, ran;
    };
    // A failing test stops the later ones, so the recording program does not run, while an unknown
    // type holds. An unavailable controller marked Invisible is hidden, otherwise only disabled.
    // In the last two cases, availability follows the rights test.
    const Case cases[] = {
        {"failing test first: later tests do not run", {missing, record}, false, true, false, true, false},
        {"unavailable and invisible: hidden", {missing}, true, true, false, false, false},
        {"passing tests run in order", {record}, true, true, true, true, true},
        {"unknown type then failing test", {Record(12), missing}, false, true, false, true, false},
        {"a lone unknown type", {Record(12)}, true, true, true, true, false},
        {"not installed, no rights: unavailable", {Record(10), Record(11)}, false, false, false, true, false},
        {"not installed, rights: available", {Record(10), Record(11)}, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker);
        SetList(1, "Dependencies", c.records);
        Controller(1).SetValue("Invisible", DataValue(c.invisible));
        shell::MenuWindow* menu = Load(root_);
        ASSERT_NE(menu, nullptr);
        // Rights are set after Load and before the evaluation that reads them.
        menu->SetAdminRights(c.rights);
        actions::EvaluateDependencies(*menu);
        // The menu object of controller 1, whose availability it follows.
        shell::MenuObject* object = menu->FindObject(shell::kFirstObjectId);
        EXPECT_EQ(menu->FindController(ControllerId(1))->Available, c.available);
        EXPECT_EQ(object->IsEnabled(), c.available);
        EXPECT_EQ(object->IsVisible(), c.visible);
        EXPECT_EQ(fs::exists(marker), c.ran);
    }
}

TEST_F(ActionTest, LanguageEntryFollowsTheCurrentLanguage) {
    testutil::AddLanguage(root_, "Danish", "Dansk", {1, 2}, 0x60);
    // Controller 1 is available only while the current language is not Danish.
    SetList(1, "Dependencies", {Record(actions::kDependOtherLanguage, {{"Language", DataValue("Danish")}})});
    SetList(2, "Actions", {});
    shell::MenuWindow* menu = LoadWith({Record(actions::kActionLanguage, {{"Language", DataValue("Danish")}})});
    ASSERT_NE(menu, nullptr);
    actions::EvaluateDependencies(*menu);
    EXPECT_TRUE(menu->FindObject(shell::kFirstObjectId)->IsEnabled());
    // Running the list also evaluates the dependencies again after the switch, which disables
    // controller 1's own object.
    EXPECT_EQ(actions::RunActions(*menu, ControllerId(1)), shell::AfterClick::kStay);  // switches to Danish
    EXPECT_EQ(menu->CurrentLanguage(), "Danish");
    EXPECT_FALSE(menu->FindObject(shell::kFirstObjectId)->IsEnabled());
}

// --- install -----------------------------------------------------------------

TEST_F(ActionTest, CancelledInstallBringsTheMenuBack) {
    shell::MenuWindow* menu = Load(root_);
    ASSERT_NE(menu, nullptr);
    RECT before, during = {};
    menu->GetWindowRect(&before);
    // The wizard runs inside RunOne, so a second thread plays the user. It waits up to ten seconds
    // for a window with the wizard's cancel button, notes where the menu is, cancels, and confirms
    // with Yes in the Setup box.
    std::thread user([&] {
        HWND wizard = automation::WaitForWindowWithControl(::GetCurrentProcessId(), IDC_WIZ_CANCEL, 10000);
        // If no wizard appears, the thread gives up and during stays zero, failing the position
        // checks.
        if (!wizard) return;
        ::GetWindowRect(menu->Handle(), &during);
        automation::PressButton(wizard, IDC_WIZ_CANCEL);
        if (HWND box = automation::WaitForDialog("Setup", 10000, true)) automation::PressButton(box, IDYES);
    });
    EXPECT_TRUE(RunOne(Record(actions::kActionInstall)));
    user.join();
    EXPECT_EQ(during.left, 2048);
    EXPECT_EQ(during.top, 1536);
    RECT after;
    menu->GetWindowRect(&after);
    // After cancelling, the menu is back at its old place with its old width, and it stays open.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after_, shell::AfterClick::kStay);
}
