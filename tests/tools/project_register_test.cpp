// Installer: { Register: true } and InstallScope: the programs-list entry and
// the application record reach the install as the runtime's own install
// lines (so rollback and Setup.uni cover them), merged with the project's own
// keys; what the check says about hand-written entries and per-user projects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/data_group.h"
#include "core/decimal.h"
#include "installer/operation_list.h"
#include "project_fixture.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

using testutil::Result;
using testutil::RunTool;
using testutil::Shell;

// Kept as string literals rather than constants, so they join the neighbouring literals in the
// tables at compile time.
#define UNINSTALL "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ApplicationID]"
#define RECORD "Software\\Trelvo\\Autorun\\[ApplicationID]"

using Edits = std::vector<std::pair<std::string, std::string>>;

// Replaces the Files line of the Installer block, adding Register right after it with the same
// two-space indentation.
const char kRegister[] = "  Files: payload\n  Register: true\n";

// The good fixture with edits (each from -> to) and settings appended, in dir/name.
std::string Project(const testutil::TempFolder& dir, const std::string& name, const Edits& edits,
                    const std::string& settings) {
    // Each project gets its own folder under dir, so cases built in one test do not share files.
    const fs::path project = dir.Path() / name;
    fs::copy(testutil::kGoodProject, project, fs::copy_options::recursive);
    std::string text = testutil::ReadFile((project / "project.yaml").string());
    // Edits are applied in order, each to the first occurrence of from in the text the earlier
    // edits left.
    for (const auto& [from, to] : edits) testutil::Replace(text, from, to);
    // Settings are appended after the last line of the file, so they become top-level keys.
    testutil::WriteFile((project / "project.yaml").string(), text + settings);
    return project.string();
}

// The install lines the runtime builds from a project tree.
installer::OperationList LinesOf(const core::DataGroup& tree, std::vector<installer::RejectedNode>* rejected) {
    // Yields nullptr when the tree has no such top-level value, and BuildOperationList receives
    // that as it is.
    auto group = [&](const char* name) {
        const core::DataValue* v = tree.FindValue(name);
        return v ? v->Group() : nullptr;
    };
    installer::OperationList lines;
    // The callers here pass nullptr for rejected when they do not look at rejections.
    installer::BuildOperationList(group("InstallerFilesFolders"), group("InstallerRegistry"),
                                  group("InstallerStartMenu"), &lines, rejected);
    return lines;
}

// Each line ends with a newline. The text is used for failure output and to search for parts that
// must appear in no line.
std::string Joined(const installer::OperationList& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The EstimatedSize the tree's install writes, or -1 when none.
int64_t EstimatedSize(const core::DataGroup& tree) {
    // Lines have the form operation|root|key|name|value, for example
    // "create_registry_dword|HKEY_LOCAL_MACHINE|...|EstimatedSize|1". A five-field dword line
    // whose name is exactly EstimatedSize gives the number, and the first such line is returned.
    for (const std::string& line : LinesOf(tree, nullptr)) {
        std::vector<std::string> f = installer::SplitLine(line);
        if (f.size() == 5 && f[0] == "create_registry_dword" && f[3] == "EstimatedSize")
            return core::ParseDecimal(f[4]);
    }
    return -1;
}

// Rounds up to whole kilobytes: 24 bytes gives 1, 1024 gives 1, 1025 gives 2, 5024 gives 5 and 0
// gives 0.
uint64_t KiloBytes(uint64_t bytes) { return (bytes + 1023) / 1024; }

}  // namespace

TEST(ProjectRegister, EntryAndRecordAreInstallLinesMergedWithTheProjectsOwn) {
    // In the per-machine case EstimatedSize is 1, which is consistent with the 24-byte payload (13
    // + 11) counted in the EstimatedSize test. In the third case, the project's keys spelled
    // "SOFTWARE" and with the literal ID share the generated keys. The project's values replace
    // the generated DisplayName and EstimatedSize, and no key under HKLM keeps the generated
    // spelling "Software".
    static const struct {
        const char* name;
        Edits edits;
        const char* settings;
        std::vector<const char*> lines;   // each exactly once
        std::vector<const char*> absent;  // in no line
    } kCases[] = {
        {"per-machine: the entry in HKLM, the record in HKLM and HKCU",
         {{"  Files: payload\n", kRegister}},
         "Publisher: Fixture Co\nVersion: \"2.1\"\n",
         {"create_registry_key|HKEY_LOCAL_MACHINE|" UNINSTALL,
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|DisplayName|[ApplicationName]",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|DisplayVersion|2.1",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|Publisher|Fixture Co",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|InstallLocation|[TargetFolder]",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|DisplayIcon|[TargetFolder]\\Setup.exe",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|UninstallString|\"[TargetFolder]\\Setup.exe\" -uninst",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL
          "|QuietUninstallString|\"[TargetFolder]\\Setup.exe\" -uninst -silent",
          "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|InstallDate|20231114",
          "create_registry_dword|HKEY_LOCAL_MACHINE|" UNINSTALL "|EstimatedSize|1",
          "create_registry_dword|HKEY_LOCAL_MACHINE|" UNINSTALL "|NoModify|1",
          "create_registry_dword|HKEY_LOCAL_MACHINE|" UNINSTALL "|NoRepair|1",
          "create_registry_dword|HKEY_LOCAL_MACHINE|" RECORD "|AppInstalled|1",
          "create_registry_string|HKEY_LOCAL_MACHINE|" RECORD "|AppName|[ApplicationName]",
          "create_registry_string|HKEY_LOCAL_MACHINE|" RECORD "|InstalledFolder|[TargetFolder]",
          "create_registry_dword|HKEY_CURRENT_USER|" RECORD "|AppInstalled|1",
          "create_registry_string|HKEY_CURRENT_USER|" RECORD "|AppName|[ApplicationName]",
          "create_registry_string|HKEY_CURRENT_USER|" RECORD "|InstalledFolder|[TargetFolder]",
          // The project's own key stays beside them.
          "create_registry_dword|HKEY_LOCAL_MACHINE|Software\\[ApplicationID]|AppInstalled|1"},
         {"HKEY_CURRENT_USER|Software\\Microsoft"}},
        {"per-user: everything in HKCU, no version or publisher when the project names none",
         {{"  Files: payload\n", kRegister}, {"    HKEY_LOCAL_MACHINE:\n", "    HKEY_CURRENT_USER:\n"}},
         "InstallScope: per-user\n",
         {"create_registry_string|HKEY_CURRENT_USER|" UNINSTALL "|UninstallString|\"[TargetFolder]\\Setup.exe\" -uninst",
          "create_registry_string|HKEY_CURRENT_USER|" UNINSTALL
          "|QuietUninstallString|\"[TargetFolder]\\Setup.exe\" -uninst -silent",
          "create_registry_string|HKEY_CURRENT_USER|" UNINSTALL "|InstallDate|20231114",
          "create_registry_dword|HKEY_CURRENT_USER|" UNINSTALL "|EstimatedSize|1",
          "create_registry_dword|HKEY_CURRENT_USER|" RECORD "|AppInstalled|1",
          "create_registry_string|HKEY_CURRENT_USER|" RECORD "|InstalledFolder|[TargetFolder]",
          "create_registry_dword|HKEY_CURRENT_USER|Software\\[ApplicationID]|AppInstalled|1"},
         {"HKEY_LOCAL_MACHINE", "|DisplayVersion|", "|Publisher|"}},
        {"the project's keys in other letter case and by the literal ID are shared, its values win",
         {{"  Files: payload\n", kRegister},
          {"      Software\\[ApplicationID]:\n        AppInstalled: {DWord: 1}\n"
           "        UninstallString: {String: \"[TargetFolder]\\\\Setup.exe -uninst\"}\n",
           "      SOFTWARE:\n        trelvo\\Autorun\\FixtureApp:\n          AppName: {String: Own Name}\n"
           "        Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ApplicationID]:\n"
           "          DisplayName: {String: Own Entry}\n          estimatedsize: {DWord: 7}\n"}},
         "",
         {"create_registry_key|HKEY_LOCAL_MACHINE|SOFTWARE\\trelvo\\Autorun\\FixtureApp",
          "create_registry_string|HKEY_LOCAL_MACHINE|SOFTWARE\\trelvo\\Autorun\\FixtureApp|AppName|Own Name",
          "create_registry_dword|HKEY_LOCAL_MACHINE|SOFTWARE\\trelvo\\Autorun\\FixtureApp|AppInstalled|1",
          "create_registry_string|HKEY_LOCAL_MACHINE|SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
          "[ApplicationID]|DisplayName|Own Entry",
          "create_registry_dword|HKEY_LOCAL_MACHINE|SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
          "[ApplicationID]|estimatedsize|7",
          "create_registry_string|HKEY_CURRENT_USER|" RECORD "|AppName|[ApplicationName]"},
         {"HKEY_LOCAL_MACHINE|Software", "|DisplayName|[ApplicationName]", "|EstimatedSize|",
          "HKEY_LOCAL_MACHINE|SOFTWARE\\Trelvo"}},
        {"a project without Register keeps what it has", {}, "", {}, {"\\Uninstall\\", "Trelvo"}},
        {"Register: false", {{"  Files: payload\n", "  Files: payload\n  Register: false\n"}}, "", {},
         {"\\Uninstall\\", "Trelvo"}},
    };
    testutil::TempFolder dir("register");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        const std::string project = Project(dir, "p" + std::to_string(i), c.edits, c.settings);
        const std::string disc = dir.File("disc" + std::to_string(i));
        // SOURCE_DATE_EPOCH fixes the build day, so the InstallDate lines in the table do not
        // depend on when the test runs. The variable is set on the shell command line, which
        // RunTool does not allow.
        Result r = Shell("SOURCE_DATE_EPOCH=1700000000 " + std::string(DISCTOOL_PATH) + " project build " + project +
                         " -o " + disc + " --no-runtime");
        ASSERT_EQ(r.status, 0) << r.output;
        core::DataGroup tree;
        ASSERT_TRUE(tree.Load((disc + "/project.vgf").c_str()));
        std::vector<installer::RejectedNode> rejected;
        const installer::OperationList lines = LinesOf(tree, &rejected);
        // The streamed message is only evaluated when the expectation fails, so rejected.front()
        // runs only when rejected is not empty.
        EXPECT_TRUE(rejected.empty()) << rejected.front().path << ": " << rejected.front().reason;
        const std::string all = Joined(lines);
        for (const char* line : c.lines)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(line)), 1) << line << "\nin\n" << all;
        // Searching the joined text finds a part anywhere in any line, including parts such as
        // "Trelvo" that name a key.
        for (const char* part : c.absent) EXPECT_EQ(all.find(part), std::string::npos) << part << "\nin\n" << all;
        // No key or value twice: each would be a second line for the same change.
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << all;
    }
}

// EstimatedSize: the payload, the disc's files the install copies and, when
// the build writes it, Setup.exe with the project inside, in KB rounded up;
// a project's own value stays.
TEST(ProjectRegister, EstimatedSizeCountsWhatTheInstallCopies) {
    // A small PE file from the fixtures serves as the runtime into which the build writes the
    // project.
    const std::string runtime = (fs::path(DISC_FIXTURES_DIR) / "pe" / "tiny32.exe").string();
    const uint64_t payload = 13 + 11 + 5000;  // ReadMe.txt, Data/level1.dat, big.bin
    static const struct {
        const char* name;
        Edits edits;
        bool runtime;
        int64_t kb;  // 0: the payload and the disc's Setup.exe
    } kCases[] = {
        {"the payload", {{"  Files: payload\n", kRegister}}, false, 5},
        {"and dsetup.dll from the disc folder",
         {{"  Files: payload\n", kRegister}, {"DiscFiles: [Setup.exe]", "DiscFiles: [Setup.exe, dsetup.dll]"}}, false,
         8},
        {"and Setup.exe with the project", {{"  Files: payload\n", kRegister}}, true, 0},
        {"the project's own value",
         {{"  Files: payload\n", kRegister},
          {"      Software\\[ApplicationID]:\n",
           "      Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ApplicationID]:\n"
           "        EstimatedSize: {DWord: 7}\n      Software\\[ApplicationID]:\n"}},
         true, 7},
    };
    testutil::TempFolder dir("estimatedsize");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        // The appended Disc setting names the folder that DiscFiles entries are read from.
        const std::string project = Project(dir, "p" + std::to_string(i), c.edits, "Disc:\n  Folder: discfiles\n");
        testutil::WriteFile(project + "/payload/big.bin", std::string(5000, 'x'));
        fs::create_directories(project + "/discfiles");
        // dsetup.dll is written in every case but only counts where DiscFiles lists it, which is
        // why case 1 gives 8 and case 0 gives 5.
        testutil::WriteFile(project + "/discfiles/dsetup.dll", std::string(3000, 'd'));
        const std::string disc = dir.File("disc" + std::to_string(i));
        Result r = RunTool("project build " + project + " -o " + disc +
                           (c.runtime ? " --runtime " + runtime : std::string(" --no-runtime")));
        ASSERT_EQ(r.status, 0) << r.output;
        core::DataGroup tree;
        if (c.runtime) {
            // With a runtime the tree sits inside Setup.exe and is extracted to tree.vgf. That
            // file is overwritten in each such case, and the size bounds below read it.
            Result x = RunTool("pe extract " + disc + "/Setup.exe VGF 157 -o " + dir.File("tree.vgf"));
            ASSERT_EQ(x.status, 0) << x.output;
            ASSERT_TRUE(tree.Load(dir.File("tree.vgf").c_str()));
        } else {
            ASSERT_TRUE(tree.Load((disc + "/project.vgf").c_str()));
        }
        const int64_t kb = EstimatedSize(tree);
        // A nonzero kb is an exact expectation; 0 selects the range check below.
        if (c.kb) {
            EXPECT_EQ(kb, c.kb);
            continue;
        }
        // At least the runtime and the tree; at most the Setup.exe the disc has.
        const uint64_t least = payload + fs::file_size(runtime) + fs::file_size(dir.File("tree.vgf"));
        const uint64_t most = payload + fs::file_size(disc + "/Setup.exe");
        EXPECT_GE(kb, int64_t(KiloBytes(least)));
        EXPECT_LE(kb, int64_t(KiloBytes(most)));
    }
}

// InstallDate is the disc's build day (UTC), SOURCE_DATE_EPOCH's when set.
TEST(ProjectRegister, InstallDateIsTheBuildDay) {
    static const struct {
        const char* epoch;
        const char* date;
    } kCases[] = {{"0", "19700101"},
                  {"951782399", "20000228"},
                  {"951782400", "20000229"},
                  {"1700000000", "20231114"},
                  {"4294967295", "21060207"}};
    testutil::TempFolder dir("installdate");
    // One project is built once per case into separate disc folders; only the epoch changes.
    const std::string project = Project(dir, "p", {{"  Files: payload\n", kRegister}}, "");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(testing::Message() << "SOURCE_DATE_EPOCH=" << kCases[i].epoch);
        const std::string disc = dir.File("disc" + std::to_string(i));
        Result r = Shell("SOURCE_DATE_EPOCH=" + std::string(kCases[i].epoch) + " " + DISCTOOL_PATH + " project build " +
                         project + " -o " + disc + " --no-runtime");
        ASSERT_EQ(r.status, 0) << r.output;
        core::DataGroup tree;
        ASSERT_TRUE(tree.Load((disc + "/project.vgf").c_str()));
        // The line is under HKEY_LOCAL_MACHINE because the project sets no InstallScope.
        const std::string line = "create_registry_string|HKEY_LOCAL_MACHINE|" UNINSTALL "|InstallDate|" +
                                 std::string(kCases[i].date);
        const installer::OperationList lines = LinesOf(tree, nullptr);
        // Exactly one InstallDate line must carry the expected day.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << Joined(lines);
    }
}

// What project check says: hand-written programs-list commands whose program
// path is not quoted, per-user projects that write the machine's keys, and
// what keeps Register from adding the entry. Each edit adds exactly the
// message given (place included) to what the good fixture gives.
TEST(ProjectRegister, CheckNamesTheMistakes) {
    // The same three outcomes as in the general project checks: one error with status 1, one extra
    // warning, or nothing new.
    enum Kind { kError, kWarning, kFine };
    static const struct {
        Edits edits;
        const char* settings;
        Kind kind;
        const char* message;  // after "project.yaml:"
    } kCases[] = {
        {{{"      Software\\[ApplicationID]:", "      Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ApplicationID]:"}},
         "", kWarning,
         "50:35: warning: 'UninstallString': the program's path is not in double quotes, so Windows cuts it at the "
         "first blank of a folder such as C:\\Program Files (write \"\\\"[TargetFolder]\\\\Setup.exe\\\" -uninst\")"},
        {{{"      Software\\[ApplicationID]:",
           "      SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fixture:"},
          {"        UninstallString: {String: \"[TargetFolder]", "        QuietUninstallString: {String: \"[TargetFolder]"}},
         "", kWarning,
         "50:40: warning: 'QuietUninstallString': the program's path is not in double quotes, so Windows cuts it at "
         "the first blank of a folder such as C:\\Program Files (write \"\\\"[TargetFolder]\\\\Setup.exe\\\" -uninst\")"},
        {{{"      Software\\[ApplicationID]:", "      Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X:"},
          {"{String: \"[TargetFolder]\\\\Setup.exe -uninst\"}", "{String: \"\\\"[TargetFolder]\\\\Setup.exe -uninst\"}"}},
         "", kWarning,
         "50:35: warning: 'UninstallString': the program's path is not in double quotes, so Windows cuts it at the "
         "first blank of a folder such as C:\\Program Files (write \"\\\"[TargetFolder]\\\\Setup.exe\\\" -uninst\")"},
        {{{"      Software\\[ApplicationID]:", "      Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X:"},
          {"{String: \"[TargetFolder]\\\\Setup.exe -uninst\"}",
           "{String: \" \\\"[TargetFolder]\\\\Setup.exe\\\" -uninst\"}"}},
         "", kFine, ""},
        {{{"      Software\\[ApplicationID]:", "      Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X:"},
          {"{String: \"[TargetFolder]\\\\Setup.exe -uninst\"}", "{String: \"MsiExec.exe /X{1234}\"}"}},
         "", kFine, ""},
        // Not an entry of the list: its own key, or a key below an entry.
        {{{"      Software\\[ApplicationID]:",
           "      Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X\\Notes:"}},
         "", kFine, ""},
        {{}, "InstallScope: per-user\n", kWarning,
         "47:5: warning: InstallScope is per-user, and a standard user cannot write to HKEY_LOCAL_MACHINE: the "
         "install would fail (write to HKEY_CURRENT_USER)"},
        {{{"    HKEY_LOCAL_MACHINE:", "    HKEY_CLASSES_ROOT:"}}, "InstallScope: per-user\n", kWarning,
         "47:5: warning: InstallScope is per-user, and new keys of HKEY_CLASSES_ROOT go to HKEY_LOCAL_MACHINE\\"
         "Software\\Classes, which a standard user cannot write: the install would fail (write to "
         "HKEY_CURRENT_USER\\Software\\Classes)"},
        {{{"    HKEY_LOCAL_MACHINE:", "    HKEY_CURRENT_USER:"}, {"  Files: payload\n", kRegister}},
         "InstallScope: per-user\n", kFine, ""},
        {{}, "InstallScope: per-machine\n", kFine, ""},
        {{}, "InstallScope: everyone\n", kError, "54:15: InstallScope must be per-machine or per-user"},
        {{{"  Files: payload\n", kRegister}, {"      Software\\[ApplicationID]:", "      System\\[ApplicationID]:"}},
         "", kError,
         "45:13: Register: HKEY_LOCAL_MACHINE's top key is 'System', and only one top key is installed: put it below "
         "Software, where the entry goes"},
        {{{"  Files: payload\n", kRegister}, {"  DiscFiles: [Setup.exe]\n", ""}}, "", kWarning,
         "45:13: warning: Register: the entry uninstalls with [TargetFolder]\\Setup.exe, which this install does not "
         "copy (list Setup.exe in DiscFiles)"},
        {{{"  Files: payload\n", kRegister}}, "Publisher: Black | White\n", kError,
         "55:12: Register: \"|\" cannot be part of the Publisher that the install writes (it separates the fields of "
         "install operations)"},
    };
    // Built with no edits, this is the unchanged fixture; its warnings are the baseline for every
    // case.
    testutil::TempFolder dir("registerchecks");
    const std::string good = Project(dir, "good", {}, "");
    const size_t baseWarnings = testutil::MessagesAbout(RunTool("project check " + good).output).warnings.size();
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        // The cases have no name, so the trace shows their settings and message to tell them
        // apart.
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.settings << c.message);
        const std::string project = Project(dir, "p" + std::to_string(i), c.edits, c.settings);
        Result r = RunTool("project check " + project);
        testutil::Messages m = testutil::MessagesAbout(r.output);
        EXPECT_EQ(r.status, c.kind == kError ? 1 : 0) << r.output;
        EXPECT_EQ(m.errors.size(), c.kind == kError ? 1u : 0u) << r.output;
        if (c.kind != kError) {
            EXPECT_EQ(m.warnings.size(), baseWarnings + (c.kind == kWarning)) << r.output;
        }
        // A kFine case has no message to look for.
        if (c.kind == kFine) continue;
        const std::string tail = std::string("/project.yaml:") + c.message;
        const std::vector<std::string>& lines = c.kind == kError ? m.errors : m.warnings;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            // An inline ends-with test, as in the project check tests, so the temporary folder
            // path before "/project.yaml:" is skipped.
            return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        })) << r.output;
    }
}
