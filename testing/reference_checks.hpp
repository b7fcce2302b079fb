// What the tests and fuzz targets check the optimal parse's fast path
// against: the reference recurrence (fewest_bits.hpp) as a whole table, and
// the length of the reference's bitstring without making it.
#pragma once

#include <cstdint>
#include <vector>

#include "bitstring/format.hpp"
#include "copy_search.hpp"

namespace bitstring {

// The reference recurrence for one cache value (or NO_CACHE_VALUE), which
// the lanes must match lane by lane: fewest[q], the fewest token bits that
// code the first q deltas (q = 0 to n), and by_copy[q], whether fewest[q]
// comes by the copy from the earliest start that reaches q because that is
// cheaper than fewest[q - 1] plus the single delta (a lane's step bit).
struct FewestBitsTable {
    std::vector<std::int64_t> fewest;
    std::vector<bool> by_copy;
};
FewestBitsTable reference_fewest_bits(Bytes deltas, const CopyTable& copies, int cache_value);

// Bytes of reference_optimal_bitstring for this cache value, from the last
// positions alone.  Non-empty deltas only.
std::int64_t reference_optimal_length(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value);

}  // namespace bitstring
