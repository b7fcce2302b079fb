// The default mode's encoder: delta layer, cache value and the greedy pass.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "bit_writer.hpp"
#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"

namespace bitstring {

// Turns data into deltas in place (each byte minus the one before it, the
// first minus 0) and returns how often each delta value occurs.
DeltaCounts make_deltas(std::span<std::uint8_t> data);

struct CacheChoice {
    std::uint8_t value = 0;
    std::uint16_t count = 0;
};

// The most frequent delta in 1..255 (0..255 with allow_zero), the lower value
// on a tie, 0 when none of them occurs.
CacheChoice choose_cache_value(const DeltaCounts& counts, bool allow_zero);

// A whole greedy pass: codes every delta through `writer` and returns the
// final byte from flush_bits.  The caller writes the cache byte before and
// the final byte after the handed-out bytes.
using GreedyPass = std::uint8_t (*)(Bytes deltas, std::uint8_t cache_value, BitWriter& writer);

// The greedy pass of the fastest search variant this CPU runs.
std::uint8_t encode_bitstring(Bytes deltas, std::uint8_t cache_value, BitWriter& writer);

// The first bytes of a bitstring, up to a limit, and its whole length.
struct BitstringPrefix {
    std::vector<std::uint8_t> bytes;  // the first min(length, limit) bytes
    std::int64_t length = 0;          // bytes of the whole bitstring
};

// The whole bitstring as stored (cache byte, token bytes, final byte), kept
// only up to `limit` bytes: one that cannot fit where it goes costs no more
// memory, and its length still counts.  `pass` is the fastest variant's when
// null.
BitstringPrefix pack_bitstring_prefix(Bytes deltas, std::uint8_t cache_value, std::size_t limit,
                                      GreedyPass pass = nullptr);

std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value, GreedyPass pass = nullptr);

}  // namespace bitstring
