// Decoding of a bitstring back into data, with the optional token listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitstring/format.hpp"

namespace bitstring {

// Decodes the bitstring whose cache byte is stored[0], with the length in
// bytes the caller gives (cache byte included), exactly as the unpacker
// does: tokens are decoded while fewer than length - 1 token bytes have been
// loaded, and the token that loads the last byte still completes.  Bytes
// past the end of `stored` read as FF, as reads past the end of an image do.
// When `listing` is given, one line per token is appended to it.
std::vector<std::uint8_t> decode_bitstring(Bytes stored, std::int64_t length,
                                           std::string* listing = nullptr);

}  // namespace bitstring
