// The tests' reference encoder of whole blocks, for the programs' tests:
// what the repacker must print and write, worked out from the format's
// rules alone (the exhaustive copy search of exhaustive_search.hpp, the
// cache value by plain counting, the token bits written as text), not by the
// library's encoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bitstring/format.hpp"
#include "support/bitstrings.hpp"
#include "support/data.hpp"
#include "support/exhaustive_search.hpp"

namespace bitstring::oracle {

using testing::ByteVector;

// What the repacker prints of a block and, for the default mode, writes.
struct ReferencePack {
    std::uint8_t cache_value = 0;
    std::uint16_t cache_count = 0;  // the block's count of it, wrapping past 0xFFFF
    std::size_t length = 0;         // bytes of the bitstring
    ByteVector bitstring;           // the default mode's bytes (empty for -optimal)
};

inline ByteVector reference_deltas(const ByteVector& data) {
    ByteVector deltas;
    std::uint8_t before = 0;
    for (const std::uint8_t byte : data) {
        deltas.push_back(static_cast<std::uint8_t>(byte - before));
        before = byte;
    }
    return deltas;
}

// Occurrences of every delta value, whole.
inline std::array<std::size_t, 256> occurrences(const ByteVector& deltas) {
    std::array<std::size_t, 256> counts{};
    for (const std::uint8_t delta : deltas) ++counts[delta];
    return counts;
}

// The default mode: the most frequent delta of 1..255 (0..255 with -0) by
// the format's 16-bit counts, the lower value on a tie, 0 when none occurs;
// then the greedy parse of the exhaustive search.
inline ReferencePack reference_pack(const ByteVector& data, bool allow_zero) {
    const ByteVector deltas = reference_deltas(data);
    const std::array<std::size_t, 256> counts = occurrences(deltas);
    const auto count16 = [&](int v) { return static_cast<std::uint16_t>(counts[static_cast<std::size_t>(v)]); };
    int value = 0;
    std::uint16_t most = 0;
    for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
        if (count16(v) > most) {
            most = count16(v);
            value = v;
        }
    }
    const auto cache_value = static_cast<std::uint8_t>(value);
    std::vector<GreedyToken> tokens = greedy_tokens(deltas, cache_value);
    std::string token_bits;
    for (const GreedyToken& token : tokens) token_bits += testing::bits(token.bits, token.count);
    // A last cache token after the first bit of the final byte would be
    // taken for fill: it is written as a literal of the same delta.
    if (!tokens.empty() && tokens.back().cache && (token_bits.size() - 1) % 8 != 0) {
        token_bits.back() = '0';
        token_bits.pop_back();
        token_bits += testing::literal_token(cache_value);
    }
    ReferencePack packed{cache_value, count16(value), 0, testing::stream(cache_value, token_bits)};
    packed.length = packed.bitstring.size();
    return packed;
}

// The fewest token bits of a parse of the deltas with this cache value
// (-1: none) that the unpacker reads back whole: a parse whose last token is
// a cache token needs the tokens before it in a multiple of 8 bits.  By the
// fewest bits for each count of deltas and each remainder modulo 8.
inline std::int64_t fewest_whole_bits(const ByteVector& deltas, int cache_value) {
    constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::max() / 2;
    const std::size_t n = deltas.size();
    std::vector<std::array<std::int64_t, 8>> fewest(n + 1);
    for (auto& by_remainder : fewest) by_remainder.fill(NONE);
    fewest[0][0] = 0;
    std::int64_t best = NONE;
    const auto reach = [&](std::size_t p, std::size_t q, int bits, bool cache) {
        for (std::size_t r = 0; r < 8; ++r) {
            if (fewest[p][r] == NONE) continue;
            const std::int64_t total = fewest[p][r] + bits;
            if (q == n && (!cache || r == 0)) best = std::min(best, total);
            fewest[q][static_cast<std::size_t>(total % 8)] = std::min(fewest[q][static_cast<std::size_t>(total % 8)], total);
        }
    };
    for (std::size_t p = 0; p < n; ++p) {
        // A literal codes any delta, the cache value too.
        reach(p, p + 1, LITERAL_TOKEN_BITS, false);
        if (int{deltas[p]} == cache_value) reach(p, p + 1, CACHE_TOKEN_BITS, true);
        const int longest = find_match_exhaustive(deltas, p).length;
        for (int length = MIN_COPY_LENGTH; length <= longest; ++length) {
            reach(p, p + static_cast<std::size_t>(length), COPY_TOKEN_BITS, false);
        }
    }
    return best;
}

inline std::size_t length_for_bits(std::int64_t bits) {
    return 1 + std::max<std::size_t>(1, static_cast<std::size_t>((bits + 7) / 8));
}

// -optimal: the smallest length, with the lowest of the cache values that
// occur (in 1..255, 0..255 with -0) that give it, 0 when none occurs.  Only
// what the repacker prints, not the bytes (among equal parses the library
// chooses by rules of its own).
inline ReferencePack reference_pack_optimal(const ByteVector& data, bool allow_zero) {
    if (data.empty()) return reference_pack(data, allow_zero);  // as in the default mode
    const ByteVector deltas = reference_deltas(data);
    const std::array<std::size_t, 256> counts = occurrences(deltas);
    // A cache token saves 9 bits over a literal: a value cannot beat the
    // parse without cache tokens by more, which skips most values.
    const std::int64_t without_cache = fewest_whole_bits(deltas, -1);
    ReferencePack best{0, 0, std::numeric_limits<std::size_t>::max(), {}};
    bool any = false;
    for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
        const std::size_t occurring = counts[static_cast<std::size_t>(v)];
        if (occurring == 0) continue;
        any = true;
        const auto bound = static_cast<std::int64_t>(without_cache - 9 * static_cast<std::int64_t>(occurring));
        // Only a shorter length wins over a lower value.
        if (length_for_bits(std::max<std::int64_t>(bound, 0)) >= best.length) continue;
        const std::size_t length = length_for_bits(fewest_whole_bits(deltas, v));
        if (length < best.length) best = {static_cast<std::uint8_t>(v), static_cast<std::uint16_t>(occurring), length, {}};
    }
    if (!any) best = {0, static_cast<std::uint16_t>(counts[0]), length_for_bits(fewest_whole_bits(deltas, 0)), {}};
    return best;
}

}  // namespace bitstring::oracle
