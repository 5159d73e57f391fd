#include "installer/application_record.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/exceptions.h"
#include "core/registry.h"

namespace installer {

namespace {

// A GUID text the GUID class rejects leaves the field as it was.
void ReadGuid(const core::RegistryKey& key, const char* name, core::CQmGUID* out) {
    std::optional<std::string> text = key.QueryString(name);
    if (!text) return;
    try {
        *out = core::CQmGUID(*text);
    } catch (const core::CQmException&) {
    }
}

}  // namespace

void ApplicationRecord::Load(const char* id) {
    *this = ApplicationRecord();
    char path[512];
    std::snprintf(path, sizeof path, "Software\\Trelvo\\Autorun\\%s", id ? id : "");
    {
        core::RegistryKey key;
        if (key.Open(HKEY_CURRENT_USER, path) == ERROR_SUCCESS) {
            AppInstalled = key.QueryDword("AppInstalled").value_or(0) != 0;
            AppName = key.QueryString("AppName").value_or(std::string());
            InstalledFolder = key.QueryString("InstalledFolder").value_or(std::string());
        }
    }
    {
        core::RegistryKey key;
        if (key.Open(HKEY_CURRENT_USER, path) == ERROR_SUCCESS)
            CurrentLanguage = key.QueryString("CurrentLanguage").value_or(std::string());
    }
    std::snprintf(path, sizeof path, "Software\\Trelvo\\%s", id ? id : "");
    core::RegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) return;
    ReadGuid(key, "Video_Device", &VideoDevice);
    ReadGuid(key, "Video_Driver", &VideoDriver);
    VideoWidth = key.QueryDword("Video_Width").value_or(0);
    VideoHeight = key.QueryDword("Video_Height").value_or(0);
    VideoDepth = key.QueryDword("Video_Depth").value_or(0);
    VideoWindowed = key.QueryDword("Video_Windowed").value_or(0) != 0;
    VideoFSAA = key.QueryDword("Video_FSAA").value_or(0) != 0;
    char name[64], other[64];
    for (int i = 1; i <= kMaxInputPairs; ++i) {
        std::snprintf(name, sizeof name, "Input_Key%i", i);
        std::snprintf(other, sizeof other, "Input_Device%i", i);
        std::optional<uint32_t> inputKey = key.QueryDword(name), device = key.QueryDword(other);
        if (!inputKey || !device) break;
        InputKeys[i - 1] = *inputKey;
        InputDevices[i - 1] = *device;
        InputPairCount = uint32_t(i);
    }
    // The count comes from the registry: bound it so a damaged value cannot hang the start.
    uint32_t count = key.QueryDword("Input_GUIDCount").value_or(0);
    if (count > kMaxInputDevices) count = kMaxInputDevices;
    for (uint32_t i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "Input_GUID%u", unsigned(i));
        std::snprintf(other, sizeof other, "Input_GUID%uType", unsigned(i));
        std::optional<std::string> text = key.QueryString(name);
        std::optional<uint32_t> type = key.QueryDword(other);
        if (!text || !type) continue;
        core::CQmGUID guid;
        try {
            guid = core::CQmGUID(*text);
        } catch (const core::CQmException&) {
            continue;
        }
        InputDeviceTypes.push_back(*type);
        InputDeviceGuids.push_back(guid);
    }
    key.Close();
    Loaded = true;
}

}  // namespace installer
