/*
 * Keeps what an uninstall log is checked against: the SHA-256 of its bytes, stored as a string
 * value under the application's registry key, and a size-and-write-time stamp for each copied
 * file. FindLogDigest reads the digest back and StoreLogDigest writes it into a key that already
 * exists. DigestOfFile and FileStamp compute the values that are compared with what was stored.
 */
#include "installer/uninstall_log.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "core/file_systems.h"
#include "core/mount_table.h"
#include "core/os/handle.h"
#include "core/registry.h"
#include "core/registry_roots.h"
#include "core/sha256.h"

namespace installer {

std::string ApplicationKeyPath(const std::string& applicationId) {
    return "Software\\Trelvo\\Autorun\\" + applicationId;
}

std::optional<StoredDigest> FindLogDigest(const std::string& applicationId) {
    // The machine hive is tried before the user hive, so a per-machine digest wins. A hive whose
    // key cannot be opened, or whose key lacks the value, passes on to the next.
    for (const char* rootName : {core::kHiveLocalMachine, core::kHiveCurrentUser}) {
        core::RegistryKey key;
        if (key.Open(core::RootKeyByName(rootName), ApplicationKeyPath(applicationId).c_str()) != ERROR_SUCCESS)
            continue;
        if (std::optional<std::string> digest = key.QueryString(kLogDigestValue))
            return StoredDigest{rootName, *digest};
    }
    return std::nullopt;
}

bool StoreLogDigest(const std::string& rootName, const std::string& applicationId, const std::string& digest) {
    HKEY root = core::RootKeyByName(rootName);
    core::RegistryKey key;
    // A null root stops here before any key is opened.
    return root && key.Open(root, ApplicationKeyPath(applicationId).c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS &&
           key.SetString(kLogDigestValue, digest.c_str());
}

std::string DigestOfFile(const std::string& path) {
    core::os::UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();
    core::Sha256 hash;
    std::vector<char> block(1 << 16);
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        // A read that fails partway gives an empty result rather than the digest of the bytes read
        // so far, so a half-read file never matches a stored digest.
        if (!::ReadFile(file.Get(), block.data(), DWORD(block.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        hash.Update(block.data(), got);
    }
    return ok ? core::HexDigest(hash.Finish()) : std::string();
}

std::string FileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::string();
    char text[64];
    // Example: 5000 bytes with write time high 0x01d2 and low 0x3456789a gives
    // "5000|000001d23456789a".
    std::snprintf(text, sizeof text, "%llu|%08lx%08lx",
                  (unsigned long long)(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow),
                  (unsigned long)data.ftLastWriteTime.dwHighDateTime, (unsigned long)data.ftLastWriteTime.dwLowDateTime);
    return text;
}

std::string StampEntry(const std::string& path, const std::string& stamp) { return path + "|" + stamp; }

}  // namespace installer
