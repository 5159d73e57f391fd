// What makes an uninstall log trustworthy: the digest of Setup.uni that the
// install stores where only the installing account can write (the
// application's key in the install's own hive), and the size and time of
// each file it copied, so that a file the user changed afterwards is kept.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installer {

// "Software\Trelvo\Autorun\" + applicationId: the application's own key.
std::string ApplicationKeyPath(const std::string& applicationId);

// Setup.uni's digest: a REG_SZ value of the application's key, 64 lower-case
// hexadecimal digits of the SHA-256 of the file's bytes.
inline constexpr char kLogDigestValue[] = "UninstallLogDigest";

struct StoredDigest {
    std::string rootName;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
    std::string digest;
};

// The digest stored for the application: HKEY_LOCAL_MACHINE's (a per-machine
// install) before HKEY_CURRENT_USER's; none for an install made before logs
// had digests.
std::optional<StoredDigest> FindLogDigest(const std::string& applicationId);

// Writes digest into the application's key under rootName, which must exist.
bool StoreLogDigest(const std::string& rootName, const std::string& applicationId, const std::string& digest);

// The digest of a file's bytes; empty when it cannot be read.
std::string DigestOfFile(const std::string& path);

// A copied file's stamp: "size|time" (decimal bytes, the last write time as
// 16 hexadecimal digits); empty when the file is not there.
std::string FileStamp(const std::string& path);

// Setup.uni's "Stamps" entries are "path|size|time".
std::string StampEntry(const std::string& path, const std::string& stamp);

}  // namespace installer
