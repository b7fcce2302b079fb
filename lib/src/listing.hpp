// The debug listing (debug.txt): one line per token the decoder emits.
#pragma once

#include <string>

#include "bitstring/bitstring.hpp"

namespace bitstring {

// Appends the token's line of the listing to `listing`.
void append_listing_line(std::string& listing, const Token& token);

}  // namespace bitstring
