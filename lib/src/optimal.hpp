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

// A cache value that no delta is coded by: no cache tokens.
constexpr int NO_CACHE_VALUE = -1;

// The reference's bitstring for this cache value, as stored, one position
// at a time through the whole fewest-bits table (fewest_bits.hpp): the
// fewest bytes (cache byte and final byte included) that code the deltas
// with this cache value and that the decoder, given that length, reads back
// exactly; nothing when the trace back finds no parse of that many bits,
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
