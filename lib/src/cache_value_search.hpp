// The optimal parse's choice of the cache value: the fewest-bits
// recurrences of up to sixteen cache values side by side (lanes.hpp), the
// parse end of each, and the value whose bitstring is shortest, with what
// its trace back needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "bit_writer.hpp"
#include "copy_search.hpp"
#include "parse_ends.hpp"

namespace bitstring {

// The fast path: the parse ends of several cache values at once.  Their
// fewest-bits recurrences run side by side, one lane each, over the same
// copies; only the last RING positions are kept, which is all that a copy
// reaches back and all that the ends need.  Beside them goes, for every
// position and lane, which step the fewest bits came by: that is all a trace
// back along a fewest-bits parse needs.
// A lane's bit of steps[q] (q = 1 to n; bit k for lane k): on when fewest[q]
// for that lane's cache value comes by the copy from the earliest start that
// reaches q, which is cheaper than fewest[q - 1] and the single delta; off
// when the single delta gives it, the choice a trace back takes first.  Two
// bytes per position for all the lanes.
using CopySteps = std::vector<std::uint16_t>;

// The cache value whose best parse is shortest so far (the lower value on a
// tie), its parse end and the steps of the batch it was worked out in.
struct OptimalChoice {
    std::uint8_t cache_value = 0;
    std::int64_t length = std::numeric_limits<std::int64_t>::max();
    ParseEnd end;
    std::size_t lane = 0;
    CopySteps steps;

    bool could_win(int value, std::int64_t value_length) const {
        return value_length < length || (value_length == length && value < cache_value);
    }
    // Takes a lane's parse end when it beats the best so far; true when it does.
    bool offer(std::uint8_t value, const ParseEnd& value_end, std::size_t value_lane) {
        const std::int64_t value_length = bitstring_length(value_end.bits);
        if (!could_win(value, value_length)) return false;
        cache_value = value;
        length = value_length;
        end = value_end;
        lane = value_lane;
        return true;
    }
};

// The candidates go through the lanes LANES at a time, the most frequent
// first: the first batch works out the parse without cache tokens too,
// which bounds what each value can save, and from then on only the values
// that could still win are worked out.  The steps of the batch that holds
// the best value so far are kept; the buffer of other batches' steps is
// reused.  Non-empty deltas only.
OptimalChoice choose_optimal_cache_value(Bytes deltas, const CopyTable& copies, bool allow_zero);

}  // namespace bitstring
