/*
 * Builds one line of text per decoded token, straight onto the end of the caller's string, from
 * text pieces and padded hex numbers.
 */
#include "listing.hpp"

#include <charconv>
#include <cstddef>

namespace bitstring {
namespace {

// A value in the listing: upper-case hex with at least `digits` digits, as
// "%0*X" prints it.
struct Hex {
    unsigned value;
    int digits;
};

void append(std::string& listing, const char* text) { listing.append(text); }

// For value 0x1A and 4 digits, to_chars writes "1a", two zeros go in first, and the result is
// "001A"; a longer value is never cut.
void append(std::string& listing, Hex hex) {
    char digits[16];
    const char* const end = std::to_chars(digits, digits + sizeof digits, hex.value, 16).ptr;
    const auto count = static_cast<int>(end - digits);
    if (count < hex.digits) listing.append(static_cast<std::size_t>(hex.digits - count), '0');
    // Decimal digits sort below 'a', so only to_chars's lower-case letters change.
    for (const char* c = digits; c != end; ++c) listing.push_back(*c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
}

// The comma fold appends the parts strictly left to right.
template <class... Parts>
void list(std::string& listing, const Parts&... parts) {
    (append(listing, parts), ...);
}

}  // namespace

void append_listing_line(std::string& listing, const Token& token) {
    const auto position = static_cast<unsigned>(token.position);  // wrapping as the listing's does
    switch (token.kind) {
    case TokenKind::cache:
        // Cache and literal tokens must hold at least one delta, as deltas[0] is read unchecked.
        list(listing, "$", Hex{position, 4}, " - 0x", Hex{token.deltas[0], 2}, " (cache)\n");
        break;
    case TokenKind::literal:
        list(listing, "$", Hex{position, 4}, " - 0x", Hex{token.deltas[0], 2}, "\n");
        break;
    case TokenKind::copy:
        list(listing, "$", Hex{position, 4}, " - (LZ Copy) Source: 0x", Hex{token.slot, 2}, ", Length: 0x",
             Hex{static_cast<unsigned>(token.deltas.size()), 2}, ", Data:  ");
        // A space follows the last delta too.
        for (const std::uint8_t delta : token.deltas) list(listing, Hex{delta, 2}, " ");
        list(listing, "\n");
        break;
    }
}

}  // namespace bitstring
