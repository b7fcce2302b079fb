// The optimal parse (-optimal): the smallest bitstring the format allows,
// the cache value and the token sequence that together give the fewest
// bytes, with an exact round trip.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bitstring/format.hpp"
#include "copy_search.hpp"

namespace bitstring {

// The plain reference that pack_optimal's fast path is checked against (by
// the tests and the fuzz targets): one cache value at a time, one position at
// a time, through the whole fewest-bits table, the way pack_optimal takes
// only in rare cases.  Its fast path works out sixteen cache values side by
// side (lanes.hpp) and traces back along their steps.

// A cache value that no delta is coded by: no cache tokens.
constexpr int NO_CACHE_VALUE = -1;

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

// Fewest bytes (cache byte and final byte included) of a bitstring that codes
// the deltas with this cache value and that the decoder, given that length,
// reads back exactly.  Non-empty deltas only.
std::int64_t reference_optimal_length(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value);

// A bitstring of reference_optimal_length bytes for this cache value, as
// stored; nothing when the trace back finds no parse of that many bits,
// which with a copy table made for these deltas does not happen.  Non-empty
// deltas only.  pack_optimal takes it for the rare parse ends that need the
// near bits.
std::optional<std::vector<std::uint8_t>> reference_optimal_bitstring(Bytes deltas, const CopyTable& copies,
                                                                     std::uint8_t cache_value);

// Whether some parse codes the first n - 1 deltas in `excess` bits (1 to 7)
// over the fewest: the reference over the last positions with their near
// bits, for the parse ends that ask.  Non-empty deltas only.
bool reaches_near_fewest(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, std::int64_t excess);

struct OptimalBitstring {
    std::uint8_t cache_value = 0;
    std::vector<std::uint8_t> bitstring;  // cache byte, token bytes, final byte
};

// The cache value (1..255, 0..255 with allow_zero; among equal sizes the lower
// value; 0 when none of them occurs) and the bitstring of the fewest bytes.
// Empty deltas give the default mode's bitstring.  Nothing when the encoder
// caught itself going wrong: a trace back that finds no parse, or tokens
// that do not fill the length worked out for them.
std::optional<OptimalBitstring> pack_optimal(Bytes deltas, bool allow_zero);

}  // namespace bitstring
