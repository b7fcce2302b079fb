// Sixteen 16-bit lanes as two vectors of eight, for recurrences that run side
// by side.  As values of a vector type they stay in vector registers across
// a loop, where an array of sixteen goes through memory at every step and
// each step then waits for the store of the one before.  (The vector types
// are those of GCC and Clang, the compilers of every build: native, Windows
// and the web, where they become plain code.)
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitstring {

constexpr std::size_t LANES = 16;

using LaneHalf = std::int16_t __attribute__((vector_size(16)));

struct Lanes {
    static constexpr std::size_t HALF = LANES / 2;

    LaneHalf low;   // lanes 0 to 7
    LaneHalf high;  // lanes 8 to 15

    static Lanes all(std::int16_t value) { return {LaneHalf{} + value, LaneHalf{} + value}; }
    std::int16_t operator[](std::size_t lane) const { return lane < HALF ? low[lane] : high[lane - HALF]; }
    void set(std::size_t lane, std::int16_t value) {
        if (lane < HALF) {
            low[lane] = value;
        } else {
            high[lane - HALF] = value;
        }
    }
};

inline Lanes operator+(const Lanes& a, const Lanes& b) { return {a.low + b.low, a.high + b.high}; }
inline Lanes operator-(const Lanes& a, const Lanes& b) { return {a.low - b.low, a.high - b.high}; }
inline Lanes lanes_min(const Lanes& a, const Lanes& b) {
    return {a.low < b.low ? a.low : b.low, a.high < b.high ? a.high : b.high};
}

// Bit k on where lane k is below 0.
inline std::uint16_t negative_lanes(const Lanes& lanes) {
#if defined(__SSE2__)
    // Narrowing with saturation keeps each lane's sign in a byte, and one
    // instruction gathers the bytes' signs.
    return static_cast<std::uint16_t>(
        _mm_movemask_epi8(_mm_packs_epi16(__m128i(lanes.low), __m128i(lanes.high))));
#else
    unsigned bits = 0;
    for (std::size_t lane = 0; lane < LANES; ++lane) bits |= unsigned{lanes[lane] < 0} << lane;
    return static_cast<std::uint16_t>(bits);
#endif
}

}  // namespace bitstring
