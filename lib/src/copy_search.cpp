// The copy search.  It gives the slot and length of the format's exhaustive
// search (all 64 slots, each trial up to 65 deltas, ties to the higher slot),
// with all 64 slots compared at once.
//
// A copy from slot s at position p reads, at step j, the delta that lies
// D = ((p - s - 1) mod 64) + 1 places before delta p + j: the slot holds
// delta p - D, and once the copy has run D steps it reads its own output,
// which equals the input as long as the copy matches.  So the trial length of
// slot s is the number of leading j (at most 65, never past the last delta)
// with delta[p + j] == delta[p + j - D], the 64 zeros the window starts with
// standing before delta 0.
//
// The search keeps a 64-bit set of the distances still matching: bit i stands
// for distance 64 - i, that is for the byte at p + j - 64 + i when step j
// compares delta p + j with the 64 bytes before it.  Each step ANDs in the
// mask of those equal bytes; the last non-empty set holds the slots with the
// longest trial, and bit i is slot (p + i) mod 64.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "copy_search.hpp"
#include "cpu_features.hpp"

namespace bitstring {
namespace {

constexpr std::size_t WINDOW = static_cast<std::size_t>(WINDOW_SIZE);
constexpr std::size_t MAX_LENGTH = static_cast<std::size_t>(MAX_COPY_LENGTH);

// Every equal_mask_* returns a set with bit i on when window[i] == value,
// for the 64 bytes window[0..63].

// Plain C++, eight bytes at a time, independent of byte order.
inline std::uint64_t equal_mask_portable(const std::uint8_t* window, std::uint8_t value) {
    constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t GATHER = 0x0102040810204080ull;  // bit 8k goes to bit 56 + k
    const std::uint64_t pattern = ONES * value;
    std::uint64_t mask = 0;
    for (std::size_t word = 0; word < 8; ++word) {
        std::uint64_t bytes = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            bytes |= std::uint64_t{window[8 * word + k]} << (8 * k);
        }
        const std::uint64_t diff = bytes ^ pattern;
        // High bit of each byte on exactly when that byte of diff is zero.
        const std::uint64_t zero = ~(((diff & LOW_SEVEN) + LOW_SEVEN) | diff | LOW_SEVEN);
        mask |= (((zero >> 7) * GATHER) >> 56) << (8 * word);
    }
    return mask;
}

#if defined(BITSTRING_X86_64)
inline std::uint64_t equal_mask_sse2(const std::uint8_t* window, std::uint8_t value) {
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * part));
        const auto bits = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
        mask |= std::uint64_t{bits} << (16 * part);
    }
    return mask;
}
#endif

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
[[BITSTRING_TARGET_AVX2]] inline std::uint64_t equal_mask_avx2(
    const std::uint8_t* window, std::uint8_t value) {
    const __m256i pattern = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32));
    const auto low_bits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, pattern)));
    const auto high_bits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, pattern)));
    return std::uint64_t{low_bits} | (std::uint64_t{high_bits} << 32);
}
#endif

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
[[BITSTRING_TARGET_AVX512BW]] inline std::uint64_t equal_mask_avx512(const std::uint8_t* window,
                                                                   std::uint8_t value) {
    std::uint64_t mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(window), _mm512_set1_epi8(static_cast<char>(value)));
    // Through a general register: a store straight from the mask register,
    // which compilers would make of the loop that fills the masks, is
    // slower (by a fifth, measured on a Zen 4).
    asm("" : "+r"(mask));
    return mask;
}
#endif

using EqualMask = std::uint64_t (*)(const std::uint8_t* window, std::uint8_t value);

// Every reaching_count_* counts the j from 0 to 63 with lengths[j] >= 65 - j:
// of the longest copies at the 64 positions from 65 before a delta's end to
// 2 before it, those that reach the end.
constexpr std::array<std::uint8_t, WINDOW> REACH_THRESHOLDS = [] {
    std::array<std::uint8_t, WINDOW> thresholds{};
    for (std::size_t j = 0; j < WINDOW; ++j) thresholds[j] = static_cast<std::uint8_t>(MAX_LENGTH - j);
    return thresholds;
}();

// Plain C++, eight bytes at a time, independent of byte order: the top bit of
// a byte's length + 128 - threshold is on exactly when length >= threshold
// (both at most 65, so no carry leaves the byte).
inline int reaching_count_portable(const std::uint8_t* lengths) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    std::uint64_t tops = 0;  // per byte, how many of its column reach: at most 8
    for (std::size_t word = 0; word < 8; ++word) {
        std::uint64_t bytes = 0;
        std::uint64_t offsets = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            bytes |= std::uint64_t{lengths[8 * word + k]} << (8 * k);
            offsets |= std::uint64_t{128u - REACH_THRESHOLDS[8 * word + k]} << (8 * k);
        }
        tops += ((bytes + offsets) >> 7) & ONES;
    }
    return static_cast<int>((tops * ONES) >> 56);
}

#if defined(BITSTRING_X86_64)
inline int reaching_count_sse2(const std::uint8_t* lengths) {
    __m128i short_of = _mm_setzero_si128();  // per byte, how many of its column fall short
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lengths + 16 * part));
        const __m128i thresholds =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(REACH_THRESHOLDS.data() + 16 * part));
        // As signed bytes, which all of them fit.
        short_of = _mm_sub_epi8(short_of, _mm_cmpgt_epi8(thresholds, bytes));
    }
    const __m128i sums = _mm_sad_epu8(short_of, _mm_setzero_si128());
    return static_cast<int>(WINDOW) - (_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#endif

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
[[BITSTRING_TARGET_AVX512BW]] inline int reaching_count_avx512(const std::uint8_t* lengths) {
    return std::popcount(_mm512_cmpge_epu8_mask(_mm512_loadu_si512(lengths), _mm512_loadu_si512(REACH_THRESHOLDS.data())));
}
#endif

using ReachingCount = int (*)(const std::uint8_t* lengths);

// The greedy pass of the fast search works through the deltas a block at a
// time.  For each block it computes, in tight loops, the mask of every delta
// it may read (a copy starting in the block reads up to 65 deltas past it),
// which deltas are not the cache value, and the token each delta takes on its
// own; the token choice is then AND-chains, a popcount and table reads.  The
// tables of a block take some 50 KiB, whatever the input's size.
constexpr std::size_t BLOCK = 4096;                 // positions a block's tokens start at, a multiple of 64
constexpr std::size_t LOOKAHEAD = MAX_LENGTH + 1;   // masks read past the block

// True when the 2 x 64 bytes from `bytes` on are all equal.
template <EqualMask equal_mask>
[[gnu::always_inline]] inline bool all_equal(const std::uint8_t* bytes) {
    return (equal_mask(bytes, bytes[0]) & equal_mask(bytes + WINDOW, bytes[0])) == ~std::uint64_t{0};
}

// Masks of deltas from..to-1 into masks[0..], zero at and past the last
// delta so that no copy runs past it.
template <EqualMask equal_mask>
[[gnu::always_inline]] inline void fill_masks(Bytes deltas, std::size_t from, std::size_t to,
                                              std::uint64_t* masks) {
    const std::size_t known_end = std::min(to, deltas.size());
    std::size_t q = from;
    if (q < WINDOW) {
        // The window still holds initial zeros: compare with a copy of the
        // first deltas that has them in front.
        std::array<std::uint8_t, 2 * WINDOW> padded{};
        std::memcpy(padded.data() + WINDOW, deltas.data(), std::min(deltas.size(), WINDOW));
        for (; q < std::min(known_end, WINDOW); ++q) masks[q - from] = equal_mask(padded.data() + q, deltas[q]);
    }
    while (q < known_end) {
        // Inside a stretch of one value every distance matches: when the
        // 64 deltas before q and the 64 from q on are all equal, the next
        // 64 masks are full without comparing each.
        if (q + WINDOW <= known_end && all_equal<equal_mask>(deltas.data() + q - WINDOW)) {
            std::fill_n(masks + (q - from), WINDOW, ~std::uint64_t{0});
            q += WINDOW;
            continue;
        }
        // Four masks a round: the loop's own count costs as much as a mask.
#pragma GCC unroll 4
        for (const std::size_t end = std::min(known_end, q + WINDOW); q < end; ++q) {
            masks[q - from] = equal_mask(deltas.data() + q - WINDOW, deltas[q]);
        }
    }
    for (; q < to; ++q) masks[q - from] = 0;
}

// Bit i % 64 of flags[i / 64] on when delta i of the block is not the cache
// value, that is when coding it on its own takes a literal; zero past the
// block's end.
template <EqualMask equal_mask>
[[gnu::always_inline]] inline void fill_literal_flags(Bytes block, std::uint8_t cache_value,
                                                      std::uint64_t* flags, std::size_t words) {
    std::size_t word = 0;
    for (; WINDOW * (word + 1) <= block.size(); ++word) {
        flags[word] = ~equal_mask(block.data() + WINDOW * word, cache_value);
    }
    if (WINDOW * word < block.size()) {
        std::array<std::uint8_t, WINDOW> tail;
        tail.fill(cache_value);
        std::memcpy(tail.data(), block.data() + WINDOW * word, block.size() - WINDOW * word);
        flags[word++] = ~equal_mask(tail.data(), cache_value);
    }
    for (; word < words; ++word) flags[word] = 0;
}

// The 64 literal flags from block position i on.
[[gnu::always_inline]] inline std::uint64_t flags_from(const std::uint64_t* flags, std::size_t i) {
    const std::size_t shift = i % WINDOW;
    return (flags[i / WINDOW] >> shift) | ((flags[i / WINDOW + 1] << 1) << (63 - shift));
}

// True when a copy of `length` deltas from block position i costs no more
// bits than coding them one at a time (copy_pays_off, without a loop).  Only
// the first COPY_TOKEN_BITS deltas matter: they cost a bit each at least.
[[gnu::always_inline]] inline bool copy_pays_off_flags(const std::uint64_t* flags, std::size_t i,
                                                       std::size_t length) {
    constexpr auto ENOUGH = static_cast<std::size_t>(COPY_TOKEN_BITS);
    const std::size_t counted = std::min(length, ENOUGH);
    const auto literals = static_cast<std::size_t>(std::popcount(flags_from(flags, i) & ((std::uint64_t{1} << counted) - 1)));
    return counted * CACHE_TOKEN_BITS + literals * (LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS) >= ENOUGH;
}

// True when no copy starts at the `count` positions whose masks start at
// `masks`: no two neighbouring masks share a distance.
template <std::size_t count>
[[gnu::always_inline]] inline bool no_copy_in_group(const std::uint64_t* masks) {
    std::uint64_t pairs = 0;
    for (std::size_t k = 0; k < count; ++k) pairs |= masks[k] & masks[k + 1];
    return pairs == 0;
}

// Bit i % 64 of starts[i / 64] on when a copy may start at position i of
// the block: some distance matches there and at the next position.  Every
// other position is coded on its own, with no search.
[[gnu::always_inline]] inline void fill_copy_starts(const std::uint64_t* masks, std::size_t count,
                                                    std::uint64_t* starts) {
    for (std::size_t word = 0; word * WINDOW < count; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < WINDOW; ++k) {
            const std::size_t i = word * WINDOW + k;
            bits |= std::uint64_t{(masks[i] & masks[i + 1]) != 0} << k;
        }
        starts[word] = bits;
    }
}

// The first position from i on where a copy may start, or `end`.
[[gnu::always_inline]] inline std::size_t next_copy_start(const std::uint64_t* starts, std::size_t i,
                                                          std::size_t end) {
    if (i >= end) return end;
    std::size_t word = i / WINDOW;
    const std::uint64_t from_i = starts[word] >> (i % WINDOW);
    if (from_i != 0) return std::min(end, i + static_cast<std::size_t>(std::countr_zero(from_i)));
    for (++word; word * WINDOW < end; ++word) {
        if (starts[word] != 0) return std::min(end, word * WINDOW + static_cast<std::size_t>(std::countr_zero(starts[word])));
    }
    return end;
}

// Deltas coded one at a time go out a group of tokens at a time, without a
// branch per token.  Two ways to do it, with one interface: fill() for each
// block, put() for the deltas at block positions from..to-1, put_one(); and
// how the pass finds the deltas to code on their own: with
// FIND_STRETCHES, every stretch up to the next position where a copy may
// start (from a bitmap of those positions), except after a block that
// copies coded nearly whole; otherwise GROUP deltas at a time where no copy
// starts among them.  Measured: the bitmap pays where a group takes five
// tokens at once, not where it takes four, nor where copies are everywhere.

// Plain C++: the token of each delta worked out for the whole block, then
// up to four of them gathered per group (40 bits at most).
class SingleTokens {
public:
    explicit SingleTokens(std::size_t size) : value_(size), count_(size) {}

    // A loop without branches, which compilers turn into vector code.
    void fill(Bytes block, std::uint8_t cache_value, const std::uint64_t*) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            const bool cached = block[i] == cache_value;
            value_[i] = cached ? std::uint8_t{1} : block[i];
            count_[i] = cached ? std::uint8_t{CACHE_TOKEN_BITS} : std::uint8_t{LITERAL_TOKEN_BITS};
        }
    }

    static constexpr std::size_t GROUP = 4;
    static constexpr bool FIND_STRETCHES = false;
    static_assert(GROUP * LITERAL_TOKEN_BITS <= BitPacker::MAX_PUT_BITS);

    template <class Packer>
    [[gnu::always_inline]] void put(Packer& packer, std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; i += GROUP) {
            const std::size_t group_end = std::min(to, i + GROUP);
            TokenBits group;
            for (std::size_t k = 0; k < GROUP; ++k) {
                // Tokens past the group's end add nothing (count 0, value 0).
                const bool inside = i + k < group_end;
                group.put_bits(inside ? value_[i + k] : 0u, inside ? count_[i + k] : 0);
            }
            packer.put_bits(group.value, group.count);
        }
    }

    // The GROUP deltas from i on, all inside the block: no token to leave out.
    template <class Packer>
    [[gnu::always_inline]] void put_group(Packer& packer, std::size_t i) const {
        TokenBits group;
        for (std::size_t k = 0; k < GROUP; ++k) group.put_bits(value_[i + k], count_[i + k]);
        packer.put_bits(group.value, group.count);
    }

    template <class Packer>
    [[gnu::always_inline]] void put_one(Packer& packer, std::size_t i) const {
        packer.put_bits(value_[i], count_[i]);
    }

private:
    std::vector<std::uint8_t> value_;
    std::vector<std::uint8_t> count_;
};

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
// With the bit extract and deposit instructions (BMI2): five tokens at a
// time straight from the deltas and the literal flags.  For each pattern of
// literals among five tokens, a table gives which of the deltas' bytes are
// literals, where their bits go in the group's bits, the cache tokens' 1
// bits and the bit counts.  Only the AVX-512 variant uses it: some CPUs that
// have AVX2 run these two instructions in microcode, slower than the plain
// way.
constexpr std::size_t PACKED_GROUP = 5;  // 50 bits at most
static_assert(PACKED_GROUP * LITERAL_TOKEN_BITS <= BitPacker::MAX_PUT_BITS);

struct GroupLayout {
    std::uint64_t literal_bytes = 0;  // the literals' bytes in 8 deltas read most significant first
    std::uint64_t literal_bits = 0;   // where their 8 bits go in the group's bits
    std::uint64_t cache_bits = 0;     // the cache tokens' 1 bits
    std::array<std::uint8_t, PACKED_GROUP + 1> bits{};  // bits of the first r tokens
};

constexpr std::array<GroupLayout, 1u << PACKED_GROUP> make_group_layouts() {
    std::array<GroupLayout, 1u << PACKED_GROUP> layouts{};
    for (unsigned literals = 0; literals < layouts.size(); ++literals) {
        GroupLayout& layout = layouts[literals];
        for (std::size_t k = 0; k < PACKED_GROUP; ++k) {
            const bool literal = (literals >> k & 1u) != 0;
            layout.bits[k + 1] = static_cast<std::uint8_t>(layout.bits[k] + (literal ? LITERAL_TOKEN_BITS : CACHE_TOKEN_BITS));
        }
        const unsigned total = layout.bits[PACKED_GROUP];
        for (std::size_t k = 0; k < PACKED_GROUP; ++k) {
            const unsigned end = total - layout.bits[k + 1];  // the token's lowest bit in the group
            if ((literals >> k & 1u) != 0) {
                layout.literal_bytes |= std::uint64_t{0xFF} << (56 - 8 * k);
                layout.literal_bits |= std::uint64_t{0xFF} << end;
            } else {
                layout.cache_bits |= std::uint64_t{1} << end;
            }
        }
    }
    return layouts;
}

constexpr std::array<GroupLayout, 1u << PACKED_GROUP> GROUP_LAYOUTS = make_group_layouts();

class PackedSingles {
public:
    static constexpr std::size_t GROUP = PACKED_GROUP;
    static constexpr bool FIND_STRETCHES = true;

    explicit PackedSingles(std::size_t size) : deltas_(size + 8) {}

    void fill(Bytes block, std::uint8_t, const std::uint64_t* literal_flags) {
        // A copy with room to read 8 deltas from any position.
        std::copy(block.begin(), block.end(), deltas_.begin());
        flags_ = literal_flags;
    }

    template <class Packer>
    [[BITSTRING_TARGET_AVX512BW]] void put(Packer& packer, std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; i += PACKED_GROUP) {
            const std::size_t count = std::min(to - i, PACKED_GROUP);
            const GroupLayout& layout = GROUP_LAYOUTS[flags_from(flags_, i) & ((1u << PACKED_GROUP) - 1)];
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, deltas_.data() + i, sizeof bytes);
            bytes = __builtin_bswap64(bytes);
            const std::uint64_t bits = _pdep_u64(_pext_u64(bytes, layout.literal_bytes), layout.literal_bits) | layout.cache_bits;
            packer.put_bits(bits >> (layout.bits[PACKED_GROUP] - layout.bits[count]), layout.bits[count]);
        }
    }

    template <class Packer>
    [[BITSTRING_TARGET_AVX512BW]] void put_group(Packer& packer, std::size_t i) const {
        put(packer, i, i + GROUP);
    }

    template <class Packer>
    [[gnu::always_inline]] void put_one(Packer& packer, std::size_t i) const {
        const bool literal = (flags_from(flags_, i) & 1u) != 0;
        packer.put_bits(literal ? deltas_[i] : 1u, literal ? LITERAL_TOKEN_BITS : CACHE_TOKEN_BITS);
    }

private:
    std::vector<std::uint8_t> deltas_;
    const std::uint64_t* flags_ = nullptr;
};
#endif

// The distances of the longest copy and its length.
struct LongestCopies {
    std::uint64_t alive = 0;  // bit i: distance 64 - i gives the copy
    std::size_t length = 0;
};

// Up to TAIL_STEPS more steps without a branch: the set alive after the
// last step that leaves it non-empty, and the steps taken.
constexpr std::size_t TAIL_STEPS = 7;
[[gnu::always_inline]] inline LongestCopies extend_steps(const std::uint64_t* masks, LongestCopies copies) {
    // sets[k]: the set alive after k more steps; each holds the next.
    std::array<std::uint64_t, TAIL_STEPS + 1> sets;
    sets[0] = copies.alive;
    std::size_t grown = 0;
    for (std::size_t k = 0; k < TAIL_STEPS; ++k) {
        sets[k + 1] = sets[k] & masks[copies.length + k];
        grown += sets[k + 1] != 0;
    }
    return {sets[grown], copies.length + grown};
}

// The longest copy whose first two steps match, given the set alive after
// them and the masks of the steps after.  Short copies are the common ones:
// the first steps go without a branch.  A copy that gets through them goes
// on in chunks of CHUNK_STEPS steps, each chunk's masks ANDed as a tree so
// that only one AND per chunk waits on the set, and ends with single steps.
constexpr std::size_t CHUNK_STEPS = 8;  // 2 + 7 + 7 x 8 = 65, the longest copy
[[gnu::always_inline]] inline LongestCopies longest_copies(const std::uint64_t* masks, std::uint64_t alive) {
    LongestCopies copies = extend_steps(masks, {alive, 2});
    if (copies.length < 2 + TAIL_STEPS) return copies;
    while (copies.length + CHUNK_STEPS <= MAX_LENGTH) {
        const std::uint64_t* chunk = masks + copies.length;
        const std::uint64_t all = ((chunk[0] & chunk[1]) & (chunk[2] & chunk[3])) &
                                  ((chunk[4] & chunk[5]) & (chunk[6] & chunk[7]));
        if ((copies.alive & all) == 0) return extend_steps(masks, copies);
        copies.alive &= all;
        copies.length += CHUNK_STEPS;
    }
    return copies;
}

// The greedy pass's choice among equally long copies: the highest slot.
[[gnu::always_inline]] inline Match highest_slot_copy(const std::uint64_t* masks, std::uint64_t alive,
                                                      std::size_t position) {
    const LongestCopies copies = longest_copies(masks, alive);
    // Rotated by hand: std::rotl takes an int in one standard library and an
    // unsigned int in another.
    const std::size_t shift = position % WINDOW;
    const std::uint64_t by_slot = shift == 0 ? copies.alive : (copies.alive << shift) | (copies.alive >> (WINDOW - shift));
    return {WINDOW_SIZE - 1 - std::countl_zero(by_slot), static_cast<int>(copies.length)};
}

// The greedy pass's token at block position i, a token boundary: the
// longest copy where one pays off, else (length 0) the delta on its own.
[[gnu::always_inline]] inline Match greedy_copy_at(const std::uint64_t* masks, const std::uint64_t* literal_flags,
                                                   std::size_t i, std::size_t position) {
    const std::uint64_t alive = masks[i] & masks[i + 1];
    if (alive == 0) return {};
    const Match match = highest_slot_copy(masks + i, alive, position);
    if (!copy_pays_off_flags(literal_flags, i, static_cast<std::size_t>(match.length))) return {};
    return match;
}

// Whether the greedy pass's last token in the block of `block_size`
// positions, which ends the deltas, is a copy.  Its tokens are followed
// again, without coding them, from the last position that no copy can go on
// to from the one before (their masks share no distance), which is a token
// boundary, as the block's first position is.  Called once a pass, and not
// inlined: inside the pass it costs the pass's loops up to 2 % more
// instructions.
[[gnu::noinline]] bool ends_on_copy(const std::uint64_t* masks, const std::uint64_t* literal_flags,
                                    std::size_t block_start, std::size_t block_size) {
    std::size_t i = block_size - 1;
    while (i > 0 && (masks[i - 1] & masks[i]) != 0) --i;
    bool copy = false;
    while (i < block_size) {
        const Match match = greedy_copy_at(masks, literal_flags, i, block_start + i);
        copy = match.length != 0;
        i += copy ? static_cast<std::size_t>(match.length) : 1;
    }
    return copy;
}

template <EqualMask equal_mask, class Singles = SingleTokens>
[[gnu::always_inline]] inline bool block_greedy_pass(Bytes deltas, std::uint8_t cache_value, BitWriter& writer,
                                                     SinglesLoop loop) {
    const std::size_t n = deltas.size();
    std::vector<std::uint64_t> masks(BLOCK + LOOKAHEAD);
    const std::size_t flag_words = (BLOCK + LOOKAHEAD) / WINDOW + 2;
    std::vector<std::uint64_t> literal_flags(flag_words);
    Singles singles(BLOCK + LOOKAHEAD);
    std::vector<std::uint64_t> copy_starts(BLOCK / WINDOW);
    // At most 10 bits per delta a block's tokens cover, and the 8-byte store.
    std::vector<std::uint8_t> packed((BLOCK + LOOKAHEAD) * 10 / 8 + 16);
    BitPacker packer(packed.data(), writer.pending_bits());
    bool copies_dense = false;  // copies coded nearly all of the last block
    bool last_token_copy = false;
    std::size_t block_start = 0;
    while (block_start < n) {
        const std::size_t block_size = std::min(BLOCK, n - block_start);
        fill_masks<equal_mask>(deltas, block_start, block_start + block_size + LOOKAHEAD, masks.data());
        const Bytes block = deltas.subspan(block_start, std::min(block_size + LOOKAHEAD, n - block_start));
        fill_literal_flags<equal_mask>(block, cache_value, literal_flags.data(), flag_words);
        singles.fill(block, cache_value, literal_flags.data());
        // The token at block position i: the longest copy where one pays
        // off, else the delta on its own; the position after it.
        std::size_t copied = 0;  // deltas of the block that copies code
        // (The choice of greedy_copy_at, written out: through it, the pass
        // runs up to 0.8 % more instructions.)
        const auto put_token = [&](std::size_t i) [[gnu::always_inline]] {
            const std::uint64_t alive = masks[i] & masks[i + 1];
            if (alive != 0) {
                const Match match = highest_slot_copy(masks.data() + i, alive, block_start + i);
                const auto length = static_cast<std::size_t>(match.length);
                if (copy_pays_off_flags(literal_flags.data(), i, length)) {
                    put_copy(packer, match.slot, match.length);
                    copied += length;
                    return i + length;
                }
            }
            singles.put_one(packer, i);
            return i + 1;
        };
        std::size_t i = 0;
        // Adaptive: the bitmap where the singles take it, except after a
        // block that copies coded nearly whole.
        if (loop == SinglesLoop::adaptive ? Singles::FIND_STRETCHES && !copies_dense
                                          : loop == SinglesLoop::stretches) {
            fill_copy_starts(masks.data(), block_size, copy_starts.data());
            while (i < block_size) {
                if ((masks[i] & masks[i + 1]) == 0) {
                    const std::size_t next = next_copy_start(copy_starts.data(), i + 1, block_size);
                    singles.put(packer, i, next);
                    i = next;
                } else {
                    i = put_token(i);
                }
            }
        } else {
            while (i < block_size) {
                if (i + Singles::GROUP <= block_size && no_copy_in_group<Singles::GROUP>(masks.data() + i)) {
                    singles.put_group(packer, i);
                    i += Singles::GROUP;
                } else {
                    i = put_token(i);
                }
            }
        }
        // Where copies code nearly every delta, the bitmap costs more than
        // it saves: the next block goes by groups.
        copies_dense = copied * 8 > block_size * 7;
        if (block_start + i == n) {
            last_token_copy = ends_on_copy(masks.data(), literal_flags.data(), block_start, block_size);
        }
        block_start += i;
        writer.take(packed.data(), packer);
    }
    return last_token_copy;
}

// Which distances give a copy of the longest length, 65 steps, from a block
// position: those that match all its 65 steps, the AND of masks[i] to
// masks[i + 64].  Only long repeats ask, but in some of them nearly every
// position does, so each answer takes a few ANDs.  The positions are asked
// for in falling order and fall in aligned runs of 64; for position i the
// AND splits at the start of the run after i's into
//   masks[i] & ... & masks[the last of i's run], kept up as i goes back,
//   masks[the next run's first] & ... & masks[i + 63], one of the 64
//     prefixes of the next run, worked out when i's run is first asked for,
//   and masks[i + 64].
class LongestLengthDistances {
public:
    explicit LongestLengthDistances(const std::uint64_t* masks) : masks_(masks) {}

    // At block position i, below every position asked for before; the masks
    // from i to i + 64 are known.
    [[gnu::always_inline]] std::uint64_t at(std::size_t i) {
        const std::size_t run = i / WINDOW;
        if (run != run_) start_run(run);
        const std::size_t k = i % WINDOW;  // i's place in its run
        while (anded_from_ > k) rest_of_run_ &= masks_[WINDOW * run + --anded_from_];
        return rest_of_run_ & next_run_prefix_[k] & masks_[i + WINDOW];
    }

private:
    void start_run(std::size_t run) {
        run_ = run;
        anded_from_ = WINDOW;
        rest_of_run_ = ~std::uint64_t{0};
        // The next run's last mask is never read: it is the 65th of no
        // position of this run.
        const std::uint64_t* next_run = masks_ + WINDOW * (run + 1);
        std::uint64_t prefix = ~std::uint64_t{0};
        for (std::size_t k = 0; k < WINDOW; ++k) {
            next_run_prefix_[k] = prefix;
            if (k + 1 < WINDOW) prefix &= next_run[k];
        }
    }

    const std::uint64_t* masks_;
    std::size_t run_ = ~std::size_t{0};  // the run of the position asked for last
    std::size_t anded_from_ = 0;         // rest_of_run_: the run's masks from this place on, ANDed
    std::uint64_t rest_of_run_ = 0;
    std::array<std::uint64_t, WINDOW> next_run_prefix_{};  // [k]: the next run's first k masks ANDed
};

// The copy table, a block of masks at a time: the longest copy at every
// position (among equal lengths the slot farthest back, the lowest bit of
// the set), and from the lengths, for every end, the earliest start of a
// copy that reaches it.
//
// The block is worked through from its last position back.  The copies at
// a position are those at the next one taken one step further back: with
// S the set of distances of the longest copy at p + 1, of length L, no
// distance's copy at p is longer than L + 1, so when some distance of S
// matches at p too, those distances give the longest copy at p, of length
// L + 1.  Only where none does (and at the block's last position) is the
// copy followed step by step from p.  At the longest length, 65, the step
// back does not tell which distances match all 65 steps: S holds those of
// 65 steps from p + 1, and a distance that fails only at step 65 from p is
// not among them.  When the 65th mask is full no distance fails there, and
// the step back holds again; otherwise the ANDs of the 65 masks tell.
//
// Two loops take the steps, with the same result.  Where copies start and
// end every few positions, as in text, a branch on whether the copy at
// p + 1 goes on is often guessed wrong: there the steps go without one
// where it does or no copy starts.  Elsewhere the branch, with fewer
// instructions, is faster.  Adaptive, each block goes the way that suits
// how often copies started and ended in the block before.
template <EqualMask equal_mask, ReachingCount reaching_count>
[[gnu::always_inline]] inline CopyTable block_copy_table(Bytes deltas, TableLoop loop) {
    // Where no copy starts, the loops carry on the distances that match one
    // step, the only ones a copy at the position before can go on with,
    // and may store their length, below MIN_COPY_LENGTH, for the position:
    // the fix-up after the loops makes it 0.
    constexpr std::size_t ONE_STEP = 1;
    const std::size_t n = deltas.size();
    CopyTable copies{std::vector<std::uint8_t>(n, 0), std::vector<std::uint8_t>(n, 0)};
    // 64 more masks than a block takes, for the longest-length distances.
    std::vector<std::uint64_t> mask_buffer(BLOCK + 2 * WINDOW);
    std::uint64_t* const masks = mask_buffer.data();
    // The longest copy lengths of the block's positions and of the 65
    // before them (0 before the first), from which the earliest starts come.
    std::vector<std::uint8_t> length_buffer(MAX_LENGTH + BLOCK, 0);
    bool changes_often = true;
    for (std::size_t block_start = 0; block_start < n; block_start += BLOCK) {
        const std::size_t block_size = std::min(BLOCK, n - block_start);
        fill_masks<equal_mask>(deltas, block_start, block_start + block_size + LOOKAHEAD, masks);
        // Byte stores may alias any memory: through plain pointers, the
        // vectors' own pointers need not be read again after each.
        std::uint8_t* const lengths = length_buffer.data() + MAX_LENGTH;
        // The lowest bit of each copy's set for now; see below.
        std::uint8_t* const slots = copies.slot.data() + block_start;
        LongestLengthDistances longest_length(masks);
        // The longest copies at i + 1 (a single step counts too): their
        // distances and length; none yet past the block.
        LongestCopies next{};
        const auto store = [&](std::size_t i, std::uint64_t lowest_from) {
            lengths[i] = static_cast<std::uint8_t>(next.length);
            slots[i] = static_cast<std::uint8_t>(std::countr_zero(lowest_from));
        };
        // The copies at i where one starts but the step back from i + 1
        // does not give them.
        const auto restart = [&](std::size_t i, std::uint64_t step_back, std::uint64_t two_steps) {
            if (next.length == MAX_LENGTH) {
                const std::uint64_t all_steps =
                    masks[i + WINDOW + 1] == ~std::uint64_t{0} ? step_back : longest_length.at(i);
                if (all_steps != 0) return LongestCopies{all_steps, MAX_LENGTH};
            }
            return longest_copies(masks + i, two_steps);
        };
        const bool branch_free = loop == TableLoop::adaptive ? changes_often : loop == TableLoop::branch_free;
        if (branch_free) {
            for (std::size_t i = block_size; i-- > 0;) {
                const std::uint64_t here = masks[i];
                const std::uint64_t two_steps = here & masks[i + 1];
                const bool copy_starts = two_steps != 0;
                // All ones where no copy starts at i, none where one does.
                const std::uint64_t where_no_copy = std::uint64_t{copy_starts} - 1;
                // Where a copy starts, the distances of the copy at i + 1
                // that go on to i (its step back); elsewhere those of one
                // step.
                const std::uint64_t going_on = (next.alive | where_no_copy) & here;
                // The set the slot is stored from: the step back, or all
                // ones (slot 0) where no copy starts.  Empty only where a
                // copy starts and none of the copy at i + 1 goes on to it.
                const std::uint64_t slot_set = going_on | where_no_copy;
                if (slot_set == 0) {
                    next = restart(i, 0, two_steps);
                    store(i, next.alive);
                    continue;
                }
                if (next.length == MAX_LENGTH) {
                    next = copy_starts ? restart(i, going_on, two_steps) : LongestCopies{here, ONE_STEP};
                    store(i, next.alive | where_no_copy);
                    continue;
                }
                // The step back, one longer, or one step where no copy
                // starts (the length masked off, without a branch).
                next.alive = going_on;
                next.length = (next.length & ~where_no_copy) + ONE_STEP;
                store(i, slot_set);
            }
        } else {
            for (std::size_t i = block_size; i-- > 0;) {
                const std::uint64_t here = masks[i];
                const std::uint64_t step_back = next.alive & here;
                if (step_back != 0 && next.length < MAX_LENGTH) {
                    next = {step_back, next.length + 1};
                } else if (step_back != 0 && masks[i + WINDOW + 1] == ~std::uint64_t{0}) {
                    next.alive = step_back;
                } else {
                    const std::uint64_t two_steps = here & masks[i + 1];
                    if (two_steps == 0) {
                        next = {here, ONE_STEP};
                        lengths[i] = 0;
                        continue;
                    }
                    next = restart(i, step_back, two_steps);
                }
                store(i, next.alive);
            }
        }
        // Bit b at block position i is slot (i + b) mod 64 (the block starts
        // at a multiple of 64); a position without a copy, whose length is
        // below MIN_COPY_LENGTH, gets length and slot 0.
        for (std::size_t k = 0; k < block_size; ++k) {
            const bool copy = lengths[k] >= MIN_COPY_LENGTH;
            slots[k] = copy ? static_cast<std::uint8_t>((slots[k] + k) % WINDOW) : 0;
            lengths[k] = copy ? lengths[k] : 0;
        }
        // The positions where a copy starts and the one after has none, or
        // the other way round.  Measured on the corpus files: without the
        // branch, a change every 3 positions goes a fifth faster, one every
        // 6 as fast, one every 50 two fifths slower.
        // (Counted in 16 bits, which hold a block's count, for vector code
        // of narrower lanes.)
        static_assert(BLOCK <= 0xFFFF);
        std::uint16_t changes = 0;
        for (std::size_t k = 0; k + 1 < block_size; ++k) {
            changes = static_cast<std::uint16_t>(changes + ((lengths[k] != 0) != (lengths[k + 1] != 0)));
        }
        changes_often = changes * 8 > block_size;
        // How far back the earliest start of a copy that reaches each end
        // lies: as the reach of the copies never falls, the copies that
        // reach an end are those from its earliest start on, so it is how
        // many of the 65 positions before the end have a copy that reaches
        // it (the one just before always does).
        std::uint8_t* const earliest_back = copies.earliest_back.data() + block_start;
        for (std::size_t k = 0; k < block_size; ++k) {
            // The end after position k, and the positions 65 to 2 before it.
            // (Without a branch, which text would often guess wrong.)
            const int reaching = reaching_count(lengths + k + 1 - MAX_LENGTH);
            earliest_back[k] = static_cast<std::uint8_t>(reaching + int{reaching != 0});
        }
        std::copy_n(lengths + block_size - MAX_LENGTH, MAX_LENGTH, length_buffer.data());
    }
    return copies;
}

// Each variant: the two passes with its byte comparison inlined, the
// programs' with the adaptive loops and the loop known when compiled, and
// the tests' with the loop given, branching on it once per block.  The
// tests' passes are flattened and never inlined, so that the helpers they
// share with the programs' passes are inlined everywhere and leave no copy
// of their own: then the programs' passes compile to the same code as
// without the choice (compared with objdump).

bool greedy_pass_portable(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    return block_greedy_pass<equal_mask_portable>(deltas, cache_value, writer, SinglesLoop::adaptive);
}
[[gnu::flatten, gnu::noinline]] bool greedy_pass_with_portable(Bytes deltas, std::uint8_t cache_value,
                                                              BitWriter& writer, SinglesLoop loop) {
    return block_greedy_pass<equal_mask_portable>(deltas, cache_value, writer, loop);
}
CopyTable copy_table_portable(Bytes deltas) {
    return block_copy_table<equal_mask_portable, reaching_count_portable>(deltas, TableLoop::adaptive);
}
[[gnu::flatten, gnu::noinline]] CopyTable copy_table_with_portable(Bytes deltas, TableLoop loop) {
    return block_copy_table<equal_mask_portable, reaching_count_portable>(deltas, loop);
}

#if defined(BITSTRING_X86_64)
bool greedy_pass_sse2(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    return block_greedy_pass<equal_mask_sse2>(deltas, cache_value, writer, SinglesLoop::adaptive);
}
[[gnu::flatten, gnu::noinline]] bool greedy_pass_with_sse2(Bytes deltas, std::uint8_t cache_value,
                                                          BitWriter& writer, SinglesLoop loop) {
    return block_greedy_pass<equal_mask_sse2>(deltas, cache_value, writer, loop);
}
CopyTable copy_table_sse2(Bytes deltas) {
    return block_copy_table<equal_mask_sse2, reaching_count_sse2>(deltas, TableLoop::adaptive);
}
[[gnu::flatten, gnu::noinline]] CopyTable copy_table_with_sse2(Bytes deltas, TableLoop loop) {
    return block_copy_table<equal_mask_sse2, reaching_count_sse2>(deltas, loop);
}
#endif

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
[[BITSTRING_TARGET_AVX2, gnu::flatten]] bool greedy_pass_avx2(Bytes deltas, std::uint8_t cache_value,
                                                            BitWriter& writer) {
    return block_greedy_pass<equal_mask_avx2>(deltas, cache_value, writer, SinglesLoop::adaptive);
}
[[BITSTRING_TARGET_AVX2, gnu::flatten, gnu::noinline]] bool greedy_pass_with_avx2(
    Bytes deltas, std::uint8_t cache_value, BitWriter& writer, SinglesLoop loop) {
    return block_greedy_pass<equal_mask_avx2>(deltas, cache_value, writer, loop);
}
[[BITSTRING_TARGET_AVX2, gnu::flatten]] CopyTable copy_table_avx2(Bytes deltas) {
    return block_copy_table<equal_mask_avx2, reaching_count_sse2>(deltas, TableLoop::adaptive);
}
[[BITSTRING_TARGET_AVX2, gnu::flatten, gnu::noinline]] CopyTable copy_table_with_avx2(Bytes deltas, TableLoop loop) {
    return block_copy_table<equal_mask_avx2, reaching_count_sse2>(deltas, loop);
}

[[BITSTRING_TARGET_AVX512BW, gnu::flatten]] bool greedy_pass_avx512(Bytes deltas, std::uint8_t cache_value,
                                                                  BitWriter& writer) {
    return block_greedy_pass<equal_mask_avx512, PackedSingles>(deltas, cache_value, writer, SinglesLoop::adaptive);
}
[[BITSTRING_TARGET_AVX512BW, gnu::flatten, gnu::noinline]] bool greedy_pass_with_avx512(
    Bytes deltas, std::uint8_t cache_value, BitWriter& writer, SinglesLoop loop) {
    return block_greedy_pass<equal_mask_avx512, PackedSingles>(deltas, cache_value, writer, loop);
}
[[BITSTRING_TARGET_AVX512BW, gnu::flatten]] CopyTable copy_table_avx512(Bytes deltas) {
    return block_copy_table<equal_mask_avx512, reaching_count_avx512>(deltas, TableLoop::adaptive);
}
[[BITSTRING_TARGET_AVX512BW, gnu::flatten, gnu::noinline]] CopyTable copy_table_with_avx512(Bytes deltas,
                                                                                          TableLoop loop) {
    return block_copy_table<equal_mask_avx512, reaching_count_avx512>(deltas, loop);
}
#endif

// A pass with one loop forced, as the variant's list holds it.
template <auto greedy_pass_with, SinglesLoop loop>
bool greedy_pass_forced(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    return greedy_pass_with(deltas, cache_value, writer, loop);
}
template <auto copy_table_with, TableLoop loop>
CopyTable copy_table_forced(Bytes deltas) {
    return copy_table_with(deltas, loop);
}

template <GreedyPass greedy_pass, auto greedy_pass_with, CopyTablePass copy_table, auto copy_table_with>
constexpr SearchVariant variant_of() {
    return {"",
            greedy_pass,
            copy_table,
            {greedy_pass, greedy_pass_forced<greedy_pass_with, SinglesLoop::stretches>,
             greedy_pass_forced<greedy_pass_with, SinglesLoop::groups>},
            {copy_table, copy_table_forced<copy_table_with, TableLoop::branch_free>,
             copy_table_forced<copy_table_with, TableLoop::branching>}};
}

// Every variant this build holds; the list in cpu_features.cpp tells which
// of them the CPU runs.
constexpr std::pair<InstructionSet, SearchVariant> BUILT_VARIANTS[] = {
    {InstructionSet::portable,
     variant_of<greedy_pass_portable, greedy_pass_with_portable, copy_table_portable, copy_table_with_portable>()},
#if defined(BITSTRING_X86_64)
    {InstructionSet::sse2, variant_of<greedy_pass_sse2, greedy_pass_with_sse2, copy_table_sse2, copy_table_with_sse2>()},
#endif
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
    {InstructionSet::avx2, variant_of<greedy_pass_avx2, greedy_pass_with_avx2, copy_table_avx2, copy_table_with_avx2>()},
    {InstructionSet::avx512bw,
     variant_of<greedy_pass_avx512, greedy_pass_with_avx512, copy_table_avx512, copy_table_with_avx512>()},
#endif
};

}  // namespace

std::span<const SearchVariant> search_variants() {
    static const std::vector<SearchVariant> variants = runnable_variants<SearchVariant>(BUILT_VARIANTS);
    return variants;
}

const SearchVariant& fastest_search() { return search_variants().back(); }

}  // namespace bitstring
