// The fast path of the optimal parse: the fewest-bits recurrence
// for several cache values side by side, one 16-bit lane each, in vector
// registers.  The plain reference is the recurrence of fewest_bits.hpp,
// one cache value at a time; the tests hold every variant here to it, lane
// by lane.  The lanes leave out the reference's near bits, which only a rare
// parse end needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitstring/format.hpp"

namespace bitstring {

constexpr std::size_t LANES = 16;
using LaneBits = std::array<std::int16_t, LANES>;

// A table worked out as it goes needs only its last RING positions: all
// that a copy reaches back.
constexpr std::size_t RING = 128;  // a power of two above MAX_COPY_LENGTH + 1

// The lanes hold bits above a base of their own, in 16 bits so that all of
// them fit 32 bytes of vector registers, whose instructions take a 16-bit
// minimum; the base moves up every REBASE positions, often enough that no
// lane leaves that range (at most 10 bits a position, and the ring reaches
// RING positions back below the base).
constexpr std::size_t REBASE = 1 << 11;
static_assert(LITERAL_TOKEN_BITS * (REBASE + RING) + COPY_TOKEN_BITS < (1 << 15));

// What the recurrences start from and leave.
struct LaneRecurrence {
    // In: the bits of each delta value coded on its own, per lane (a cache
    // token for the lane's cache value, else a literal).
    std::vector<LaneBits> single_bits = std::vector<LaneBits>(256);
    // Out: the fewest bits of the last RING positions, position q at
    // q % RING, above `base`.
    std::vector<LaneBits> ring = std::vector<LaneBits>(RING);
    std::array<std::int64_t, LANES> base{};
};

// Runs the recurrences from q = 1 to the number of deltas: fewest[q] is the
// lower of fewest[q - 1] plus the single delta's bits and, where a copy can
// end at q, fewest at the earliest start of one that reaches it plus the
// copy's bits (`earliest_back`, as in the copy table).  steps[q] gets bit k
// on where lane k's copy is the lower.  The variant of the fastest vector
// instructions this CPU runs.
void run_lanes(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps);

using RunLanes = void (*)(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps);

// Every variant this build and CPU can run, the portable one first (from the
// one list of variants, variants.cpp).
struct LaneVariant {
    const char* name;  // the instruction set it is written for (cpu_features.hpp)
    RunLanes run;
};
std::span<const LaneVariant> lane_variants();

// The recurrences of each instruction set that has lanes of its own, for
// that list.
void run_lanes_portable(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps);
void run_lanes_sse2(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps);
void run_lanes_avx2(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps);
void run_lanes_simd128(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps);

}  // namespace bitstring
