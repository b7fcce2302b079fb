// Encoding of data into a bitstring: delta layer, cache value, copy search,
// greedy token choice and the bit writer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "bitstring/format.hpp"

namespace bitstring {

// Occurrences of each delta value; 16-bit counters that wrap past 0xFFFF.
using DeltaCounts = std::array<std::uint16_t, 256>;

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

struct Match {
    int slot = 0;
    int length = 0;  // below MIN_COPY_LENGTH when no copy is possible
};

// The exhaustive copy search: slots 63 down to 0, each trial up to 65
// deltas and cut at the last delta, ties to the higher slot.
Match find_match_exhaustive(Bytes deltas, std::size_t position);

// The copy search the encoder uses: the same slot and length as the
// exhaustive search, ties included, found with all 64 slots compared at once
// (the fastest variant this CPU runs).
Match find_match(Bytes deltas, std::size_t position);

// The same search in plain C++, word-wide: identical results on any
// compiler and CPU.
Match find_match_portable(Bytes deltas, std::size_t position);

using MatchFinder = Match (*)(Bytes deltas, std::size_t position);

class BitWriter;
// A whole greedy pass (see encode_bitstring) with one variant's search inlined.
using GreedyPass = std::uint8_t (*)(Bytes deltas, std::uint8_t cache_value, BitWriter& writer);

struct MatchFinderVariant {
    const char* name;
    MatchFinder finder;
    GreedyPass greedy_pass;
};

// Every variant of the fast search that this build and CPU can run, the
// portable one first and the one `find_match` uses last.
std::span<const MatchFinderVariant> match_finder_variants();

// Packs bits most significant first into bytes appended to `out`.  Once
// `out` holds `keep_limit` bytes, further bytes are counted but not stored
// (the caller adds nothing to `out` while the writer uses it).
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out,
                       std::size_t keep_limit = std::numeric_limits<std::size_t>::max())
        : out_(&out), room_(keep_limit > out.size() ? keep_limit - out.size() : 0) {}

    // Appends the low `count` bits of `value`.  A byte is handed out only
    // when one more bit needs room, never at the moment it fills.
    void put_bits(unsigned value, int count);

    // The pending byte with its free low bits set to 1 (the fill).
    std::uint8_t flush_bits() const;

    // For a caller that packs bits itself: takes out the bits put but not yet
    // handed out (0 to 8 of them, in the low bits), leaving none pending.
    struct PendingBits {
        unsigned value = 0;
        int count = 0;
    };
    PendingBits take_pending_bits();

    // Appends whole bytes, as put_bits of 8 bits each would but handing out
    // the last one too; only while no bits are pending.
    void put_bytes(const std::uint8_t* bytes, std::size_t count);

    // Bytes of the bitstring so far, counting the cache byte and the final
    // byte that the caller writes itself.
    std::int64_t byte_count() const { return byte_count_; }

private:
    std::vector<std::uint8_t>* out_;
    std::size_t room_;  // bytes `out` may still take
    std::uint8_t pending_ = 0;
    int free_bits_ = 8;
    std::int64_t byte_count_ = 2;
};

// Token writers, shared by every parse.  `writer` is a BitWriter, or
// anything else with its put_bits.
template <class Writer>
void put_single_delta(Writer& writer, std::uint8_t delta, std::uint8_t cache_value);
template <class Writer>
void put_copy(Writer& writer, int slot, int length);

// True when the copy costs no more bits than coding its deltas one at a time
// (at exactly 14 bits the copy wins).
inline bool copy_pays_off(Bytes deltas, std::size_t position, int length,
                          std::uint8_t cache_value);

// The greedy pass: codes every delta through `writer` and returns the final
// byte from flush_bits.  The caller writes the cache byte before and the
// final byte after the handed-out bytes.
std::uint8_t encode_bitstring(Bytes deltas, std::uint8_t cache_value, BitWriter& writer,
                              MatchFinder finder = find_match);

// The whole bitstring as stored: cache byte, token bytes, final byte.
std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value,
                                         MatchFinder finder = find_match);

// The first bytes of a bitstring, up to a limit, and its whole length.
struct BitstringPrefix {
    std::vector<std::uint8_t> bytes;  // the first min(length, limit) bytes
    std::int64_t length = 0;          // bytes of the whole bitstring
};

// The bitstring of pack_bitstring, stored only up to `limit` bytes: one that
// cannot fit where it goes costs no more memory, and its length still counts.
BitstringPrefix pack_bitstring_prefix(Bytes deltas, std::uint8_t cache_value, std::size_t limit,
                                      MatchFinder finder = find_match);

// Definitions of the bit writer and the token writers, inline for the
// greedy pass's inner loop.

[[gnu::always_inline]] inline void BitWriter::put_bits(unsigned value, int count) {
    // The pending bits followed by the new ones, `total` bits in all.  Bytes
    // go out while more than 8 bits are left, so the last byte stays pending
    // even when full: a byte leaves only when one more bit needs room.
    int total = 8 - free_bits_ + count;
    const std::uint64_t bits = (std::uint64_t{pending_} >> free_bits_ << count) |
                               (value & ((std::uint64_t{1} << count) - 1));
    while (total > 8) {
        total -= 8;
        ++byte_count_;
        if (room_ > 0) {
            --room_;
            out_->push_back(static_cast<std::uint8_t>(bits >> total));
        }
    }
    free_bits_ = 8 - total;
    pending_ = static_cast<std::uint8_t>(bits << free_bits_);
}

inline std::uint8_t BitWriter::flush_bits() const {
    return static_cast<std::uint8_t>(pending_ | (0xFFu >> (8 - free_bits_)));
}

inline BitWriter::PendingBits BitWriter::take_pending_bits() {
    const PendingBits bits{static_cast<unsigned>(pending_ >> free_bits_), 8 - free_bits_};
    pending_ = 0;
    free_bits_ = 8;
    return bits;
}

inline void BitWriter::put_bytes(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t kept = std::min(count, room_);
    out_->insert(out_->end(), bytes, bytes + kept);
    room_ -= kept;
    byte_count_ += static_cast<std::int64_t>(count);
}

template <class Writer>
[[gnu::always_inline]] inline void put_single_delta(Writer& writer, std::uint8_t delta,
                                                  std::uint8_t cache_value) {
    // A 1 for the cache value, else 00 and the 8 bits of the delta; chosen
    // without a branch, as the two mix unpredictably.
    // Arithmetic rather than ?:, which compilers may turn into a branch.
    const auto cached = static_cast<unsigned>(delta == cache_value);
    writer.put_bits(cached | (delta & (cached - 1u)),
                    LITERAL_TOKEN_BITS - static_cast<int>(cached) * (LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS));
}

template <class Writer>
[[gnu::always_inline]] inline void put_copy(Writer& writer, int slot, int length) {
    // 01, then 6 bits of slot and 6 bits of length - 2.
    const auto token = (1u << 12) | (static_cast<unsigned>(slot) << 6) |
                       static_cast<unsigned>(length - MIN_COPY_LENGTH);
    writer.put_bits(token, COPY_TOKEN_BITS);
}

inline bool copy_pays_off(Bytes deltas, std::size_t position, int length, std::uint8_t cache_value) {
    int single_bits = 0;
    for (int j = 0; j < length && single_bits < COPY_TOKEN_BITS; ++j) {
        single_bits += deltas[position + static_cast<std::size_t>(j)] == cache_value
                           ? CACHE_TOKEN_BITS
                           : LITERAL_TOKEN_BITS;
    }
    return single_bits >= COPY_TOKEN_BITS;
}

}  // namespace bitstring
