// disctool project: check a project source, build a disc folder from it,
// preview its menu and turn a built project back into a source.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>

#include "core/binary_buffer.h"
#include "core/exceptions.h"
#include "core/package.h"
#include "core/package_writer.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/arguments.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/input_file.h"
#include "tools/disctool/pack_progress.h"
#include "tools/disctool/pe_resources.h"
#include "tools/disctool/program_resources.h"
#include "tools/disctool/project.h"
#include "tools/disctool/project_register.h"
#include "tools/disctool/signing.h"

namespace fs = std::filesystem;

namespace disctool {

namespace {

// Printed to standard output for --help and to standard error, with exit code 2, when the
// subcommand is missing or unknown.
const char kUsage[] =
    "usage: disctool project SUBCOMMAND [ARGS...]\n"
    "\n"
    "Subcommands:\n"
    "  new        write a small complete project to start from\n"
    "  check      validate a project source and the files it names\n"
    "  build      write a complete disc folder from a project\n"
    "  preview    draw the menu of each language as PNG pictures\n"
    "  decompile  turn Setup.exe or a tree file back into a project source\n"
    "\n"
    "A PROJECT is a folder holding project.yaml, or the YAML file itself.\n"
    "Run 'disctool project SUBCOMMAND --help' for its arguments; docs/authoring.md\n"
    "describes the source format.\n";

const char kCheckUsage[] =
    "usage: disctool project check PROJECT [--no-warnings]\n"
    "\n"
    "Reads the source, its pictures, sounds and payload, and reports every problem as\n"
    "file:line:column: message. Exits 1 when there is an error; warnings (texts that some\n"
    "languages lack) do not fail.\n";

const char kBuildUsage[] =
    "usage: disctool project build PROJECT -o DISC [--runtime SETUP.EXE | --no-runtime]\n"
    "                              [--method none|lzss|bzip2|best] [--block-size N] [--threads N]\n"
    "                              [--sign CERT.pfx [--sign-password-file FILE] [--timestamp URL]]\n"
    "\n"
    "Writes the disc folder DISC: Setup.exe (the runtime with the project tree as its\n"
    "resource VGF 157, a manifest with the project's ExecutionLevel and a version resource),\n"
    "Setup.pac (the payload and the PackageFolder files), autorun.inf,\n"
    "dsetup.dll (found next to the runtime, unless the project's Disc folder brings one) and\n"
    "the files of the project's Disc folder.\n"
    "\n"
    "The runtime is --runtime, or else build/win32/bin/Setup.exe of this source tree, or\n"
    "Setup.exe next to disctool. With --no-runtime no Setup.exe is written: the project tree\n"
    "goes to DISC/project.vgf instead, for tools and tests that need no Windows program.\n"
    "\n"
    "With --sign the disc's programs get an Authenticode signature (osslsigncode, SHA-256):\n"
    "the uninstaller before it goes into Setup.exe, Setup.exe once every resource is in place,\n"
    "and dsetup.dll when it is the runtime's own. The password of CERT.pfx is the first line\n"
    "of FILE; --timestamp names an Authenticode time-stamping server (without one a signature\n"
    "is valid only while the certificate is).\n"
    "\n"
    "The folder is assembled next to DISC and put in place only when complete; an existing\n"
    "DISC is replaced only when it is empty or a disc folder (holds Setup.pac or autorun.inf).\n"
    "The same project gives the same bytes.\n";

const char kPreviewUsage[] =
    "usage: disctool project preview (PROJECT | SETUP.EXE | TREEFILE) -o DIR\n"
    "                                [--state not-installed|installed] [--admin yes|no]\n"
    "                                [--assume NAME=ANSWER ...] [--after-switch LANGUAGE]\n"
    "\n"
    "Writes DIR/<language>.png (background and every object at rest) and\n"
    "DIR/<language>-hot.png (every object hot) for each language, as the runtime shows\n"
    "the menu: each entry's dependencies decide whether it is shown, greyed (Image4) or,\n"
    "when its controller is Invisible, hidden; a picture the object lacks draws grey.\n"
    "\n"
    "The default is the first start on a fresh machine: not installed, with administrator\n"
    "rights. The dependencies that ask Windows take --assume answers: registry-exists=no,\n"
    "directx-at-least=9 (the DirectX version), file-exists=yes and program-returns=yes\n"
    "unless given (the opposite types answer the opposite).\n"
    "\n"
    "--after-switch FROM draws every other language as it looks after the menu, started\n"
    "in FROM, switched to it: the objects keep FROM's places. Files: <language>-after-<FROM>.png.\n"
    "\n"
    "A project with an installer also gets DIR/<language>-wizard-NN-<page>.png: each page\n"
    "of the installer and uninstaller wizard with its texts in the geometry of the\n"
    "runtime's dialogs (8-point MS Sans Serif metrics, drawn with a built-in font: other\n"
    "scripts show as boxes of their width). A text that does not fit is drawn cut off and\n"
    "framed in red, a missing one in red as the wizard would show it; each is named in a\n"
    "warning.\n";

const char kDecompileUsage[] =
    "usage: disctool project decompile (DISC | SETUP.EXE | TREEFILE) -o DIR [--package SETUP.PAC]\n"
    "\n"
    "Writes DIR/project.yaml with its pictures, sounds and payload files; each picture or\n"
    "sound is written once however often the project uses it. The payload comes from\n"
    "--package, or from Setup.pac next to the input; without one, payload files are written\n"
    "empty (with a warning). Building the result gives the same project tree.\n"
    "\n"
    "Given a disc folder, it also writes the package's other entries (package/), the disc's\n"
    "own files (disc/) and autorun.inf's label, and prints the build command that gives the\n"
    "same disc again: the same Setup.exe (built on the disc's own), Setup.pac, autorun.inf and\n"
    "disc files.\n";

// Exit code 2 marks a wrong command line, 1 a failed command and 0 success.
int Usage(const char* text) {
    std::fputs(text, stderr);
    return 2;
}

// Names in one line what the command line lacks.
int Lacking(const char* command, const std::vector<std::string>& positional, const std::string& output,
            const char* outputName, const char* inputName) {
    // Returns 0 when the command line is complete, otherwise 2 after naming the first thing wrong.
    // The checks run in order: no input, then more than one input, then a missing -o. The last
    // check applies only when outputName is given, and check passes none.
    if (positional.empty()) Fail("project %s: no %s given (see 'disctool project %s --help')", command, inputName, command);
    else if (positional.size() > 1) Fail("project %s: one %s only; '%s' is one too many", command, inputName, positional[1].c_str());
    else if (outputName && output.empty()) Fail("project %s: no output folder given: add -o %s", command, outputName);
    else return 0;
    return 2;
}

// False with the reason in *why ("is a folder", "no such file", ...).
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* why = nullptr) {
    // An empty reason from NotAFile lets the file be read. A failure to open it, or a read error
    // (bad, not end of file), becomes "cannot be read".
    std::string reason = NotAFile(path);
    if (reason.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!in.bad()) return true;
        }
        reason = "cannot be read";
    }
    if (why) *why = reason;
    return false;
}

bool WriteFileBytes(const fs::path& path, const void* data, size_t size) {
    // Truncates an existing file. The result is the stream's state after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// Options shared by the subcommands: positional arguments and "-o".
struct Args {
    // One of the preview's state options; false after saying what is wrong.
    bool PreviewOption(const std::string& option, const std::string& v) {
        // Accepts exactly "yes" or "no" and sets *out to whether it was "yes".
        auto yesNo = [&](bool* out) {
            if (v == "yes" || v == "no") return *out = v == "yes", true;
            return Fail("%s must be yes or no, not '%s'", option.c_str(), v.c_str()), false;
        };
        if (option == "--state") {
            if (v != "installed" && v != "not-installed")
                return Fail("--state must be installed or not-installed, not '%s'", v.c_str()), false;
            preview.installed = v == "installed";
            return true;
        }
        if (option == "--admin") return yesNo(&preview.admin);
        if (option == "--after-switch") {
            preview.afterSwitch = v;
            return true;
        }
        // --assume takes NAME=ANSWER. Without "=" the answer is empty and is rejected below.
        const size_t eq = v.find('=');
        const std::string name = v.substr(0, eq), answer = eq == std::string::npos ? "" : v.substr(eq + 1);
        if (name == "directx-at-least") {
            char* end = nullptr;
            const long n = std::strtol(answer.c_str(), &end, 10);
            // The whole answer must be a number from 0 to 99. For example, "9" is accepted, while
            // "9.0c" stops at "." and is rejected.
            if (answer.empty() || *end || n < 0 || n > 99)
                return Fail("--assume directx-at-least=N takes the DirectX version (9), not '%s'", answer.c_str()), false;
            preview.directxVersion = int(n);
            return true;
        }
        // The three yes/no questions share one check; an unknown name leaves target null and
        // fails.
        bool* target = name == "registry-exists" ? &preview.registryExists
                       : name == "file-exists"    ? &preview.fileExists
                       : name == "program-returns" ? &preview.programReturns
                                                   : nullptr;
        if (!target || (answer != "yes" && answer != "no"))
            return Fail("--assume takes registry-exists=yes|no, file-exists=yes|no, program-returns=yes|no or "
                        "directx-at-least=N, not '%s'", v.c_str()), false;
        *target = answer == "yes";
        return true;
    }

    std::vector<std::string> positional;
    std::string output, runtime, package, sign, signPasswordFile, timestamp;
    bool noRuntime = false, noWarnings = false;
    core::PackOptions pack;
    PreviewState preview;
    // Options and positional arguments may come in any order. The preview options are recognised
    // only when usage is kPreviewUsage itself, compared by address. Every other option is accepted
    // by every subcommand, including those that ignore it.
    bool Parse(int argc, char** argv, const char* usage) {
        Arguments args(argc, argv);
        while (args.Next()) {
            const std::string a = args.Current();
            std::string v;
            if (a == "-o" || a == "--output") {
                if (!args.Value(&output)) return false;
            } else if (a == "--runtime") {
                if (!args.Value(&runtime)) return false;
            } else if (a == "--package") {
                if (!args.Value(&package)) return false;
            } else if (a == "--sign") {
                if (!args.Value(&sign)) return false;
            } else if (a == "--sign-password-file") {
                if (!args.Value(&signPasswordFile)) return false;
            } else if (a == "--timestamp") {
                if (!args.Value(&timestamp)) return false;
            } else if (usage == kPreviewUsage && (a == "--state" || a == "--admin" || a == "--assume" ||
                                                  a == "--after-switch")) {
                if (!args.Value(&v) || !PreviewOption(a, v)) return false;
            } else if (a == "--no-runtime") {
                noRuntime = true;
            } else if (a == "--no-warnings") {
                noWarnings = true;
            } else if (a == "--method") {
                if (!args.Value(&v)) return false;
                if (!core::ParsePackMethod(v, &pack.method)) return Fail("--method must be none, lzss, bzip2 or best"), false;
            } else if (a == "--block-size" || a == "--threads") {
                if (!args.Value(&v)) return false;
                char* end = nullptr;
                unsigned long n = std::strtoul(v.c_str(), &end, 10);
                // --threads takes 1 to 1024 and --block-size takes 1 to
                // core::kMaxWrittenBlockSize.
                const unsigned long max = a == "--threads" ? 1024 : core::kMaxWrittenBlockSize;
                if (v.empty() || *end || n < 1 || n > max) return Fail("%s must be a number from 1 to %lu", a.c_str(), max), false;
                (a == "--threads" ? pack.threads : pack.blockSize) = uint32_t(n);
            } else if (args.IsOption()) {
                Fail("unknown option '%s'", a.c_str());
                std::fputs(usage, stderr);
                return false;
            } else {
                positional.push_back(a);
            }
        }
        return true;
    }
};

int Check(int argc, char** argv) {
    // Help is checked before parsing, so --help works even beside arguments that would fail.
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kCheckUsage, stdout), 0;
    Args args;
    if (!args.Parse(argc, argv, kCheckUsage)) return 2;
    if (int r = Lacking("check", args.positional, args.output, nullptr, "PROJECT")) return r;
    CompiledProject project;
    CompileOptions options;
    options.warnings = !args.noWarnings;
    int warnings = 0;
    // CompileProject has already printed every problem, so a failure only sets the exit code.
    if (!CompileProject(args.positional[0], options, &project, &warnings)) return 1;
    uint64_t bytes = 0;
    // The package sizes are summed for the summary line only.
    for (const core::PackInput& in : project.package) {
        std::error_code ec;
        bytes += fs::file_size(in.file, ec);
    }
    // The number of values in a top-level group, or 0 when the tree has no such group.
    auto count = [&](const char* key) {
        const core::DataGroup* g = project.tree.FindGroup(key);
        return g ? g->ValueCount() : size_t(0);
    };
    std::printf("%s: ok (%zu controllers, %zu languages, %zu package files of %.1f MB, %d warnings)\n",
                ProjectSourcePath(args.positional[0]).c_str(), count(schema::kControllers), count(schema::kLanguages),
                project.package.size(), bytes / 1e6, warnings);
    return 0;
}

// The runtime a build uses when none is named.
std::string DefaultRuntime() {
    // Tried in order: the source tree's Windows build, when DISC_SOURCE_DIR is defined, then
    // Setup.exe beside the running disctool, found through /proc/self/exe. The first regular file
    // wins, and an empty string means none.
    std::vector<fs::path> candidates;
#ifdef DISC_SOURCE_DIR
    candidates.push_back(fs::path(DISC_SOURCE_DIR) / "build/win32/bin/Setup.exe");
#endif
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) candidates.push_back(self.parent_path() / "Setup.exe");
    for (const fs::path& p : candidates)
        if (fs::is_regular_file(p, ec)) return p.string();
    return "";
}

bool LooksLikeDiscFolder(const fs::path& dir) {
    std::error_code ec;
    // An empty folder also counts, so a freshly created output folder can be replaced.
    if (fs::is_empty(dir, ec)) return true;
    return fs::exists(dir / "Setup.pac", ec) || fs::exists(dir / "autorun.inf", ec);
}

int Build(int argc, char** argv) {
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kBuildUsage, stdout), 0;
    Args args;
    if (!args.Parse(argc, argv, kBuildUsage)) return 2;
    if (int r = Lacking("build", args.positional, args.output, "DISC", "PROJECT")) return r;
    // All option conflicts are refused with exit 2 before anything is read or written.
    if (args.noRuntime && !args.runtime.empty()) return Fail("--runtime and --no-runtime exclude each other"), 2;
    if (args.sign.empty() && (!args.signPasswordFile.empty() || !args.timestamp.empty()))
        return Fail("--sign-password-file and --timestamp go with --sign"), 2;
    if (!args.sign.empty() && args.noRuntime) return Fail("--sign needs a runtime: there is nothing to sign"), 2;

    // The folder is made absolute and normalised, so the .tmp- and .old- folders named from it
    // below are derived from one fixed path.
    const fs::path disc = fs::absolute(args.output).lexically_normal();
    std::error_code ec;
    if (fs::exists(disc, ec) && (!fs::is_directory(disc, ec) || !LooksLikeDiscFolder(disc)))
        return Fail("%s: exists and is not a disc folder (no Setup.pac or autorun.inf); not replacing it",
                    disc.string().c_str());

    std::string runtime = args.runtime;
    if (runtime.empty() && !args.noRuntime) {
        runtime = DefaultRuntime();
        if (runtime.empty())
            return Fail("no runtime: build/win32/bin/Setup.exe is not built and no Setup.exe lies next to disctool; "
                        "pass --runtime SETUP.EXE, or --no-runtime to lay out the disc without Setup.exe");
    }
    std::vector<uint8_t> exe;
    // The runtime is read and its resource table parsed before compiling, so a runtime that is not
    // a usable program fails early. The resources read here are not used further.
    if (!runtime.empty()) {
        std::vector<pe::Resource> resources;
        std::string why;
        if (!ReadFileBytes(runtime, &exe, &why)) return Fail("%s: %s", runtime.c_str(), why.c_str());
        if (!pe::ReadResources(exe, &resources, &why)) return Fail("%s: %s", runtime.c_str(), why.c_str());
    }

    CompileOptions options;
    if (!runtime.empty()) {
        // The sizes of the programs the build itself writes feed the compiler's EstimatedSize.
        options.builtFiles["setup.exe"] = exe.size();
        if (uintmax_t size = fs::file_size(fs::path(runtime).parent_path() / "dsetup.dll", ec); !ec)
            options.builtFiles["dsetup.dll"] = size;
    }
    CompiledProject project;
    if (!CompileProject(args.positional[0], options, &project)) return 1;
    core::BinaryBuffer treeBytes;
    project.tree.WriteTo(treeBytes);
    // The installed Setup.exe carries the tree too; the new size has the same
    // width, so the tree keeps its length.
    if (!runtime.empty() && project.installsSetup && !project.estimatedSizeAt.empty()) {
        // estimatedSizeAt is non-empty only when the compiler wrote EstimatedSize under
        // InstallerRegistry's Install Target, so the group is there. The tree is serialised once
        // to learn its size, the size is set to the installed bytes plus the tree, and the tree is
        // serialised again.
        core::DataGroup* registry = project.tree.FindValue(schema::kInstallerRegistry)->Group();
        SetEstimatedSize(registry->FindGroup(schema::kInstallTarget), project.estimatedSizeAt,
                         project.installedBytes + treeBytes.Size());
        treeBytes = core::BinaryBuffer();
        project.tree.WriteTo(treeBytes);
    }

    // Assemble next to the target, then swap it in.
    const fs::path work = disc.string() + ".tmp-" + std::to_string(::getpid());
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) return Fail("%s: cannot be created (%s)", work.string().c_str(), ec.message().c_str());
    // From here on, every failure goes through this lambda, which removes the work folder so no
    // half-built disc is left. It formats at most two strings.
    auto fail = [&](const char* format, const std::string& a, const std::string& b = "") {
        Fail(format, a.c_str(), b.c_str());
        fs::remove_all(work, ec);
        return 1;
    };

    std::string note;
    // SOURCE_DATE_EPOCH makes the programs' time stamps, and the signing
    // time, those of the sources instead of the build's.
    std::optional<uint32_t> epoch;
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) {
        char* end = nullptr;
        // Rejected: trailing text, values above 32 bits, and a leading "-". strtoull would
        // otherwise turn "-1" into a large value.
        unsigned long long v = std::strtoull(e, &end, 10);
        if (*end || v > 0xFFFFFFFFull || e[0] == '-')
            return fail("SOURCE_DATE_EPOCH=%s: not a number of seconds since 1970 that a PE time stamp holds", e);
        epoch = uint32_t(v);
    }
    const bool signing = !args.sign.empty();
    // The description stays empty until the identity is known. The last field is the epoch, or -1
    // without one.
    SignOptions sign{args.sign, args.signPasswordFile, args.timestamp, "", epoch ? int64_t(*epoch) : -1};
    std::vector<std::string> signedFiles;
    if (signing && !fs::is_regular_file(args.sign, ec)) return fail("%s: no such certificate file", args.sign);
    // The note is printed only; the signature's removal is left to the resource rewriting.
    if (!runtime.empty() && pe::IsSigned(exe))
        std::printf("note: %s is signed; its signature does not cover the disc's Setup.exe and is dropped\n",
                    runtime.c_str());
    if (!runtime.empty()) {
        std::string why;
        std::vector<uint8_t> tree(treeBytes.Data(), treeBytes.Data() + treeBytes.Size());
        // The tree goes in as resource VGF 157, the one LoadProjectTree looks for. The note
        // collects SetResource's remark for the summary.
        if (!pe::SetResource(&exe, pe::ResourceId::Name("VGF"), pe::ResourceId::Number(157), tree, &why, &note))
            return fail("%s: %s", runtime, why);
        const ProgramIdentity identity = IdentityOf(project.tree);
        sign.description = identity.productName;
        // The uninstaller is signed before it goes in: Windows checks it on its own when it runs.
        // A per-user install is removed with the user's own rights: its
        // uninstaller asks for none (the runtime's carries requireAdministrator).
        const core::DataValue* scope = project.tree.FindValue("InstallScope");
        const bool perUser = scope && scope->Text() && std::string(scope->Text()) == "per-user";
        // The uninstaller (resource EXE 153) is touched only when it must be stamped, signed or
        // given a per-user manifest. Its resources are read again from the program that now holds
        // the tree.
        if (signing || epoch || perUser) {
            std::vector<pe::Resource> resources;
            pe::ReadResources(exe, &resources, &why);
            for (pe::Resource& r : resources)
                if (r.type == pe::ResourceId::Name("EXE") && r.name == pe::ResourceId::Number(153)) {
                    std::string unstamped;  // an uninstaller that is no program stays as it is
                    // The data counts as a program only when it begins with "MZ". Only a program
                    // gets the per-user manifest, and SetTimestamp's reason for anything else
                    // lands in unstamped, which is not reported.
                    const bool program = r.data.size() > 2 && r.data[0] == 'M' && r.data[1] == 'Z';
                    if (perUser && program) {
                        const std::string level = ProgramManifest("Uninstall", "asInvoker");
                        if (!pe::SetResource(&r.data, pe::ResourceId::Number(24), pe::ResourceId::Number(1),
                                             std::vector<uint8_t>(level.begin(), level.end()), &why))
                            return fail("%s: the uninstaller: %s", runtime, why);
                    }
                    // The order is manifest, then time stamp, then signature. Signing comes last
                    // because any later change to the bytes would invalidate the Authenticode
                    // signature.
                    if (epoch) pe::SetTimestamp(&r.data, *epoch, &unstamped);
                    if (signing) {
                        if (!SignProgram(&r.data, sign, work.string(), &why))
                            return fail("%s: the uninstaller: %s", runtime, why);
                        signedFiles.push_back("the uninstaller in Setup.exe");
                    }
                    // The rewritten uninstaller replaces the old resource before Setup.exe's own
                    // manifest and version are set.
                    if (!pe::SetResource(&exe, r.type, r.name, r.data, &why)) return fail("%s: %s", runtime, why);
                    break;
                }
        }
        // The manifest (RT_MANIFEST 1) with the project's UAC level.
        const std::string manifest = ProgramManifest("Setup", identity.executionLevel);
        if (!pe::SetResource(&exe, pe::ResourceId::Number(24), pe::ResourceId::Number(1),
                             std::vector<uint8_t>(manifest.begin(), manifest.end()), &why))
            return fail("%s: %s", runtime, why);
        // The version resource (RT_VERSION 1) that Explorer's Details and the programs list show.
        if (!pe::SetResource(&exe, pe::ResourceId::Number(16), pe::ResourceId::Number(1), VersionResource(identity),
                             &why))
            return fail("%s: %s", runtime, why);
        // As with the uninstaller, Setup.exe is stamped only after every resource is in place, and
        // signed last of all.
        if (epoch && !pe::SetTimestamp(&exe, *epoch, &why)) return fail("%s: %s", runtime, why);
        if (signing) {
            if (!SignProgram(&exe, sign, work.string(), &why)) return fail("%s: %s", (work / "Setup.exe").string(), why);
            signedFiles.push_back("Setup.exe");
        }
        if (!WriteFileBytes(work / "Setup.exe", exe.data(), exe.size())) return fail("%s: cannot be written", (work / "Setup.exe").string());
    } else if (!WriteFileBytes(work / "project.vgf", treeBytes.Data(), treeBytes.Size())) {
        return fail("%s: cannot be written", (work / "project.vgf").string());
    }

    PackProgressLine line("Setup.pac");
    core::PackProgress last;
    // The progress line is drawn only when standard error is a terminal. last keeps the final
    // totals for the summary either way.
    const bool terminal = ::isatty(2);
    args.pack.progress = [&](const core::PackProgress& p) {
        last = p;
        if (terminal) line.Show(p, false);
    };
    std::string why;
    // The second format argument is empty, so only why is printed.
    if (!core::WritePackage((work / "Setup.pac").string(), project.package, args.pack, &why)) return fail("%s%s", why);
    if (terminal && !project.package.empty()) line.Show(last, true);

    // The label is cut to 32 bytes, and CR and LF become spaces so it cannot start another
    // autorun.inf line. For example, "My\r\nDisc" becomes "My  Disc".
    std::string label = project.label.substr(0, 32);
    for (char& c : label)
        if (c == '\r' || c == '\n') c = ' ';
    std::string autorun = "[autorun]\r\nopen=Setup.exe\r\nicon=Setup.exe,0\r\nlabel=" + label + "\r\n";
    if (!WriteFileBytes(work / "autorun.inf", autorun.data(), autorun.size()))
        return fail("%s: cannot be written", (work / "autorun.inf").string());

    // The project's disc files are copied after the build's own files, keeping their subfolders.
    for (const DiscFile& f : project.discFiles) {
        fs::create_directories((work / f.name).parent_path(), ec);
        if (!fs::copy_file(f.path, work / f.name, fs::copy_options::overwrite_existing, ec))
            return fail("%s: cannot be copied (%s)", f.path, ec.message());
    }
    std::string dsetupNote;
    // The runtime's dsetup.dll is added only when the project's disc files do not already hold
    // one, and only when there is a runtime.
    if (!project.bringsDsetup) {
        fs::path dsetup = runtime.empty() ? fs::path() : fs::path(runtime).parent_path() / "dsetup.dll";
        if (!runtime.empty() && fs::is_regular_file(dsetup, ec)) {
            std::vector<uint8_t> dll;
            if (!ReadFileBytes(dsetup.string(), &dll)) return fail("%s: cannot be read", dsetup.string());
            std::string why;
            // Only an unsigned dsetup.dll is stamped, since changing a signed file's header would
            // break its signature.
            if (epoch && !pe::IsSigned(dll) && !pe::SetTimestamp(&dll, *epoch, &why))
                return fail("%s: %s", dsetup.string(), why);
            if (signing) {
                if (!SignProgram(&dll, sign, work.string(), &why)) return fail("%s: %s", dsetup.string(), why);
                signedFiles.push_back("dsetup.dll");
            }
            if (!WriteFileBytes(work / "dsetup.dll", dll.data(), dll.size()))
                return fail("%s: cannot be written", (work / "dsetup.dll").string());
        } else if (!runtime.empty()) {
            dsetupNote = "no dsetup.dll next to the runtime: the disc relies on the system's";
        }
    }

    // Swap the finished folder in.
    const fs::path old = disc.string() + ".old-" + std::to_string(::getpid());
    // The old disc is moved aside first and deleted only after the new one is in place. If either
    // rename fails, the old one is moved back.
    bool hadOld = fs::exists(disc, ec);
    if (hadOld) fs::rename(disc, old, ec);
    if (!ec) fs::rename(work, disc, ec);
    if (ec) {
        if (hadOld) fs::rename(old, disc, ec);
        return fail("%s: cannot be put in place", disc.string());
    }
    if (hadOld) fs::remove_all(old, ec);

    std::printf("%s: disc folder written\n", disc.string().c_str());
    if (!runtime.empty()) {
        std::printf("  Setup.exe    %s with the project tree (%u bytes) as resource VGF 157; %s\n", runtime.c_str(),
                    treeBytes.Size(), note.c_str());
        const ProgramIdentity id = IdentityOf(project.tree);
        std::printf("               its manifest asks for %s; version %s of %s by %s\n", id.executionLevel.c_str(),
                    id.version.c_str(), id.productName.c_str(),
                    id.publisher.empty() ? "(no Publisher)" : id.publisher.c_str());
    }
    else
        std::printf("  project.vgf  the project tree (%u bytes); Setup.exe was NOT produced (--no-runtime)\n",
                    treeBytes.Size());
    std::printf("  Setup.pac    %zu entries, %.1f MB stored in %.1f MB (%s)\n", project.package.size(), last.bytesIn / 1e6,
                last.bytesOut / 1e6, core::PackMethodName(args.pack.method));
    std::printf("  autorun.inf\n");
    if (!project.discFiles.empty()) std::printf("  %zu files from the project's Disc folder\n", project.discFiles.size());
    if (!dsetupNote.empty()) std::printf("  note: %s\n", dsetupNote.c_str());
    if (signing) {
        std::string list;
        for (const std::string& f : signedFiles) list += (list.empty() ? "" : ", ") + f;
        std::printf("  signed with %s: %s%s\n", args.sign.c_str(), list.c_str(),
                    args.timestamp.empty() ? " (no time stamp)" : "");
    }
    return 0;
}

// A folder or a .yaml/.yml file is compiled, with warnings off. Anything else is read as a tree
// file or a program carrying one.
int Preview(int argc, char** argv) {
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kPreviewUsage, stdout), 0;
    Args args;
    if (!args.Parse(argc, argv, kPreviewUsage)) return 2;
    if (int r = Lacking("preview", args.positional, args.output, "DIR", "PROJECT")) return r;
    core::DataGroup tree;
    const std::string& in = args.positional[0];
    std::error_code ec;
    std::string ext = fs::path(in).extension().string();
    if (fs::is_directory(in, ec) || ext == ".yaml" || ext == ".yml") {
        CompiledProject project;
        CompileOptions options;
        options.warnings = false;
        if (!CompileProject(in, options, &project)) return 1;
        tree = project.tree;
    } else if (!LoadProjectTree(in, &tree)) {
        return 1;
    }
    std::vector<std::string> written, problems;
    // The wizard pictures are drawn only when there is no --after-switch.
    if (!WritePreview(tree, args.output, args.preview, &written)) return 1;
    // The wizard looks the same whatever the menu's state: drawn with the menu's first start only.
    if (args.preview.afterSwitch.empty() && !WriteWizardPreview(tree, args.output, &written, &problems)) return 1;
    // Files written go to standard output and text problems to standard error as warnings.
    // Problems do not change the exit code.
    for (const std::string& w : written) std::printf("%s\n", w.c_str());
    for (const std::string& p : problems) std::fprintf(stderr, "disctool: warning: %s\n", p.c_str());
    return 0;
}

// The volume label a build writes when the project names none.
std::string DefaultLabel(const core::DataGroup& tree) {
    // A [KEY] name becomes the default language's stored text, with no code-page conversion. The
    // result is compared byte for byte with autorun.inf's label, which the build wrote from the
    // same bytes.
    std::string label = tree.FindValue("ApplicationName") ? tree.FindValue("ApplicationName")->Text() : "";
    if (label.size() > 2 && label.front() == '[' && label.back() == ']')
        if (const core::DataGroup* languages = tree.FindGroup(schema::kLanguages))
            if (const core::DataValue* l = languages->FindValue(tree.GetValue("DefaultLanguage").Text()); l && l->Group())
                if (const core::DataValue* t = l->Group()->FindValue(label.substr(1, label.size() - 2))) label = t->Text();
    return label;
}

int DecompileCommand(int argc, char** argv) {
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kDecompileUsage, stdout), 0;
    Args args;
    if (!args.Parse(argc, argv, kDecompileUsage)) return 2;
    if (int r = Lacking("decompile", args.positional, args.output, "DIR", "SETUP.EXE")) return r;
    std::string input = args.positional[0];
    DecompileSource from;
    std::error_code ec;
    if (fs::is_directory(input, ec)) {
        // A disc folder: its program (or the tree a build without one wrote),
        // its package, its label and its other files.
        from.discFolder = input;
        // Setup.exe is preferred over project.vgf; input is left unchanged when the folder holds
        // neither.
        for (const char* name : {"Setup.exe", "project.vgf"})
            if (fs::is_regular_file(fs::path(input) / name, ec)) {
                input = (fs::path(input) / name).string();
                break;
            }
        if (input == from.discFolder)
            return Fail("%s: is a folder without Setup.exe (or project.vgf): not a disc folder", input.c_str()), 1;
    }
    core::DataGroup tree;
    if (!LoadProjectTree(input, &tree)) return 1;
    from.package = args.package;
    if (from.package.empty()) {
        // For a disc folder this is the folder's own Setup.pac.
        fs::path next = fs::path(input).parent_path() / "Setup.pac";
        if (fs::is_regular_file(next, ec)) from.package = next.string();
    }
    if (!from.discFolder.empty()) {
        const fs::path root(from.discFolder);
        std::vector<uint8_t> autorun;
        if (ReadFileBytes((root / "autorun.inf").string(), &autorun)) {
            const std::string text(autorun.begin(), autorun.end());
            // The label is searched after a line break, as the build always writes it after the
            // [autorun] line. The value runs to the next CR or LF, or to the end of the text.
            size_t at = text.find("\nlabel=");
            if (at != std::string::npos) {
                at += 7;
                const std::string label = text.substr(at, text.find_first_of("\r\n", at) - at);
                // The label is recorded only when it differs from what a build would write by
                // default (the first 32 bytes of the default label), so rebuilding without it
                // gives the same autorun.inf.
                if (label != DefaultLabel(tree).substr(0, 32)) from.label = label;
            }
        }
        // Files the build writes itself are skipped. dsetup.dll is not among them, so it becomes a
        // disc file and the rebuilt project brings it itself.
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string name = fs::relative(it->path(), root).generic_string();
            bool builds = false;  // what the build writes itself
            for (const char* own : {"Setup.exe", "Setup.pac", "autorun.inf", "project.vgf"}) builds |= name == own;
            if (!builds) from.discFiles.push_back(name);
        }
        std::sort(from.discFiles.begin(), from.discFiles.end());
    }
    if (!Decompile(tree, from, args.output)) return 1;
    std::printf("%s: project source written\n", (fs::path(args.output) / "project.yaml").string().c_str());
    if (!from.discFolder.empty()) {
        // The packing options are not in the tree: name the ones that give the same Setup.pac.
        std::string options;
        core::PackageFile package;
        if (!from.package.empty() && package.Open(from.package)) {
            // Only a block size other than the default, and the none or lzss methods, add options.
            // Any other method byte leaves the build's default.
            if (package.BlockSize() != core::PackOptions{}.blockSize)
                options += " --block-size " + std::to_string(package.BlockSize());
            if (package.Method() == core::PackMethodByte(core::PackMethod::None)) options += " --method none";
            else if (package.Method() == core::PackMethodByte(core::PackMethod::Lzss)) options += " --method lzss";
        }
        // A tree file rebuilds with --no-runtime. A program rebuilds with itself as the runtime,
        // so its other resources are kept.
        std::printf("  to build the same disc: disctool project build %s -o DISC %s%s\n", args.output.c_str(),
                    input.size() > 4 && input.substr(input.size() - 4) == ".vgf" ? "--no-runtime"
                                                                            : ("--runtime " + input).c_str(),
                    options.c_str());
    }
    return 0;
}

}  // namespace

bool LoadProjectTree(const std::string& path, core::DataGroup* tree) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadFileBytes(path, &bytes, &why)) return Fail("%s: %s", path.c_str(), why.c_str()), false;
    if (bytes.empty()) return Fail("%s: is empty, not a project tree or a program", path.c_str()), false;
    // A file starting with "MZ" is taken as a program, and its resource VGF 157 replaces the
    // bytes. Any other file is read as the tree itself.
    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        std::vector<pe::Resource> resources;
        if (!pe::ReadResources(bytes, &resources, &why)) return Fail("%s: %s", path.c_str(), why.c_str()), false;
        bool found = false;
        for (pe::Resource& r : resources)
            if (r.type == pe::ResourceId::Name("VGF") && r.name == pe::ResourceId::Number(157)) {
                bytes = std::move(r.data);
                found = true;
                break;
            }
        if (!found) return Fail("%s: carries no project (no resource VGF 157)", path.c_str()), false;
    }
    core::BinaryBuffer in(bytes.data(), uint32_t(bytes.size()), true);
    core::TreeReadError error;
    // A tree that ReadFrom rejects is reported with its reason and byte offset. Reading past the
    // end throws HException and is reported separately.
    try {
        if (!tree->ReadFrom(in, &error))
            return Fail("%s: not a valid project tree: %s at byte %u", path.c_str(), error.reason.c_str(), error.offset),
                   false;
    } catch (const core::HException&) {
        return Fail("%s: not a valid project tree: the record ends early", path.c_str()), false;
    }
    return true;
}

int RunProject(int argc, char** argv) {
    // Each subcommand gets the arguments from its own name on, so its argv[0] is the subcommand.
    if (argc < 2) return Usage(kUsage);
    std::string sub = argv[1];
    if (sub == "--help" || sub == "-h" || sub == "help") return std::fputs(kUsage, stdout), 0;
    if (sub == "new") return NewProject(argc - 1, argv + 1);
    if (sub == "check") return Check(argc - 1, argv + 1);
    if (sub == "build") return Build(argc - 1, argv + 1);
    if (sub == "preview") return Preview(argc - 1, argv + 1);
    if (sub == "decompile") return DecompileCommand(argc - 1, argv + 1);
    Fail("project: unknown subcommand '%s'", sub.c_str());
    return Usage(kUsage);
}

}  // namespace disctool
