// The copy search and the greedy pass exactly as the format describes them,
// position by position with no index: the oracle that the encoder's fast
// search, its copy table and its block pass are checked against (tests,
// benchmarks, fuzz targets).
#pragma once

#include <cstdint>
#include <vector>

#include "bit_writer.hpp"
#include "bitstring/format.hpp"
#include "copy_search.hpp"

namespace bitstring::oracle {

// Content of window slot `slot` just before the delta with index `position`
// is produced.  Every delta produced is stored in slot index mod 64, so the
// slot holds the latest delta whose index is congruent to the slot, or one of
// the 64 zeros the window starts with.
inline std::uint8_t window_slot(Bytes deltas, std::size_t position, int slot) {
    const std::size_t back =
        static_cast<std::size_t>(WINDOW_SIZE) -
        ((static_cast<std::size_t>(slot) - position) % WINDOW_SIZE);  // 1..64
    return position >= back ? deltas[position - back] : std::uint8_t{0};
}

// How many deltas from `position` on a copy from `slot` reproduces, at most
// 65 and never past the last delta, by the copy rule: read the slot, then
// store, one delta at a time, so that a copy may overtake its own output.
inline int trial_length(Bytes deltas, std::size_t position, int slot) {
    const std::size_t n = deltas.size();
    int length = 0;
    std::size_t own = 0;  // steps so far that read the trial's own output
    for (int j = 0; j < MAX_COPY_LENGTH && position + static_cast<std::size_t>(j) < n; ++j) {
        const std::size_t source = static_cast<std::size_t>(slot + j) % WINDOW_SIZE;
        std::uint8_t produced;
        if (j >= 1 && source == (position + own) % WINDOW_SIZE) {
            produced = deltas[position + own];
            ++own;
        } else {
            produced = window_slot(deltas, position, static_cast<int>(source));
        }
        if (produced != deltas[position + static_cast<std::size_t>(j)]) break;
        ++length;
    }
    return length;
}

// The exhaustive copy search: slots 63 down to 0, each trial up to 65 deltas
// and cut at the last delta, ties to the higher slot.
inline Match find_match_exhaustive(Bytes deltas, std::size_t position) {
    Match best;
    for (int slot = WINDOW_SIZE - 1; slot >= 0; --slot) {
        const int length = trial_length(deltas, position, slot);
        if (length >= MIN_COPY_LENGTH && length > best.length) best = {slot, length};
    }
    return best;
}

// The copy table's starts by their ends, by definition from the exhaustive
// search's longest copies: for each q from 1 to n, at q - 1, how far back
// from q the earliest start of a copy that reaches q (ends at q or beyond)
// lies, 0 when no copy can end at q.
inline std::vector<std::uint8_t> earliest_copy_starts(Bytes deltas) {
    const std::size_t n = deltas.size();
    std::vector<int> lengths(n);
    for (std::size_t p = 0; p < n; ++p) lengths[p] = find_match_exhaustive(deltas, p).length;
    std::vector<std::uint8_t> starts(n, 0);
    for (std::size_t q = 1; q <= n; ++q) {
        const std::size_t farthest = static_cast<std::size_t>(MAX_COPY_LENGTH);
        for (std::size_t p = q > farthest ? q - farthest : 0; p + MIN_COPY_LENGTH <= q; ++p) {
            if (lengths[p] >= MIN_COPY_LENGTH && p + static_cast<std::size_t>(lengths[p]) >= q) {
                starts[q - 1] = static_cast<std::uint8_t>(q - p);
                break;
            }
        }
    }
    return starts;
}

// The copy table by definition from the exhaustive search: the earliest
// starts above, and at every position with a copy, among the slots whose
// trial gives its longest length the one farthest back (0 where none).
inline CopyTable copy_table(Bytes deltas) {
    CopyTable table{earliest_copy_starts(deltas), std::vector<std::uint8_t>(deltas.size(), 0)};
    for (std::size_t p = 0; p < deltas.size(); ++p) {
        const int longest = find_match_exhaustive(deltas, p).length;
        if (longest < MIN_COPY_LENGTH) continue;
        for (int back = 1; back <= WINDOW_SIZE; ++back) {
            const int slot = static_cast<int>((p + WINDOW_SIZE - static_cast<std::size_t>(back)) % WINDOW_SIZE);
            if (trial_length(deltas, p, slot) == longest) table.slot[p] = static_cast<std::uint8_t>(slot);
        }
    }
    return table;
}

// True when the copy costs no more bits than coding its deltas one at a time
// (at exactly 14 bits the copy wins).
inline bool copy_pays_off(Bytes deltas, std::size_t position, int length, std::uint8_t cache_value) {
    int single_bits = 0;
    for (int j = 0; j < length && single_bits < COPY_TOKEN_BITS; ++j) {
        single_bits += deltas[position + static_cast<std::size_t>(j)] == cache_value ? CACHE_TOKEN_BITS
                                                                                     : LITERAL_TOKEN_BITS;
    }
    return single_bits >= COPY_TOKEN_BITS;
}

// One token of the greedy parse: its bits, most significant first.
struct GreedyToken {
    unsigned bits = 0;
    int count = 0;
    bool cache = false;  // a cache token
};

// The greedy parse a token at a time, with the exhaustive search.
inline std::vector<GreedyToken> greedy_tokens(Bytes deltas, std::uint8_t cache_value) {
    std::vector<GreedyToken> tokens;
    for (std::size_t position = 0; position < deltas.size();) {
        const Match match = find_match_exhaustive(deltas, position);
        if (match.length >= MIN_COPY_LENGTH && copy_pays_off(deltas, position, match.length, cache_value)) {
            tokens.push_back({(1u << 12) | (static_cast<unsigned>(match.slot) << 6) |
                                  static_cast<unsigned>(match.length - MIN_COPY_LENGTH),
                              COPY_TOKEN_BITS, false});
            position += static_cast<std::size_t>(match.length);
        } else if (deltas[position] == cache_value) {
            tokens.push_back({1, CACHE_TOKEN_BITS, true});
            ++position;
        } else {
            tokens.push_back({deltas[position], LITERAL_TOKEN_BITS, false});
            ++position;
        }
    }
    return tokens;
}

// The greedy pass a token at a time straight into the bit writer, as the
// encoder's passes take it.
inline bool greedy_pass(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    const std::vector<GreedyToken> tokens = greedy_tokens(deltas, cache_value);
    for (const GreedyToken& token : tokens) writer.put({token.bits, token.count});
    return !tokens.empty() && tokens.back().count == COPY_TOKEN_BITS;
}

// The whole bitstring of the oracle's greedy parse, as stored.  The unpacker
// decodes a token only when it starts at or before the first bit of the
// final byte; a last cache token that starts after it would be lost, so it
// is written as a literal of the same delta (00 and its 8 bits) instead.
inline std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value) {
    std::vector<GreedyToken> tokens = greedy_tokens(deltas, cache_value);
    int bits = 0;
    for (const GreedyToken& token : tokens) bits += token.count;
    const int final_byte_first_bit = (bits + 7) / 8 * 8 - 8;
    if (!tokens.empty() && tokens.back().cache && bits - 1 > final_byte_first_bit) {
        tokens.back() = {cache_value, LITERAL_TOKEN_BITS, false};
    }
    std::vector<std::uint8_t> bitstring{cache_value};
    BitWriter writer(bitstring);
    for (const GreedyToken& token : tokens) writer.put({token.bits, token.count});
    writer.finish();
    return bitstring;
}

}  // namespace bitstring::oracle
