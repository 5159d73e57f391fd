/*
 * Reads decimal text into 64-bit integers and narrows them. ParseDecimal stops at the nearer
 * int64_t end, the int32_t form clamps that result, and the DWORD form wraps negative values into
 * 32 unsigned bits.
 */
#include "core/decimal.h"

#include <limits>

namespace core {

int64_t ParseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The negative side holds one more than the positive one.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = unsigned(text[i] - '0');
        // Stops growing once one more digit would pass limit, because magnitude*10+digit > limit
        // exactly when magnitude > (limit-digit)/10. "-9223372036854775808" reaches 2^63, and the
        // negation in the return gives the int64_t minimum.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

int32_t ParseDecimalInt32(std::string_view text) {
    const int64_t n = ParseDecimal(text);
    if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(n);
}

uint32_t ParseDecimalDword(std::string_view text) {
    const int64_t n = ParseDecimal(text);
    const uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    if (magnitude > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    // Example: "-5" gives 0xFFFFFFFB, while "-4294967296" has too large a magnitude and gives
    // 0xFFFFFFFF.
    return n < 0 ? 0u - uint32_t(magnitude) : uint32_t(magnitude);
}

}  // namespace core
