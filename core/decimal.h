// Decimal numbers as texts write them: project values, ini entries and the
// fields of install lines all go through this one reader.
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

// Blanks (space, tab, line breaks, vertical tab, form feed), an optional
// sign, then the digits up to the first other character; 0 when no digit
// follows. A number beyond int64_t's range stops at the nearer end of it:
// a text never reads as a different, smaller number.
int64_t ParseDecimal(std::string_view text);

// The same, held to int32_t's range.
int32_t ParseDecimalInt32(std::string_view text);

// A registry DWORD, read as strtoul reads an unsigned long of 32 bits: a
// minus sign negates in 32 bits ("-1" is 0xFFFFFFFF, the value as REG_DWORD
// shows a negative number), and a number whose digits exceed 0xFFFFFFFF
// gives 0xFFFFFFFF.
uint32_t ParseDecimalDword(std::string_view text);

}  // namespace core
