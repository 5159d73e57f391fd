// The record an install leaves under Software\Trelvo\Autorun\<ID> (installed
// flag, name, folder, language) with the application's own settings under
// Software\Trelvo\<ID>: read by the removal and by a restarted menu.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/guid.h"

namespace installer {

class ApplicationRecord {
public:
    static constexpr int kMaxInputPairs = 256;
    static constexpr uint32_t kMaxInputDevices = 4096;

    ApplicationRecord() = default;
    explicit ApplicationRecord(const char* id) { Load(id); }
    void Load(const char* id);

    bool IsInstalled() const { return AppInstalled; }
    std::string GetInstalledFolder() const { return InstalledFolder; }

    bool AppInstalled = false;
    bool Loaded = false;
    std::string AppName;
    std::string CurrentLanguage;
    std::string InstalledFolder;
    core::CQmGUID VideoDevice;
    core::CQmGUID VideoDriver;
    uint32_t VideoWidth = 0;
    uint32_t VideoHeight = 0;
    uint32_t VideoDepth = 0;
    bool VideoWindowed = false;
    bool VideoFSAA = false;
    uint32_t InputKeys[kMaxInputPairs] = {};
    uint32_t InputDevices[kMaxInputPairs] = {};
    uint32_t InputPairCount = 0;
    std::vector<uint32_t> InputDeviceTypes;
    std::vector<core::CQmGUID> InputDeviceGuids;
};

}  // namespace installer
