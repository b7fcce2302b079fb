// The copy search: the longest copy from the window at a position, the
// format's exhaustive search (all 64 slots, each trial up to 65 deltas, ties
// to the higher slot) with all 64 slots compared at once.  One search serves
// the greedy pass of the default mode (greedy_pass.hpp) and the copy table
// of the optimal parse (copy_table.hpp); each instruction set's variant
// compiles both with its own kernels inlined (search_passes.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bit_writer.hpp"
#include "bitstring/format.hpp"

namespace bitstring {

struct Match {
    int slot = 0;
    int length = 0;  // below MIN_COPY_LENGTH when no copy is possible
};

// What the optimal parse needs of the copies, two bytes per
// position.  For each end q from 1 to n, at q - 1: how far back from q the
// earliest start of a copy that reaches q (ends at q or beyond) lies, 2 to
// 65, or 0 when no copy can end at q.  The reach of the longest copy at a
// position (the position plus the length) never falls as the position
// grows, since the longest copy at p + 1 is at most one shorter than at p;
// so from every later start up to q - 2 a copy reaches q too.  And at every
// position with a copy, a slot that gives its longest one (among equals the
// one farthest back): a shorter copy from the same slot reproduces the first
// deltas of the longest one, so every copy a parse can use is told; 0 at a
// position without a copy.
struct CopyTable {
    std::vector<std::uint8_t> earliest_back;
    std::vector<std::uint8_t> slot;
};

// Both passes work a block of positions at a time and pick, per block, one of
// two loops that give the same result at different speeds on different data.
// `adaptive` is the programs' choice, by how the block before went; the
// others force one loop in every block, so that a test can check each (the
// testing library's passes, testing/forced_loops.hpp).
//
// The copy table's steps back from the block's end: without a branch on
// whether the copy goes on (fast where copies start and end every few
// positions, as in text) or with one (fast elsewhere).
enum class TableLoop { adaptive, branch_free, branching };
// How the greedy pass finds the deltas it codes on their own: each stretch
// up to the next position where a copy may start, from a bitmap of those
// positions, or a group of a few deltas at a time where no copy starts.
enum class SinglesLoop { adaptive, stretches, groups };

// A whole greedy pass: codes every delta through `writer`, after the bits
// it holds, and tells whether its last token is a copy (false when there
// are no deltas).  The caller writes the cache byte before and finishes the
// writer after.
using GreedyPass = bool (*)(Bytes deltas, std::uint8_t cache_value, BitWriter& writer);
using CopyTablePass = CopyTable (*)(Bytes deltas);

struct SearchVariant {
    const char* name;  // the instruction set it is written for (cpu_features.hpp)
    // The programs' passes, with the adaptive loops.
    GreedyPass greedy_pass;
    CopyTablePass copy_table;
};

// Every variant this build and CPU can run, the portable one first and the
// fastest last (from the one list of variants, variants.cpp).
std::span<const SearchVariant> search_variants();
const SearchVariant& fastest_search();

// The variant of each instruction set, for that list (search_passes.cpp);
// those this build holds.
extern const SearchVariant search_portable;
extern const SearchVariant search_sse2;
extern const SearchVariant search_avx2;
extern const SearchVariant search_avx512bw;
extern const SearchVariant search_simd128;

}  // namespace bitstring
