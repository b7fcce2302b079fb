// Arguments target: on any text, scan_hex and parse_hex agree with the C
// library's "%x" scan (into an unsigned int, read as a signed 32-bit value),
// and is_valid_offset agrees with a computation of its own: the text
// converts, its value is not negative, and its magnitude fits in eight hex
// digits (checked with strtoull).
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/arguments.hpp"
#include "fuzz_check.hpp"
#include "parse_hex.hpp"

namespace {

using namespace bitstring;

// The magnitude after the white space and the sign fits in 32 bits.
bool magnitude_fits_eight_digits(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (*text == '+' || *text == '-') ++text;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(text, nullptr, 16);
    return errno != ERANGE && magnitude <= 0xFFFFFFFFull;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tools see their arguments as C strings: the text ends at the first NUL.
    const std::string copy(reinterpret_cast<const char*>(data), size);
    const char* text = copy.c_str();

    unsigned int scanned = 0;
    const bool c_converted = std::sscanf(text, "%x", &scanned) == 1;
    const auto c_value = std::bit_cast<std::int32_t>(scanned);

    const HexScan scan = scan_hex(text);
    fuzz::check(scan.converted == c_converted, "scan_hex converts exactly when \"%x\" does");
    if (c_converted) fuzz::check(scan.value == c_value, "scan_hex gives the value of \"%x\"");

    constexpr std::int32_t UNTOUCHED = 0x5A5A5A5A;
    std::int32_t target = UNTOUCHED;
    fuzz::check(parse_hex(text, target) == c_converted, "parse_hex reports the conversion");
    fuzz::check(target == (c_converted ? c_value : UNTOUCHED),
                "parse_hex stores the value, or leaves the target when nothing converts");

    const bool expected_valid = c_converted && c_value >= 0 && magnitude_fits_eight_digits(text);
    fuzz::check(is_valid_offset(scan) == expected_valid,
                "is_valid_offset: converted, at most 8 significant digits, not negative");
    return 0;
}
