// The kernels of the copy search, shared by the greedy pass and the copy
// table: the byte comparisons of each instruction set, the masks of a block,
// the literal flags and the longest copy from a set of distances.  Private
// to the copy search's files.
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
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "bitstring/format.hpp"
#include "cpu_features.hpp"

namespace bitstring {
// In an unnamed namespace, as the greedy pass has always been: GCC compiles
// the passes in about 1 % fewer instructions so than from functions of
// external linkage.  Only search_passes.cpp and the tests include it.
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

#if defined(BITSTRING_WASM_SIMD128)
inline std::uint64_t equal_mask_simd128(const std::uint8_t* window, std::uint8_t value) {
    const v128_t pattern = wasm_i8x16_splat(static_cast<std::int8_t>(value));
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const v128_t bytes = wasm_v128_load(window + 16 * part);
        mask |= std::uint64_t{wasm_i8x16_bitmask(wasm_i8x16_eq(bytes, pattern))} << (16 * part);
    }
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

#if defined(BITSTRING_WASM_SIMD128)
inline int reaching_count_simd128(const std::uint8_t* lengths) {
    std::uint64_t reaching = 0;  // bit j on where lengths[j] >= 65 - j
    for (int part = 0; part < 4; ++part) {
        const v128_t bytes = wasm_v128_load(lengths + 16 * part);
        const v128_t thresholds = wasm_v128_load(REACH_THRESHOLDS.data() + 16 * part);
        reaching |= std::uint64_t{wasm_i8x16_bitmask(wasm_u8x16_ge(bytes, thresholds))} << (16 * part);
    }
    return std::popcount(reaching);
}
#endif

using ReachingCount = int (*)(const std::uint8_t* lengths);

// Both passes work through the deltas a block at a time.  For each block
// they compute, in tight loops, the mask of every delta they may read (a copy
// starting in the block reads up to 65 deltas past it); the greedy pass also
// the literal flags and the token each delta takes on its own.  The tables
// of a block take some 50 KiB, whatever the input's size.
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
        // first deltas that has them in front.  (Aligned for the widest
        // vector stores that may clear it, also where a sanitizer moves it.)
        alignas(64) std::array<std::uint8_t, 2 * WINDOW> padded{};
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
// bits than coding them one at a time (the copy rule's cost comparison, by a
// popcount of the literal flags).  Only the first COPY_TOKEN_BITS deltas
// matter: they cost a bit each at least.
[[gnu::always_inline]] inline bool copy_pays_off_flags(const std::uint64_t* flags, std::size_t i,
                                                       std::size_t length) {
    constexpr auto ENOUGH = static_cast<std::size_t>(COPY_TOKEN_BITS);
    const std::size_t counted = std::min(length, ENOUGH);
    const auto literals = static_cast<std::size_t>(std::popcount(flags_from(flags, i) & ((std::uint64_t{1} << counted) - 1)));
    return counted * CACHE_TOKEN_BITS + literals * (LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS) >= ENOUGH;
}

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

}  // namespace
}  // namespace bitstring
