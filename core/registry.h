// The registry store: one open key with typed value access.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {

// The one way into the registry: a move-only owner of an open key.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(other.Detach()) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept;

    // The Win32 error (ERROR_SUCCESS when opened). The key held so far is
    // replaced only on success, so a failed attempt leaves it usable.
    LONG Open(HKEY parent, const char* path, REGSAM access = KEY_READ);
    // Opens the key, making it and any missing keys above it first.
    LONG Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS);
    void Close();
    bool IsOpen() const { return key_ != nullptr; }
    HKEY Handle() const { return key_; }
    void Attach(HKEY key);
    HKEY Detach();

    // Nothing when the value is missing or of another type, so a missing
    // value is told apart from 0 or "".
    std::optional<DWORD> QueryType(const char* name) const;
    std::optional<uint32_t> QueryDword(const char* name) const;
    // A REG_SZ value of any length, up to its first zero byte.
    std::optional<std::string> QueryString(const char* name) const { return QueryText(name, false); }
    // REG_SZ or REG_EXPAND_SZ, as stored (not expanded).
    std::optional<std::string> QueryExpandableString(const char* name) const { return QueryText(name, true); }
    bool SetDword(const char* name, uint32_t value);
    bool SetString(const char* name, const char* text);
    bool DeleteValue(const char* name);

    // Deletes parent\path when it has neither subkeys nor values.
    static bool DeleteKeyIfEmpty(HKEY parent, const char* path);

private:
    std::optional<std::string> QueryText(const char* name, bool expandable) const;
    HKEY key_ = nullptr;
};

}  // namespace core

#endif  // _WIN32
