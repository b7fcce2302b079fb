// The decoder behind unpack, for callers inside the library.
#pragma once

#include <cstdint>
#include <vector>

#include "bitstring/bitstring.hpp"

namespace bitstring {

// How many deltas the bitstring decodes to (the data bytes are their
// running sums), and whether they are the first ones of `expected` (false
// when there are more of them).
// Nothing but a small buffer is held, whatever the size.
struct DecodedComparison {
    std::size_t count = 0;
    bool prefix_matches = true;
};
DecodedComparison compare_decoded(Bytes stored, std::int64_t length, Bytes expected);

}  // namespace bitstring
