// The programs-list entry ("Uninstall" key) and the application record that a
// project with "Installer: { Register: true }" installs. They are added to the
// project's registry tree as ordinary nodes, so the install writes them as
// install lines, a Cancel rolls them back and Setup.uni removes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_group.h"

namespace disctool {

// Where an install goes: the machine's places (administrators) or the user's own.
enum class InstallScope { PerMachine, PerUser };
// The project's words for them, as the root text value "InstallScope" holds them.
extern const char* const kInstallScopeNames[2];  // per-machine, per-user
bool ParseInstallScope(std::string_view text, InstallScope* scope);

struct Registration {
    InstallScope scope = InstallScope::PerMachine;
    std::string applicationId;  // ANSI; a project's own key may name it instead of "[ApplicationID]"
    std::string version;        // DisplayVersion; empty: not written
    std::string publisher;      // Publisher; empty: not written
    std::string installDate;    // YYYYMMDD
    uint32_t estimatedKb = 0;   // EstimatedSize
};

// Adds the nodes below registryRoot ("Install Target" of InstallerRegistry).
// Keys the project has already (in any letter case, its application key also
// by the literal ApplicationID) are shared, and a value it writes itself
// stays as it is. estimatedSizeAt receives the node names from registryRoot
// down to the EstimatedSize added (empty when the project writes its own).
// Returns "" or why the entry cannot be added.
std::string AddRegistration(core::DataGroup* registryRoot, const Registration& r,
                            std::vector<std::string>* estimatedSizeAt);

// Changes the EstimatedSize that AddRegistration added (found by at) to bytes.
bool SetEstimatedSize(core::DataGroup* registryRoot, const std::vector<std::string>& at, uint64_t bytes);

// Bytes as the programs list counts them: whole KB, rounded up.
uint32_t KiloBytes(uint64_t bytes);

// The build's time: SOURCE_DATE_EPOCH when it holds a number of seconds, else now.
int64_t BuildTime();
// The UTC day of a time as YYYYMMDD.
std::string DateStamp(int64_t secondsSince1970);

// A key path below a hive ("Software\...\Uninstall\X") that is an entry of
// the system's list of installed programs.
bool IsUninstallEntry(std::string_view keyPath);

// False when the program of a command line is a path (it has a folder or a
// placeholder) outside double quotes, which Windows splits at the first
// blank of a folder such as "C:\Program Files".
bool ProgramQuoted(std::string_view command);

}  // namespace disctool
