// The copy table of the optimal parse (CopyTable in copy_search.hpp), a
// block of masks at a time with the kernels of one instruction set
// (copy_kernels.hpp).  Compiled once per instruction set, in
// search_passes.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "copy_kernels.hpp"
#include "copy_search.hpp"

namespace bitstring {
// In an unnamed namespace, as the greedy pass has always been: GCC compiles
// the passes in about 1 % fewer instructions so than from functions of
// external linkage.  Only search_passes.cpp and the tests include it.
namespace {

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

// Where no copy starts, the step-back loops carry on the distances that
// match one step, the only ones a copy at the position before can go on
// with, and may store their length, below MIN_COPY_LENGTH, for the
// position: settle_slots makes it 0.
constexpr std::size_t ONE_STEP = 1;

// What the step-back loops read and write for a block: its masks, and for
// each of its positions the longest copy's length and the lowest bit of its
// set (a slot once settle_slots has run).  Plain pointers: byte stores may
// alias any memory, and through them the vectors' own pointers need not be
// read again after each.
struct BlockCopies {
    const std::uint64_t* masks;
    std::uint8_t* lengths;
    std::uint8_t* slots;
};

[[gnu::always_inline]] inline void store_copies(const BlockCopies& block, std::size_t i, const LongestCopies& copies,
                                                std::uint64_t lowest_from) {
    block.lengths[i] = static_cast<std::uint8_t>(copies.length);
    block.slots[i] = static_cast<std::uint8_t>(std::countr_zero(lowest_from));
}

// The copies at i where one starts but the step back from the copies at
// i + 1, `next`, does not give them: at the longest length the ANDs of the
// 65 masks tell, else the copy is followed step by step from i.
[[gnu::always_inline]] inline LongestCopies restart_copies(const BlockCopies& block,
                                                           LongestLengthDistances& longest_length, std::size_t i,
                                                           const LongestCopies& next, std::uint64_t step_back,
                                                           std::uint64_t two_steps) {
    if (next.length == MAX_LENGTH) {
        const std::uint64_t all_steps =
            block.masks[i + WINDOW + 1] == ~std::uint64_t{0} ? step_back : longest_length.at(i);
        if (all_steps != 0) return LongestCopies{all_steps, MAX_LENGTH};
    }
    return longest_copies(block.masks + i, two_steps);
}

// The steps back without a branch on whether the copy at i + 1 goes on,
// for blocks where copies start and end every few positions.
[[gnu::always_inline]] inline void step_back_branch_free(const BlockCopies& block, std::size_t block_size,
                                                         LongestLengthDistances& longest_length) {
    // The longest copies at i + 1 (a single step counts too); none yet past
    // the block.
    LongestCopies next{};
    for (std::size_t i = block_size; i-- > 0;) {
        const std::uint64_t here = block.masks[i];
        const std::uint64_t two_steps = here & block.masks[i + 1];
        const bool copy_starts = two_steps != 0;
        // All ones where no copy starts at i, none where one does.
        const std::uint64_t where_no_copy = std::uint64_t{copy_starts} - 1;
        // Where a copy starts, the distances of the copy at i + 1 that go on
        // to i (its step back); elsewhere those of one step.
        const std::uint64_t going_on = (next.alive | where_no_copy) & here;
        // The set the slot is stored from: the step back, or all ones (slot
        // 0) where no copy starts.  Empty only where a copy starts and none
        // of the copy at i + 1 goes on to it.
        const std::uint64_t slot_set = going_on | where_no_copy;
        if (slot_set == 0) {
            next = restart_copies(block, longest_length, i, next, 0, two_steps);
            store_copies(block, i, next, next.alive);
            continue;
        }
        if (next.length == MAX_LENGTH) {
            next = copy_starts ? restart_copies(block, longest_length, i, next, going_on, two_steps)
                               : LongestCopies{here, ONE_STEP};
            store_copies(block, i, next, next.alive | where_no_copy);
            continue;
        }
        // The step back, one longer, or one step where no copy starts (the
        // length masked off, without a branch).
        next.alive = going_on;
        next.length = (next.length & ~where_no_copy) + ONE_STEP;
        store_copies(block, i, next, slot_set);
    }
}

// The steps back with a branch on whether the copy at i + 1 goes on, for
// the other blocks: fewer instructions.
[[gnu::always_inline]] inline void step_back_branching(const BlockCopies& block, std::size_t block_size,
                                                       LongestLengthDistances& longest_length) {
    LongestCopies next{};  // as in step_back_branch_free
    for (std::size_t i = block_size; i-- > 0;) {
        const std::uint64_t here = block.masks[i];
        const std::uint64_t step_back = next.alive & here;
        if (step_back != 0 && next.length < MAX_LENGTH) {
            next = {step_back, next.length + 1};
        } else if (step_back != 0 && block.masks[i + WINDOW + 1] == ~std::uint64_t{0}) {
            next.alive = step_back;
        } else {
            const std::uint64_t two_steps = here & block.masks[i + 1];
            if (two_steps == 0) {
                next = {here, ONE_STEP};
                block.lengths[i] = 0;
                continue;
            }
            next = restart_copies(block, longest_length, i, next, step_back, two_steps);
        }
        store_copies(block, i, next, next.alive);
    }
}

// After the steps back: bit b at block position i is slot (i + b) mod 64
// (the block starts at a multiple of 64); a position without a copy, whose
// length is below MIN_COPY_LENGTH, gets length and slot 0.
[[gnu::always_inline]] inline void settle_slots(const BlockCopies& block, std::size_t block_size) {
    for (std::size_t k = 0; k < block_size; ++k) {
        const bool copy = block.lengths[k] >= MIN_COPY_LENGTH;
        block.slots[k] = copy ? static_cast<std::uint8_t>((block.slots[k] + k) % WINDOW) : 0;
        block.lengths[k] = copy ? block.lengths[k] : 0;
    }
}

// Whether copies start and end often in the block: at more than one
// position in 8, one with a copy is next to one without.  Measured on the
// corpus files: without the branch, a change every 3 positions goes a fifth
// faster, one every 6 as fast, one every 50 two fifths slower.  (Counted in
// 16 bits, which hold a block's count, for vector code of narrower lanes.)
[[gnu::always_inline]] inline bool copies_change_often(const std::uint8_t* lengths, std::size_t block_size) {
    static_assert(BLOCK <= 0xFFFF);
    std::uint16_t changes = 0;
    for (std::size_t k = 0; k + 1 < block_size; ++k) {
        changes = static_cast<std::uint16_t>(changes + ((lengths[k] != 0) != (lengths[k + 1] != 0)));
    }
    return changes * 8 > block_size;
}

// How far back the earliest start of a copy that reaches each end lies: as
// the reach of the copies never falls, the copies that reach an end are
// those from its earliest start on, so it is how many of the 65 positions
// before the end have a copy that reaches it (the one just before always
// does).  `lengths` has the 65 lengths before the block's in front.
template <ReachingCount reaching_count>
[[gnu::always_inline]] inline void fill_earliest_back(const std::uint8_t* lengths, std::size_t block_size,
                                                      std::uint8_t* earliest_back) {
    for (std::size_t k = 0; k < block_size; ++k) {
        // The end after position k, and the positions 65 to 2 before it.
        // (Without a branch, which text would often guess wrong.)
        const int reaching = reaching_count(lengths + k + 1 - MAX_LENGTH);
        earliest_back[k] = static_cast<std::uint8_t>(reaching + int{reaching != 0});
    }
}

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
    const std::size_t n = deltas.size();
    CopyTable copies{std::vector<std::uint8_t>(n, 0), std::vector<std::uint8_t>(n, 0)};
    // 64 more masks than a block takes, for the longest-length distances.
    std::vector<std::uint64_t> mask_buffer(BLOCK + 2 * WINDOW);
    // The longest copy lengths of the block's positions and of the 65
    // before them (0 before the first), from which the earliest starts come.
    std::vector<std::uint8_t> length_buffer(MAX_LENGTH + BLOCK, 0);
    bool changes_often = true;
    for (std::size_t block_start = 0; block_start < n; block_start += BLOCK) {
        const std::size_t block_size = std::min(BLOCK, n - block_start);
        fill_masks<equal_mask>(deltas, block_start, block_start + block_size + LOOKAHEAD, mask_buffer.data());
        const BlockCopies block{mask_buffer.data(), length_buffer.data() + MAX_LENGTH,
                                copies.slot.data() + block_start};
        LongestLengthDistances longest_length(block.masks);
        const bool branch_free = loop == TableLoop::adaptive ? changes_often : loop == TableLoop::branch_free;
        if (branch_free) {
            step_back_branch_free(block, block_size, longest_length);
        } else {
            step_back_branching(block, block_size, longest_length);
        }
        settle_slots(block, block_size);
        changes_often = copies_change_often(block.lengths, block_size);
        fill_earliest_back<reaching_count>(block.lengths, block_size, copies.earliest_back.data() + block_start);
        std::copy_n(block.lengths + block_size - MAX_LENGTH, MAX_LENGTH, length_buffer.data());
    }
    return copies;
}

}  // namespace
}  // namespace bitstring
