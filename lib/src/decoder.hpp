// The decoder behind unpack, for callers inside the library.
#pragma once

#include <cstdint>
#include <vector>

#include "bitstring/bitstring.hpp"

namespace bitstring {

// What unpack decodes, without a listing, as deltas rather than their
// running sums (the data bytes); room is made at once for `expected_size`
// of them (the size a caller expects back; any size decodes).
std::vector<std::uint8_t> decode_deltas(Bytes stored, std::int64_t length, std::size_t expected_size);

// How many deltas the bitstring decodes to (as decode_deltas), and whether
// they are the first ones of `expected` (false when there are more of them).
// Nothing but a small buffer is held, whatever the size.
struct DecodedComparison {
    std::size_t count = 0;
    bool prefix_matches = true;
};
DecodedComparison compare_decoded(Bytes stored, std::int64_t length, Bytes expected);

}  // namespace bitstring
