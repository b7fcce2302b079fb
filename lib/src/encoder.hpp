// The default mode's encoder: delta layer, cache value and the greedy pass.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "copy_search.hpp"

namespace bitstring {

// Occurrences of every byte value, in several tables (lanes) whose sum is
// the count: a run of one value then does not wait on one counter.
constexpr std::size_t COUNT_LANES = 8;
template <class Counter>
using ValueCounts = std::array<std::array<Counter, 256>, COUNT_LANES>;

// True when the 64 bytes from `bytes` on all equal the first.
inline bool one_value_stretch(const std::uint8_t* bytes) {
    std::uint64_t first = 0;
    std::memcpy(&first, bytes, sizeof first);
    if ((first ^ (first << 8)) >> 8 != 0) return false;  // the first 8 bytes differ
    std::uint64_t differ = 0;
    for (std::size_t k = 8; k < 64; k += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + k, sizeof word);
        differ |= word ^ first;
    }
    return differ == 0;
}

// Adds the values of `bytes` to `counts`, a stretch of 64 of one value at
// once.  Counters narrower than a count wrap as one counter would.
template <class Counter>
void count_values(std::span<const std::uint8_t> bytes, ValueCounts<Counter>& counts) {
    constexpr std::size_t STRETCH = 64;
    std::size_t i = 0;
    for (; i + STRETCH <= bytes.size(); i += STRETCH) {
        if (one_value_stretch(bytes.data() + i)) {
            counts[0][bytes[i]] = static_cast<Counter>(counts[0][bytes[i]] + STRETCH);
            continue;
        }
        for (std::size_t k = i; k < i + STRETCH; k += COUNT_LANES) {
            for (std::size_t lane = 0; lane < COUNT_LANES; ++lane) ++counts[lane][bytes[k + lane]];
        }
    }
    for (; i < bytes.size(); ++i) ++counts[0][bytes[i]];
}

// Turns data into deltas in place (each byte minus the one before it, the
// first minus 0) and returns how often each delta value occurs.
DeltaCounts make_deltas(std::span<std::uint8_t> data);
// The same from data that stays as it is, into `deltas` (as many bytes).
DeltaCounts make_deltas_from(Bytes data, std::uint8_t* deltas);

struct CacheChoice {
    std::uint8_t value = 0;
    std::uint16_t count = 0;
};

// The most frequent delta in 1..255 (0..255 with allow_zero), the lower value
// on a tie, 0 when none of them occurs.
CacheChoice choose_cache_value(const DeltaCounts& counts, bool allow_zero);

// The first bytes of a bitstring, up to a limit, and its whole length.
struct BitstringPrefix {
    std::vector<std::uint8_t> bytes;  // the first min(length, limit) bytes
    std::int64_t length = 0;          // bytes of the whole bitstring
};

// The whole bitstring as stored (cache byte, token bytes, final byte), kept
// only up to `limit` bytes: one that cannot fit where it goes costs no more
// memory, and its length still counts.  The greedy pass's tokens, except
// that a last cache token that the unpacker would take for fill is written
// as a literal (BitWriter::reveal_hidden_cache_token), so that the data
// comes back whole.  `pass` is the fastest variant's when null.
BitstringPrefix pack_bitstring_prefix(Bytes deltas, std::uint8_t cache_value, std::size_t limit,
                                      GreedyPass pass = nullptr);

std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value, GreedyPass pass = nullptr);

}  // namespace bitstring
