// The copy search: the longest copy from the window at a position, with all
// 64 slots compared at once.  One search serves the greedy pass, the table of
// the smallest-bitstring parse and the per-position query the tests use; each
// CPU variant of it compiles all three with its own byte comparison inlined.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder.hpp"

namespace bitstring {

struct Match {
    int slot = 0;
    int length = 0;  // below MIN_COPY_LENGTH when no copy is possible
};

// The longest copy at every position and a slot that gives it (among equals
// the one farthest back).  A shorter copy from the same slot reproduces
// the first deltas of the longest one, so these two bytes per position give
// every copy a parse can use.
struct CopyTable {
    std::vector<std::uint8_t> length;  // below MIN_COPY_LENGTH when no copy fits
    std::vector<std::uint8_t> slot;
};

struct SearchVariant {
    const char* name;
    // The longest copy at one position; ties go to the higher slot number.
    Match (*find_match)(Bytes deltas, std::size_t position);
    // The greedy pass with this search inlined.
    GreedyPass greedy_pass;
    CopyTable (*copy_table)(Bytes deltas);
};

// Every variant this build and CPU can run, the portable one first and the
// fastest last.
std::span<const SearchVariant> search_variants();
const SearchVariant& fastest_search();

}  // namespace bitstring
