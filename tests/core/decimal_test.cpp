// The one decimal reader, in its three widths: where a number stops, what
// is read as no number, and that a number too long for its type stops at the
// end of the range instead of wrapping round to another number.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/decimal.h"

namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

TEST(Decimal, CasesInAllWidths) {
    static const struct {
        const char* text;
        int64_t wide;
        int32_t int32;
        uint32_t dword;
    } kCases[] = {
        // no digits
        {"", 0, 0, 0},
        {"x1", 0, 0, 0},
        {"-", 0, 0, 0},
        {"+", 0, 0, 0},
        {"- 5", 0, 0, 0},
        {"--5", 0, 0, 0},
        // blanks, sign, and trailing junk that ends the number
        {"7", 7, 7, 7},
        {"+7", 7, 7, 7},
        {"  -12x", -12, -12, 0xFFFFFFF4u},
        {"\t\r\n\v\f 42", 42, 42, 42},
        {"12abc", 12, 12, 12},
        {"3 4", 3, 3, 3},
        {"0x10", 0, 0, 0},
        {"007", 7, 7, 7},
        {"-0", 0, 0, 0},
        // the ends of 32 bits
        {"2147483647", 2147483647, kMax32, 2147483647u},
        {"2147483648", 2147483648, kMax32, 2147483648u},
        {"-2147483648", -2147483648LL, kMin32, 0x80000000u},
        {"-2147483649", -2147483649LL, kMin32, 0x7FFFFFFFu},
        {"4294967295", 4294967295LL, kMax32, 0xFFFFFFFFu},
        {"-1", -1, -1, 0xFFFFFFFFu},
        {"-4294967295", -4294967295LL, kMin32, 1u},
        // past 32 bits: a DWORD stops at its largest value (it used to wrap to 0)
        {"4294967296", 4294967296LL, kMax32, 0xFFFFFFFFu},
        {"-4294967296", -4294967296LL, kMin32, 0xFFFFFFFFu},
        {"99999999999", 99999999999LL, kMax32, 0xFFFFFFFFu},
        // the ends of 64 bits, and past them
        {"9223372036854775807", kMax64, kMax32, 0xFFFFFFFFu},
        {"9223372036854775808", kMax64, kMax32, 0xFFFFFFFFu},
        {"-9223372036854775808", kMin64, kMin32, 0xFFFFFFFFu},
        {"-9223372036854775809", kMin64, kMin32, 0xFFFFFFFFu},
        {"184467440737095516161844674407370955161", kMax64, kMax32, 0xFFFFFFFFu},
        {"-99999999999999999999999999999999999999x", kMin64, kMin32, 0xFFFFFFFFu},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": \"" << c.text << "\"");
        EXPECT_EQ(core::ParseDecimal(c.text), c.wide);
        EXPECT_EQ(core::ParseDecimalInt32(c.text), c.int32);
        EXPECT_EQ(core::ParseDecimalDword(c.text), c.dword);
    }
}

TEST(Decimal, ReadsOnlyItsView) {
    // A view into a longer text ends where the view ends, not at a NUL.
    const std::string_view text("12345", 3);
    EXPECT_EQ(core::ParseDecimal(text), 123);
    EXPECT_EQ(core::ParseDecimal(std::string_view("9", 0)), 0);
}

}  // namespace
