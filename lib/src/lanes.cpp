#include "lanes.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cpu_features.hpp"

namespace bitstring {
namespace {

// The sixteen lanes as values of a vector type, which the compilers keep in
// vector registers across the loop (an array of sixteen goes through memory
// at every step, and each step then waits for the store of the one before).
// The vector types are those of GCC and Clang, the compilers of every build;
// where there are no vector instructions they become plain code.

// Two vectors of eight lanes: 16-byte registers, or plain code.  With
// GATHER_SIGNS_BY_VECTOR the lanes' signs are gathered with the vector
// instructions of the build (SSE2 on x86-64, simd128 in WebAssembly), else
// by plain C++.
template <bool GATHER_SIGNS_BY_VECTOR>
class HalfLanes {
public:
    static HalfLanes all(std::int16_t value) { return {Half{} + value, Half{} + value}; }
    static HalfLanes load(const LaneBits& bits) {
        HalfLanes lanes;
        std::memcpy(&lanes.low_, bits.data(), sizeof lanes.low_);
        std::memcpy(&lanes.high_, bits.data() + HALF, sizeof lanes.high_);
        return lanes;
    }
    void store(LaneBits& bits) const {
        std::memcpy(bits.data(), &low_, sizeof low_);
        std::memcpy(bits.data() + HALF, &high_, sizeof high_);
    }
    friend HalfLanes operator+(const HalfLanes& a, const HalfLanes& b) { return {a.low_ + b.low_, a.high_ + b.high_}; }
    friend HalfLanes operator-(const HalfLanes& a, const HalfLanes& b) { return {a.low_ - b.low_, a.high_ - b.high_}; }
    friend HalfLanes min(const HalfLanes& a, const HalfLanes& b) {
        return {a.low_ < b.low_ ? a.low_ : b.low_, a.high_ < b.high_ ? a.high_ : b.high_};
    }
    // Bit k on where lane k is below 0.
    std::uint16_t negative() const {
        // Narrowing with saturation keeps each lane's sign in a byte, and
        // one instruction gathers the bytes' signs.
#if defined(BITSTRING_X86_64)
        if constexpr (GATHER_SIGNS_BY_VECTOR) {
            return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(__m128i(low_), __m128i(high_))));
        }
#elif defined(BITSTRING_WASM_SIMD128)
        if constexpr (GATHER_SIGNS_BY_VECTOR) {
            return static_cast<std::uint16_t>(wasm_i8x16_bitmask(wasm_i8x16_narrow_i16x8(v128_t(low_), v128_t(high_))));
        }
#endif
        unsigned bits = 0;
        for (std::size_t lane = 0; lane < HALF; ++lane) {
            bits |= unsigned{low_[lane] < 0} << lane | unsigned{high_[lane] < 0} << (lane + HALF);
        }
        return static_cast<std::uint16_t>(bits);
    }

private:
    static constexpr std::size_t HALF = LANES / 2;
    using Half = std::int16_t __attribute__((vector_size(16)));
    HalfLanes() = default;
    HalfLanes(Half low, Half high) : low_(low), high_(high) {}
    Half low_;   // lanes 0 to 7
    Half high_;  // lanes 8 to 15
};

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
// All sixteen lanes in one 32-byte register.
class WideLanes {
public:
    [[BITSTRING_TARGET_AVX2]] static WideLanes all(std::int16_t value) { return {Wide{} + value}; }
    [[BITSTRING_TARGET_AVX2]] static WideLanes load(const LaneBits& bits) {
        WideLanes lanes;
        std::memcpy(&lanes.lanes_, bits.data(), sizeof lanes.lanes_);
        return lanes;
    }
    [[BITSTRING_TARGET_AVX2]] void store(LaneBits& bits) const {
        std::memcpy(bits.data(), &lanes_, sizeof lanes_);
    }
    [[BITSTRING_TARGET_AVX2]] friend WideLanes operator+(const WideLanes& a, const WideLanes& b) {
        return {a.lanes_ + b.lanes_};
    }
    [[BITSTRING_TARGET_AVX2]] friend WideLanes operator-(const WideLanes& a, const WideLanes& b) {
        return {a.lanes_ - b.lanes_};
    }
    [[BITSTRING_TARGET_AVX2]] friend WideLanes min(const WideLanes& a, const WideLanes& b) {
        return {a.lanes_ < b.lanes_ ? a.lanes_ : b.lanes_};
    }
    // Bit k on where lane k is below 0.  The narrowing packs within each
    // 16-byte half: lanes 0 to 7 give bytes 0 to 7 (and 8 to 15), lanes 8
    // to 15 bytes 16 to 23 (and 24 to 31); the first and third 8 bytes
    // then go side by side.
    [[BITSTRING_TARGET_AVX2]] std::uint16_t negative() const {
        const __m256i bytes = _mm256_packs_epi16(__m256i(lanes_), __m256i(lanes_));
        return static_cast<std::uint16_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(bytes, 0b1000)));
    }

private:
    using Wide = std::int16_t __attribute__((vector_size(32)));
    WideLanes() = default;
    [[BITSTRING_TARGET_AVX2]] WideLanes(Wide lanes) : lanes_(lanes) {}  // NOLINT: the vector is the lanes
    Wide lanes_;
};
#endif

// The recurrences with the lanes in `Lanes`.
template <class Lanes>
[[gnu::always_inline]] inline void run_lanes_with(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes,
                                                  std::uint16_t* steps) {
    const std::size_t n = deltas.size();
    // Through plain pointers: the steps' stores may alias the vectors' own.
    const std::uint8_t* const backs = earliest_back.data();
    const LaneBits* const single_bits = lanes.single_bits.data();
    LaneBits* const ring = lanes.ring.data();
    const Lanes copy_bits = Lanes::all(COPY_TOKEN_BITS);
    Lanes fewest = Lanes::all(0);  // at q - 1
    for (std::size_t first = 1; first <= n; first += REBASE) {
        const std::size_t last = std::min(n, first + REBASE - 1);
        for (std::size_t q = first; q <= last; ++q) {
            const Lanes by_single = fewest + Lanes::load(single_bits[deltas[q - 1]]);
            const std::size_t back = backs[q - 1];
            if (back >= MIN_COPY_LENGTH) {
                const Lanes by_copy = Lanes::load(ring[(q - back) % RING]) + copy_bits;
                fewest = min(by_single, by_copy);
                steps[q] = (by_copy - by_single).negative();
            } else {
                // No copy ends here: waiting for the ring's entry would only
                // delay the step.
                fewest = by_single;
                steps[q] = 0;
            }
            fewest.store(ring[q % RING]);
        }
        if (last % REBASE == 0) {
            for (std::size_t k = 0; k < RING; ++k) (Lanes::load(ring[k]) - fewest).store(ring[k]);
            LaneBits shift;
            fewest.store(shift);
            for (std::size_t lane = 0; lane < LANES; ++lane) lanes.base[lane] += shift[lane];
            fewest = Lanes::all(0);
        }
    }
}

}  // namespace

void run_lanes_portable(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps) {
    run_lanes_with<HalfLanes<false>>(deltas, earliest_back, lanes, steps);
}

#if defined(BITSTRING_X86_64)
void run_lanes_sse2(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps) {
    run_lanes_with<HalfLanes<true>>(deltas, earliest_back, lanes, steps);
}
#endif

#if defined(BITSTRING_WASM_SIMD128)
void run_lanes_simd128(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps) {
    run_lanes_with<HalfLanes<true>>(deltas, earliest_back, lanes, steps);
}
#endif

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
[[BITSTRING_TARGET_AVX2, gnu::flatten]] void run_lanes_avx2(Bytes deltas, Bytes earliest_back,
                                                            LaneRecurrence& lanes, std::uint16_t* steps) {
    run_lanes_with<WideLanes>(deltas, earliest_back, lanes, steps);
}
#endif

}  // namespace bitstring
