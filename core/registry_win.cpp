#include "core/registry.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/exceptions.h"

namespace core {

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        Close();
        key_ = other.Detach();
    }
    return *this;
}

LONG RegistryKey::Open(HKEY parent, const char* path, REGSAM access) {
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(parent, path, 0, access, &opened);
    if (status == ERROR_SUCCESS) Attach(opened);
    return status;
}

LONG RegistryKey::Create(HKEY parent, const char* path, REGSAM access) {
    HKEY created = nullptr;
    LONG status =
        RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &created, nullptr);
    if (status == ERROR_SUCCESS) Attach(created);
    return status;
}

void RegistryKey::Close() {
    if (key_) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

void RegistryKey::Attach(HKEY key) {
    Close();
    key_ = key;
}

HKEY RegistryKey::Detach() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
}

std::optional<DWORD> RegistryKey::QueryType(const char* name) const {
    DWORD type = 0;
    if (!key_ || RegQueryValueExA(key_, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return std::nullopt;
    return type;
}

std::optional<uint32_t> RegistryKey::QueryDword(const char* name) const {
    DWORD type = 0, value = 0, size = sizeof value;
    if (!key_ ||
        RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::string> RegistryKey::QueryText(const char* name, bool expandable) const {
    if (!key_) return std::nullopt;
    auto wanted = [expandable](DWORD type) { return type == REG_SZ || (expandable && type == REG_EXPAND_SZ); };
    for (;;) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || !wanted(type))
            return std::nullopt;
        // One byte more: a value need not end with its terminator.
        std::unique_ptr<char[]> text(new char[size + 1]());
        DWORD got = size;
        LONG status = RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.get()), &got);
        if (status == ERROR_MORE_DATA) continue;  // it grew between the two calls
        if (status != ERROR_SUCCESS || !wanted(type)) return std::nullopt;
        return std::string(text.get());
    }
}

bool RegistryKey::SetDword(const char* name, uint32_t value) {
    DWORD v = value;
    return key_ && RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
                       ERROR_SUCCESS;
}

bool RegistryKey::SetString(const char* name, const char* text) {
    if (!key_ || !text) return false;
    DWORD size = DWORD(std::strlen(text) + 1);
    return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const char* name) {
    return key_ && RegDeleteValueA(key_, name) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteKeyIfEmpty(HKEY parent, const char* path) {
    RegistryKey key;
    if (key.Open(parent, path, KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
    char subkey[254];
    if (RegEnumKeyA(key.key_, 0, subkey, sizeof subkey) == ERROR_SUCCESS) return false;
    DWORD values = 0;
    if (RegQueryInfoKeyA(key.key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values > 0)
        return false;
    key.Close();
    return RegDeleteKeyA(parent, path) == ERROR_SUCCESS;
}

namespace {

// A GUID text the GUID class rejects leaves the field as it was.
void ReadGuid(const RegistryKey& key, const char* name, CQmGUID* out) {
    std::optional<std::string> text = key.QueryString(name);
    if (!text) return;
    try {
        *out = CQmGUID(*text);
    } catch (const CQmException&) {
    }
}

}  // namespace

void ApplicationRecord::Load(const char* id) {
    *this = ApplicationRecord();
    char path[512];
    std::snprintf(path, sizeof path, "Software\\Trelvo\\Autorun\\%s", id ? id : "");
    {
        RegistryKey key;
        if (key.Open(HKEY_CURRENT_USER, path) == ERROR_SUCCESS) {
            AppInstalled = key.QueryDword("AppInstalled").value_or(0) != 0;
            AppName = key.QueryString("AppName").value_or(std::string());
            InstalledFolder = key.QueryString("InstalledFolder").value_or(std::string());
        }
    }
    {
        RegistryKey key;
        if (key.Open(HKEY_CURRENT_USER, path) == ERROR_SUCCESS)
            CurrentLanguage = key.QueryString("CurrentLanguage").value_or(std::string());
    }
    std::snprintf(path, sizeof path, "Software\\Trelvo\\%s", id ? id : "");
    RegistryKey key;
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
        CQmGUID guid;
        try {
            guid = CQmGUID(*text);
        } catch (const CQmException&) {
            continue;
        }
        InputDeviceTypes.push_back(uint32_t{*type});
        InputDeviceGuids.push_back(guid);
    }
    key.Close();
    Loaded = true;
}

}  // namespace core
