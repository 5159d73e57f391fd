// SHA-256 (FIPS 180-4) of a byte run, for the digest that lets an uninstall
// tell its own log from one written by somebody else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    std::array<uint8_t, 32> Finish();

private:
    void Block(const uint8_t* block);
    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t length_ = 0;
};

// The digest of data as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const void* data, size_t size);
std::string HexDigest(const std::array<uint8_t, 32>& digest);

}  // namespace core
