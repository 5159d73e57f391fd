/*
 * Fills the record from two registry keys under HKEY_CURRENT_USER named by the ID: the install
 * record under the Autorun key, then the application's settings key. Load first resets every
 * field, so a key that will not open leaves the defaults, and Loaded turns true only once the
 * settings key has opened and been read through. A GUID text that the GUID class rejects is passed
 * over and never thrown on.
 */
#include "installer/application_record.h"

#include <cstdio>

#include "core/exceptions.h"
#include "core/registry.h"

namespace installer {

namespace {

// A GUID text the GUID class rejects leaves the field as it was.
void ReadGuid(const core::RegistryKey& key, const char* name, core::CQmGUID* out) {
    if (!key.IsString(name)) return;
    try {
        *out = core::CQmGUID(key.GetString(name));
    } catch (const core::CQmException&) {
    }
}

}  // namespace

void ApplicationRecord::Load(const char* id) {
    *this = ApplicationRecord();
    char path[512];
    // A null id gives a path ending in an empty name; a path longer than 511 bytes is cut short by
    // snprintf.
    std::snprintf(path, sizeof path, "Software\\Trelvo\\Autorun\\%s", id ? id : "");
    {
        core::RegistryKey key;
        if (key.Open(path, true, HKEY_CURRENT_USER)) {
            AppInstalled = key.GetDword("AppInstalled") != 0;
            AppName = key.GetString("AppName");
            InstalledFolder = key.GetString("InstalledFolder");
        }
    }
    {
        core::RegistryKey key;
        if (key.Open(path, true, HKEY_CURRENT_USER)) CurrentLanguage = key.GetString("CurrentLanguage");
    }
    std::snprintf(path, sizeof path, "Software\\Trelvo\\%s", id ? id : "");
    core::RegistryKey key;
    if (!key.Open(path, true, HKEY_CURRENT_USER)) return;
    ReadGuid(key, "Video_Device", &VideoDevice);
    ReadGuid(key, "Video_Driver", &VideoDriver);
    VideoWidth = key.GetDword("Video_Width");
    VideoHeight = key.GetDword("Video_Height");
    VideoDepth = key.GetDword("Video_Depth");
    VideoWindowed = key.GetDword("Video_Windowed") != 0;
    VideoFSAA = key.GetDword("Video_FSAA") != 0;
    char name[64], other[64];
    // Pairs are read from 1 upward and stop at the first number where either value is missing or
    // not a DWORD. So with Key1, Key2 and Key4 present, InputPairCount is 2.
    for (int i = 1; i <= kMaxInputPairs; ++i) {
        std::snprintf(name, sizeof name, "Input_Key%i", i);
        std::snprintf(other, sizeof other, "Input_Device%i", i);
        if (!key.IsDword(name) || !key.IsDword(other)) break;
        InputKeys[i - 1] = key.GetDword(name);
        InputDevices[i - 1] = key.GetDword(other);
        InputPairCount = uint32_t(i);
    }
    // The count comes from the registry: bound it so a damaged value cannot hang the start.
    uint32_t count = key.GetDword("Input_GUIDCount");
    if (count > kMaxInputDevices) count = kMaxInputDevices;
    // Unlike the pairs, a missing or unreadable entry is skipped and the later ones are still
    // read. Index n in the two vectors then need not be registry number n+1.
    for (uint32_t i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "Input_GUID%u", unsigned(i));
        std::snprintf(other, sizeof other, "Input_GUID%uType", unsigned(i));
        if (!key.IsString(name) || !key.IsDword(other)) continue;
        core::CQmGUID guid;
        try {
            guid = core::CQmGUID(key.GetString(name));
        } catch (const core::CQmException&) {
            continue;
        }
        // Both vectors are pushed only after the GUID has parsed, so they always grow together and
        // keep the same length.
        InputDeviceTypes.push_back(key.GetDword(other));
        InputDeviceGuids.push_back(guid);
    }
    key.Close();
    Loaded = true;
}

}  // namespace installer
