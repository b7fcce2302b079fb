#include "cli/arguments.hpp"

#include <cctype>
#include <cstdint>

#include "bitstring/format.hpp"

namespace bitstring {

std::string_view base_name(std::string_view invocation) {
    const std::size_t separator = invocation.find_last_of("/\\");
    return separator == std::string_view::npos ? invocation : invocation.substr(separator + 1);
}

const char* find_flag_argument(std::string_view name, std::span<const char* const> arguments) {
    const bool takes_value = name.ends_with('=');
    for (std::size_t i = 4; i < arguments.size(); ++i) {
        if (arguments[i] == nullptr) continue;
        const std::string_view argument(arguments[i]);
        if (takes_value ? argument.starts_with(name) : argument == name) return arguments[i];
    }
    return nullptr;
}

bool find_flag(std::string_view name, std::span<const char* const> arguments) {
    return find_flag_argument(name, arguments) != nullptr;
}

namespace {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

HexScan scan_hex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    HexScan scan;
    if (i >= text.size() || hex_digit_value(text[i]) < 0) return scan;  // nothing converts
    scan.converted = true;
    // A 0x prefix counts only when a hex digit follows; otherwise the scan
    // ends after the 0, which reads as the value 0.
    if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        if (i + 2 >= text.size() || hex_digit_value(text[i + 2]) < 0) return scan;
        i += 2;
    }
    // The C library converts through an unsigned 64-bit value: past its range
    // the result is all ones, whatever the sign; otherwise a minus sign
    // negates it.  The low 32 bits are stored.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = hex_digit_value(text[i]);
        if (digit < 0) break;
        if (digit != 0 || scan.significant_digits > 0) ++scan.significant_digits;
        if (magnitude > (UINT64_MAX >> 4)) overflow = true;
        magnitude = (magnitude << 4) | static_cast<std::uint64_t>(digit);
    }
    std::uint64_t result = overflow ? UINT64_MAX : (negative ? 0 - magnitude : magnitude);
    scan.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
    return scan;
}

bool is_valid_offset(const HexScan& scan) {
    return scan.converted && scan.significant_digits <= 8 && scan.value >= 0;
}

UnpackRange check_unpack_range(const HexScan& source, const HexScan& length) {
    UnpackRange range;
    if (!is_valid_offset(source) || source.value > ROM_IMAGE_SIZE - 1) {
        range.error = RangeError::source;
        return range;
    }
    range.source = source.value;
    if (!is_valid_offset(length)) {
        range.error = RangeError::length;
        return range;
    }
    range.length = length.value;
    if (range.length > MAX_BITSTRING_LENGTH) {
        range.length_cut = true;
        range.length = MAX_BITSTRING_LENGTH;
    }
    // Both are non-negative and bounded here, so the sum cannot overflow.  A
    // bitstring may end on the image's last byte, as the repacker writes it.
    if (range.source + range.length > ROM_IMAGE_SIZE) range.error = RangeError::length;
    return range;
}

}  // namespace bitstring
