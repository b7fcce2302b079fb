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

// What the smallest-bitstring parse needs of the copies, two bytes per
// position.  For each end q from 1 to n, at q - 1: how far back from q the
// earliest start of a copy that reaches q (ends at q or beyond) lies, 2 to
// 65, or 0 when no copy can end at q.  The reach of the longest copy at a
// position (the position plus the length) never falls as the position
// grows, since the longest copy at p + 1 is at most one shorter than at p;
// so from every later start up to q - 2 a copy reaches q too.  And at every
// position with a copy, a slot that gives its longest one (among equals the
// one farthest back): a shorter copy from the same slot reproduces the first
// deltas of the longest one, so every copy a parse can use is told.
struct CopyTable {
    std::vector<std::uint8_t> earliest_back;
    std::vector<std::uint8_t> slot;
};

struct SearchVariant {
    const char* name;  // the instruction set it is written for (cpu_features.hpp)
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
