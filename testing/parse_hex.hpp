// The "%x" scan as the C library's sscanf stores it, for the tests and the
// fuzz target that hold scan_hex to the C library.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/arguments.hpp"

namespace bitstring {

// Stores the scanned value into target when the text converts; otherwise
// leaves target as it was.  Returns whether it converted.
inline bool parse_hex(std::string_view text, std::int32_t& target) {
    const HexScan scan = scan_hex(text);
    if (scan.converted) target = scan.value;
    return scan.converted;
}

}  // namespace bitstring
