/*
 * Converts between the braced 38-character GUID text and the 16 bytes CQmGUID keeps, in which the
 * first three groups are stored with reversed byte order. The text constructor lower-cases the
 * text, checks the braces and dashes, reads the hex pairs with its own parser and throws
 * CQmException on bad text. Both constructors record whether every byte is zero.
 */
#include "core/guid.h"

#include <cstdio>
#include <cstring>

#include "core/exceptions.h"
#include "core/text.h"

namespace core {

namespace {

// Gives the value of one hex digit in either case, or -1 so that the caller rejects the text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ComputeNull(const uint8_t* b) {
    for (int i = 0; i < 16; ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace

bool ParseGuidText(std::string_view inner, uint8_t bytes[16]) {
    if (inner.size() != 36) return false;
    for (size_t dash : {8u, 13u, 18u, 23u})
        if (inner[dash] != '-') return false;
    uint8_t raw[16];
    size_t n = 0;
    // Each pass reads one hex pair and skips the dash positions; the extra ++i at the end steps
    // over the pair's second digit.
    for (size_t i = 0; i < 36 && n < 16; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        int hi = HexDigit(inner[i]), lo = HexDigit(inner[i + 1]);
        if (hi < 0 || lo < 0) return false;
        raw[n++] = uint8_t(hi * 16 + lo);
        ++i;
    }
    // The text is big-endian in its first three groups; the layout is not.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // Example: "00112233-4455-6677-8899-aabbccddeeff" is stored as 33 22 11 00 55 44 77 66 88 99
    // aa bb cc dd ee ff, and ToString prints it back in upper case.
    for (int i = 0; i < 16; ++i) bytes[i] = raw[order[i]];
    return true;
}

CQmGUID::CQmGUID(const uint8_t bytes[16]) {
    std::memcpy(bytes_, bytes, 16);
    isNull_ = ComputeNull(bytes_);
}

CQmGUID::CQmGUID(std::string_view text) {
    // Only the first 38 characters take part, so anything after the closing brace is ignored.
    std::string lower = ToLowerAscii(text.substr(0, 38));
    bool ok = lower.size() == 38 && lower.front() == '{' && lower.back() == '}';
    // Our own reading on every system: it takes what the system's UUID
    // conversion takes, and Setup.exe starts without the RPC library.
    ok = ok && ParseGuidText(std::string_view(lower).substr(1, 36), bytes_);
    if (!ok) throw CQmException(kInvalidGuidMessage);
    isNull_ = ComputeNull(bytes_);
}

std::string CQmGUID::ToString() const {
    const uint8_t* b = bytes_;
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

bool CQmGUID::operator==(const CQmGUID& other) const { return std::memcmp(bytes_, other.bytes_, 16) == 0; }

}  // namespace core
