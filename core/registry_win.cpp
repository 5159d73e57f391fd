#include "core/registry.h"

#include <cstring>
#include <memory>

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
}  // namespace core
