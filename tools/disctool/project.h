// Disc projects: a readable YAML source and the files it names, compiled into
// the binary project tree that Setup.exe carries, the entries of Setup.pac and
// the files of the disc folder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/data_group.h"
#include "core/package_writer.h"
#include "core/schema.h"

namespace disctool {

namespace schema = core::schema;

// The source file of a project given as its folder or as the file itself.
std::string ProjectSourcePath(const std::string& project);

struct DiscFile {
    std::string name;  // in the disc folder, "/" between folders
    std::string path;  // on this machine
};

struct CompiledProject {
    core::DataGroup tree;
    std::vector<core::PackInput> package;  // Setup.pac entries, in a stable order
    std::vector<DiscFile> discFiles;       // copied into the disc folder as they are
    std::string label;                     // volume label for autorun.inf (ANSI)
    bool bringsDsetup = false;             // the project's disc files hold dsetup.dll
    // With Installer: { Register: true }: what the install copies as far as
    // the compiler knows it, whether that includes Setup.exe (which will
    // carry the tree as well), and the nodes from InstallerRegistry's
    // "Install Target" to the EstimatedSize it wrote (empty: none).
    uint64_t installedBytes = 0;
    bool installsSetup = false;
    std::vector<std::string> estimatedSizeAt;
};

struct CompileOptions {
    bool warnings = true;
    // Sizes of the files the build writes onto the disc itself (Setup.exe,
    // dsetup.dll), by lower-case name, for the programs list's EstimatedSize.
    std::map<std::string, uint64_t> builtFiles;
};

// Reads and checks the project. Every problem goes to standard error as one
// line "file:line:column: message" (warnings say "warning:"); returns false
// when there was at least one error.
bool CompileProject(const std::string& project, const CompileOptions& options, CompiledProject* out,
                    int* warningCount = nullptr);

// The controller ID made from a name when the author gives none: a braced GUID
// text, always the same for the same name.
std::string ControllerIdFromName(const std::string& name);

// Settings of the project root: source key, kind and default (as it reads in a source).
struct SettingSpec {
    const char* name;
    enum Kind { Text, Bool, Int, Sound, LongText } kind;
    bool required;
};
const std::vector<SettingSpec>& RootSettings();

}  // namespace disctool

namespace disctool {

// A project tree from a tree file or from a Windows program that carries one
// (resource "VGF" 157); false after printing one line saying what is wrong.
bool LoadProjectTree(const std::string& path, core::DataGroup* tree);

// The machine a preview shows the menu on: the answers of the dependencies.
// The defaults are the first start on a fresh machine.
struct PreviewState {
    bool installed = false;
    bool admin = true;
    bool registryExists = false;  // registry-exists holds (registry-missing: the opposite)
    int directxVersion = 9;       // what directx-at-least compares with
    bool fileExists = true;
    bool programReturns = true;
    std::string afterSwitch;  // UTF-8; when set, every other language as it looks after switching from it
};

// Pictures of the menu of each language: "<language>.png" with every object
// at rest and "<language>-hot.png" with every object hot ("<language>-after-
// <from>..." after a switch). Greyed objects show Image4, hidden ones are not
// drawn, absent pictures are grey. Returns the files written.
bool WritePreview(const core::DataGroup& tree, const std::string& dir, const PreviewState& state,
                  std::vector<std::string>* written);

// The start of each language's preview file names (by the language's name
// as stored): letters, digits, "-" and "_" of its name, the rest "_", and
// "-2", "-3", ... when names meet.
std::map<std::string, std::string> PreviewFileNames(const core::DataGroup& tree);

// The installer wizard's pages of each language ("<language>-wizard-01-
// welcome.png", ...) in the geometry of the runtime's dialogs, when the
// project has an installer. Each text that is missing or does not fit its
// control is drawn in red or framed in red and named in *problems.
bool WriteWizardPreview(const core::DataGroup& tree, const std::string& dir, std::vector<std::string>* written,
                        std::vector<std::string>* problems);

// Where a decompiled tree came from besides the tree itself.
struct DecompileSource {
    std::string package;                // Setup.pac whose entries fill the payload ("" for none)
    std::string discFolder;             // the disc folder, when one was given
    std::vector<std::string> discFiles;  // its own files ("/" between folders), copied to disc/
    std::optional<std::string> label;   // autorun.inf's label (ANSI), when it differs from the default
};

// Writes project.yaml and the pictures, sounds, payload, package and disc
// files it names into dir.
bool Decompile(const core::DataGroup& tree, const DecompileSource& from, const std::string& dir);

}  // namespace disctool
