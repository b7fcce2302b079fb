// The fast copy search.  It gives the exhaustive search's slot and length,
// ties included, with all 64 slots compared at once.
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

#include "bitstring/encoder.hpp"
#include "greedy_pass.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define BITSTRING_X86_64 1
#endif

// The MinGW compilers do not align the stack for 32-byte values, so AVX2 code
// is only built where that is safe.
#if defined(BITSTRING_X86_64) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define BITSTRING_AVX2 1
#endif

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

#if defined(BITSTRING_AVX2)
[[gnu::target("avx2")]] inline std::uint64_t equal_mask_avx2(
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

using EqualMask = std::uint64_t (*)(const std::uint8_t* window, std::uint8_t value);

// The longest copy at `position`, where mask_of(j) is the mask of the 64
// deltas before delta position + j equal to it, and `limit` (2..65) is how
// many deltas a copy may cover.
template <class MaskOf>
[[gnu::always_inline]] inline Match longest_copy(MaskOf&& mask_of, std::size_t limit,
                                                 std::size_t position) {
    // Most positions have no copy at all: the first two steps together tell.
    std::uint64_t alive = mask_of(0) & mask_of(1);
    if (alive == 0) return {};
    std::size_t length = 2;
    while (length < limit) {
        const std::uint64_t still = alive & mask_of(length);
        if (still == 0) break;
        alive = still;
        ++length;
    }
    const std::uint64_t by_slot = std::rotl(alive, static_cast<int>(position % WINDOW));
    return {WINDOW_SIZE - 1 - std::countl_zero(by_slot), static_cast<int>(length)};
}

// How many deltas a copy at `position` may cover.
inline std::size_t copy_limit(Bytes deltas, std::size_t position) {
    return std::min(deltas.size() - position, MAX_LENGTH);
}

template <EqualMask equal_mask>
[[gnu::always_inline]] inline Match search_at(const std::uint8_t* here, std::size_t limit,
                                              std::size_t position) {
    const auto mask_of = [here](std::size_t j) { return equal_mask(here + j - WINDOW, here[j]); };
    return longest_copy(mask_of, limit, position);
}

template <EqualMask equal_mask>
Match search_near_start(Bytes deltas, std::size_t limit, std::size_t position) {
    // The window still holds initial zeros: search a copy of the deltas that
    // has them in front.
    std::array<std::uint8_t, 2 * WINDOW + MAX_LENGTH> padded{};
    std::memcpy(padded.data() + WINDOW, deltas.data(), position + limit);
    return search_at<equal_mask>(padded.data() + WINDOW + position, limit, position);
}

template <EqualMask equal_mask>
[[gnu::always_inline]] inline Match find_match_with(Bytes deltas, std::size_t position) {
    const std::size_t limit = copy_limit(deltas, position);
    if (limit < static_cast<std::size_t>(MIN_COPY_LENGTH)) return {};
    if (position < WINDOW) return search_near_start<equal_mask>(deltas, limit, position);
    return search_at<equal_mask>(deltas.data() + position, limit, position);
}

// The search for the greedy pass, which asks at increasing positions.  The
// mask of each delta is computed once and kept for later searches (one at p
// uses the masks of p to p + 65), so that after a single-delta token the
// next search starts with what the last one found.
template <EqualMask equal_mask>
class GreedyFind {
public:
    [[gnu::always_inline]] Match operator()(Bytes deltas, std::size_t position) {
        if (position < WINDOW) return find_match_with<equal_mask>(deltas, position);
        const std::size_t limit = copy_limit(deltas, position);
        if (limit < static_cast<std::size_t>(MIN_COPY_LENGTH)) return {};
        known_end_ = std::max(known_end_, position);
        const std::uint8_t* here = deltas.data() + position;
        const auto mask_of = [this, here, position](std::size_t j) {
            const std::size_t index = position + j;  // never above known_end_
            std::uint64_t& mask = masks_[index % masks_.size()];
            if (index == known_end_) {
                mask = equal_mask(here + j - WINDOW, here[j]);
                ++known_end_;
            }
            return mask;
        };
        return longest_copy(mask_of, limit, position);
    }

private:
    std::array<std::uint64_t, 128> masks_{};  // the mask of delta q at q % 128
    std::size_t known_end_ = 0;               // masks are known from the position on to here
};

// Each variant: its search on its own, and a greedy pass with it inlined.

std::uint8_t greedy_pass_portable(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    return greedy_pass(deltas, cache_value, writer, GreedyFind<equal_mask_portable>{});
}

#if defined(BITSTRING_X86_64)
Match find_match_sse2(Bytes deltas, std::size_t position) {
    return find_match_with<equal_mask_sse2>(deltas, position);
}
std::uint8_t greedy_pass_sse2(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    return greedy_pass(deltas, cache_value, writer, GreedyFind<equal_mask_sse2>{});
}
#endif

#if defined(BITSTRING_AVX2)
[[gnu::target("avx2"), gnu::flatten]] Match find_match_avx2(Bytes deltas, std::size_t position) {
    return find_match_with<equal_mask_avx2>(deltas, position);
}
[[gnu::target("avx2"), gnu::flatten]] std::uint8_t greedy_pass_avx2(Bytes deltas, std::uint8_t cache_value,
                                                      BitWriter& writer) {
    return greedy_pass(deltas, cache_value, writer, GreedyFind<equal_mask_avx2>{});
}
#endif

std::vector<MatchFinderVariant> runnable_variants() {
    std::vector<MatchFinderVariant> variants{{"portable", find_match_portable, greedy_pass_portable}};
#if defined(BITSTRING_X86_64)
    variants.push_back({"sse2", find_match_sse2, greedy_pass_sse2});
#endif
#if defined(BITSTRING_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) variants.push_back({"avx2", find_match_avx2, greedy_pass_avx2});
#endif
    return variants;
}

}  // namespace

Match find_match_portable(Bytes deltas, std::size_t position) {
    return find_match_with<equal_mask_portable>(deltas, position);
}

std::span<const MatchFinderVariant> match_finder_variants() {
    static const std::vector<MatchFinderVariant> variants = runnable_variants();
    return variants;
}

Match find_match(Bytes deltas, std::size_t position) {
    static const MatchFinder fastest = match_finder_variants().back().finder;
    return fastest(deltas, position);
}

}  // namespace bitstring
