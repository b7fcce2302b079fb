// Decode target: any bytes as the image bytes at the source offset, with any
// source and length argument (negative, more than eight digits, or without a
// digit), passed through the unpacker's own range checks.  An accepted range
// must lie inside the image, and decoding it must give the same data (and
// listing) as the reference decoder while reading nothing outside the region.
//
// Input layout:
//   byte 0      flags (see below)
//   bytes 1-4   source value, little endian
//   bytes 5-8   length value, little endian
//   bytes 9-    image bytes from the source offset on (zeros after them)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "fuzz_check.hpp"
#include "support/reference_decoder.hpp"

namespace {

using namespace bitstring;

constexpr std::size_t HEADER_SIZE = 9;

enum Flag : std::uint8_t {
    SOURCE_MINUS = 1 << 0,     // a leading minus sign
    LENGTH_MINUS = 1 << 1,
    SOURCE_NO_DIGIT = 1 << 2,  // the text holds no digit at all
    LENGTH_NO_DIGIT = 1 << 3,
    SOURCE_NINE_DIGITS = 1 << 4,  // a ninth significant digit in front
    LENGTH_NINE_DIGITS = 1 << 5,
    WITH_LISTING = 1 << 6,
};

std::uint32_t read_u32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The argument text as a user might type it.
std::string argument_text(std::uint32_t value, bool minus, bool no_digit, bool nine_digits) {
    std::string text = minus ? "-" : "";
    if (no_digit) return text + "k";
    char digits[16];
    std::snprintf(digits, sizeof digits, "%s%08X", nine_digits ? "1" : "", value);
    return text + digits;
}

// What an argument means by the tools' rules, computed apart from scan_hex:
// usable when it has a digit, at most eight significant ones, and its
// 32-bit value (a minus sign negates modulo 2^32) is not negative.
struct Expected {
    bool usable;
    std::int32_t value;
};

Expected expected_argument(std::uint32_t value, bool minus, bool no_digit, bool nine_digits) {
    const std::uint32_t stored = minus ? 0u - value : value;
    const auto signed_value = static_cast<std::int32_t>(stored);
    return {!no_digit && !nine_digits && signed_value >= 0, signed_value};
}

void check_range_decision(const UnpackRange& range, const Expected& source,
                          const Expected& length) {
    const bool source_ok = source.usable && source.value <= ROM_IMAGE_SIZE - 1;
    if (!source_ok) {
        fuzz::check(range.error == RangeError::source, "a bad source is refused as the source");
        return;
    }
    fuzz::check(range.error != RangeError::source, "a good source is accepted");
    if (!length.usable) {
        fuzz::check(range.error == RangeError::length && !range.length_cut,
                    "a bad length is refused without the cut message");
        return;
    }
    const bool cut = length.value > MAX_BITSTRING_LENGTH;
    fuzz::check(range.length_cut == cut, "the cut happens exactly above 0x2000");
    const std::int64_t cut_length = cut ? MAX_BITSTRING_LENGTH : length.value;
    const bool fits = static_cast<std::int64_t>(source.value) + cut_length <= ROM_IMAGE_SIZE;
    fuzz::check((range.error == RangeError::none) == fits, "the sum is checked against 0x40010");
    if (fits) {
        fuzz::check(range.source == source.value && range.length == cut_length,
                    "an accepted range keeps its values");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER_SIZE) return 0;
    const std::uint8_t flags = data[0];
    const std::uint32_t source_value = read_u32(data + 1);
    const std::uint32_t length_value = read_u32(data + 5);
    const bool source_minus = (flags & SOURCE_MINUS) != 0;
    const bool length_minus = (flags & LENGTH_MINUS) != 0;
    const bool source_no_digit = (flags & SOURCE_NO_DIGIT) != 0;
    const bool length_no_digit = (flags & LENGTH_NO_DIGIT) != 0;
    const bool source_nine = (flags & SOURCE_NINE_DIGITS) != 0;
    const bool length_nine = (flags & LENGTH_NINE_DIGITS) != 0;

    const std::string source_text =
        argument_text(source_value, source_minus, source_no_digit, source_nine);
    const std::string length_text =
        argument_text(length_value, length_minus, length_no_digit, length_nine);
    const UnpackRange range = check_unpack_range(scan_hex(source_text), scan_hex(length_text));
    check_range_decision(
        range, expected_argument(source_value, source_minus, source_no_digit, source_nine),
        expected_argument(length_value, length_minus, length_no_digit, length_nine));
    if (range.error != RangeError::none) return 0;

    // The unpacker reads the bytes from source to source + length; all but
    // the last must lie inside the image (the last reads FF past its end).
    fuzz::check(range.source >= 0 && range.length >= 0 && range.length <= MAX_BITSTRING_LENGTH,
                "an accepted range is not negative and at most 0x2000 long");
    fuzz::check(static_cast<std::int64_t>(range.source) + range.length <= ROM_IMAGE_SIZE,
                "an accepted bitstring lies inside the image");

    // The region in a block of its own size, so that any read outside it is
    // caught by AddressSanitizer.
    std::vector<std::uint8_t> region(static_cast<std::size_t>(range.length) + 1, 0);
    for (std::size_t i = 0; i < region.size() && HEADER_SIZE + i < size; ++i) {
        region[i] = data[HEADER_SIZE + i];
    }

    const bool with_listing = (flags & WITH_LISTING) != 0;
    std::string listing;
    const std::vector<std::uint8_t> output =
        unpack(region, range.length, with_listing ? &listing : nullptr);
    const reference::ReferenceResult expected = reference::reference_decode(region, range.length, with_listing);

    fuzz::check(!expected.read_past_end && expected.highest_index_read <= range.length,
                "decoding loads nothing past source + length");
    fuzz::check(output == expected.output, "the decoder agrees with the reference decoder");
    if (with_listing) {
        fuzz::check(listing == expected.listing, "the listing agrees with the reference listing");
    }
    return 0;
}
