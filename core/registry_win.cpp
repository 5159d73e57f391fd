/*
 * Implements RegistryKey over the ANSI Win32 registry calls. Open or Create fills the one owned
 * handle, the typed getters and setters act on it, and Close, the destructor, Attach or move
 * assignment release it. Every value call fails, or reads as 0 or empty, when no key is open.
 * Typed reads check the stored type first, so a value of another type reads as 0 or empty, never
 * as misread bytes.
 */
#include "core/registry.h"

#include <cstring>

namespace core {

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Without this check, Close would release the handle that Detach then hands back, leaving this
    // key holding a closed handle.
    if (this != &other) {
        Close();
        key_ = other.Detach();
    }
    return *this;
}

bool RegistryKey::Open(const char* path, bool readOnly, HKEY root) {
    if (key_) return false;
    HKEY opened = nullptr;
    // A read-only open gets KEY_READ; otherwise full access, which SetDword, SetString and
    // DeleteValue need.
    if (RegOpenKeyExA(root, path, 0, readOnly ? KEY_READ : KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return false;
    key_ = opened;
    return true;
}

bool RegistryKey::Create(const char* path, HKEY root) {
    if (key_) return false;
    HKEY created = nullptr;
    if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
        return false;
    key_ = created;
    return true;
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

// Passing no buffer asks only for the type; false when no key is open or the value does not exist.
bool RegistryKey::ValueType(const char* name, DWORD* type) const {
    return key_ && RegQueryValueExA(key_, name, nullptr, type, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryKey::IsDword(const char* name) const {
    DWORD type = 0;
    return ValueType(name, &type) && type == REG_DWORD;
}

uint32_t RegistryKey::GetDword(const char* name) const {
    if (!IsDword(name)) return 0;
    // size starts at 4 bytes, the width of a REG_DWORD.
    DWORD value = 0, size = sizeof value;
    if (RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

bool RegistryKey::SetDword(const char* name, uint32_t value) {
    DWORD v = value;
    return key_ && RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
                       ERROR_SUCCESS;
}

bool RegistryKey::IsString(const char* name) const {
    DWORD type = 0;
    return ValueType(name, &type) && type == REG_SZ;
}

std::string RegistryKey::GetString(const char* name) const {
    if (!IsString(name)) return std::string();
    char buffer[257] = {};
    // Allowing 256 bytes and keeping a spare zero means a value over 256 bytes fails the query and
    // reads as empty.
    DWORD size = 256;
    if (RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return std::string();
    // size counts the terminator when the store holds one: "abc" saved as 4 bytes sets buffer[4]
    // to zero.
    buffer[size < 256 ? size : 256] = 0;
    return std::string(buffer);
}

bool RegistryKey::SetString(const char* name, const char* text) {
    if (!key_ || !text) return false;
    // REG_SZ data includes its terminating null, so "abc" is written as 4 bytes.
    DWORD size = DWORD(std::strlen(text) + 1);
    return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const char* name) {
    return key_ && RegDeleteValueA(key_, name) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteKeyIfEmpty(const char* path, HKEY root) {
    RegistryKey key;
    if (!key.Open(path, false, root)) return false;
    char subkey[254];
    // Success at index 0 means at least one subkey exists, so the key is kept.
    if (RegEnumKeyA(key.key_, 0, subkey, sizeof subkey) == ERROR_SUCCESS) return false;
    DWORD values = 0;
    if (RegQueryInfoKeyA(key.key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values > 0)
        return false;
    // Releases this object's own handle on the key before it is deleted by path from root.
    key.Close();
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}
}  // namespace core
