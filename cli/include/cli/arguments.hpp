// The argument grammar both tools share: invocation name, flags and
// hexadecimal numbers, and the unpacker's range check.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace bitstring {

// The invocation name without its directory part; both '/' and '\' end it.
std::string_view base_name(std::string_view invocation);

// The first argument from position 4 on (where the flags go) that is `name`
// or, for a name that ends with '=' ("-max="), that starts with it; null
// when there is none.
const char* find_flag_argument(std::string_view name, std::span<const char* const> arguments);

// True when find_flag_argument finds the flag.
bool find_flag(std::string_view name, std::span<const char* const> arguments);

// The outcome of the "%x" scan of a text.
struct HexScan {
    bool converted = false;     // the text held a hex digit where the scan looks
    int significant_digits = 0; // digits after leading zeros (sign and 0x not counted)
    std::int32_t value = 0;     // the scan's result as a signed 32-bit value
};

// Scans text as the C library's "%x" does: leading white space, an optional
// sign, an optional 0x or 0X, hex digits up to the first other character.
HexScan scan_hex(std::string_view text);

// A value the tools accept as an offset or a length: converted, at most
// eight significant digits and not negative.
bool is_valid_offset(const HexScan& scan);

// The unpacker's decision on its source and length arguments.
enum class RangeError { none, source, length };
struct UnpackRange {
    RangeError error = RangeError::none;
    bool length_cut = false;  // the length was above MAX_BITSTRING_LENGTH and is cut to it
    std::int32_t source = 0;
    std::int32_t length = 0;  // after the cut
};

// Checks source and length in the unpacker's order: the source, then the
// length itself, its cut to MAX_BITSTRING_LENGTH, then their sum.  An
// accepted range keeps every byte from source to source + length - 1 inside
// the image: the bitstring may end on its last byte, and the byte after it,
// which the last token may read, then lies past the image's end (FF).
UnpackRange check_unpack_range(const HexScan& source, const HexScan& length);

}  // namespace bitstring
