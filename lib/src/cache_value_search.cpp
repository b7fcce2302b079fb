#include "cache_value_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "encoder.hpp"
#include "lanes.hpp"
#include "optimal.hpp"
#include "tokens.hpp"

namespace bitstring {
namespace {

// One lane's fewest bits of the last RING positions, whole.
struct LaneFewest {
    const LaneRecurrence& lanes;
    std::size_t lane;
    std::int64_t whole(std::size_t q) const { return lanes.base[lane] + lanes.ring[q % RING][lane]; }
};

struct LaneEnd {
    std::int64_t at_end = 0;  // the fewest bits for all the deltas
    ParseEnds ends;           // not for NO_CACHE_VALUE
};

}  // namespace

static std::array<std::uint64_t, 256> count_exactly(Bytes deltas);
static std::vector<int> cache_candidates(const std::array<std::uint64_t, 256>& occurrences, bool allow_zero);
static std::array<LaneEnd, LANES> lane_parse_ends(Bytes deltas, const CopyTable& copies,
                                                  const std::array<int, LANES>& values, CopySteps& steps);
static void settle_batch(Bytes deltas, const CopyTable& copies, const std::array<int, LANES>& batch,
                         const std::array<LaneEnd, LANES>& ends, std::size_t first, std::size_t filled,
                         CopySteps& steps, OptimalChoice& best);

OptimalChoice choose_optimal_cache_value(Bytes deltas, const CopyTable& copies, bool allow_zero) {
    const std::array<std::uint64_t, 256> occurrences = count_exactly(deltas);
    const std::vector<int> candidates = cache_candidates(occurrences, allow_zero);
    OptimalChoice best;

    std::array<int, LANES> batch;
    batch.fill(NO_CACHE_VALUE);  // lane 0: the parse without cache tokens
    std::size_t filled = 1;
    std::size_t next = 0;
    for (; next < candidates.size() && filled < LANES; ++next) batch[filled++] = candidates[next];
    CopySteps steps;
    const std::array<LaneEnd, LANES> first_ends = lane_parse_ends(deltas, copies, batch, steps);
    settle_batch(deltas, copies, batch, first_ends, 1, filled, steps, best);

    // A cache token saves 9 bits over a literal, so no cache value beats the
    // parse without cache tokens by more than 9 bits per occurrence.
    constexpr int CACHE_SAVING_BITS = LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS;
    const std::int64_t bits_without_cache = first_ends[0].at_end;
    const auto bound = [&](int value) {
        const auto occurring = static_cast<std::int64_t>(occurrences[static_cast<std::size_t>(value)]);
        return bitstring_length(bits_without_cache - CACHE_SAVING_BITS * occurring);
    };
    while (next < candidates.size()) {
        batch.fill(NO_CACHE_VALUE);
        filled = 0;
        for (; next < candidates.size() && filled < LANES; ++next) {
            if (best.could_win(candidates[next], bound(candidates[next]))) batch[filled++] = candidates[next];
        }
        if (filled == 0) break;
        const std::array<LaneEnd, LANES> ends = lane_parse_ends(deltas, copies, batch, steps);
        settle_batch(deltas, copies, batch, ends, 0, filled, steps, best);
    }
    return best;
}

// Exact occurrences of every delta value (the format's own counts wrap), in
// 32-bit counters (smaller tables than whole counts), a part at a time that
// none of them can overflow.
static std::array<std::uint64_t, 256> count_exactly(Bytes deltas) {
    constexpr std::size_t PART = std::size_t{1} << 31;
    std::array<std::uint64_t, 256> occurrences{};
    for (std::size_t start = 0; start < deltas.size(); start += PART) {
        ValueCounts<std::uint32_t> counts{};
        count_values(deltas.subspan(start, std::min(PART, deltas.size() - start)), counts);
        for (const auto& lane : counts) {
            for (std::size_t value = 0; value < 256; ++value) occurrences[value] += lane[value];
        }
    }
    return occurrences;
}

// The values to try, most frequent first (the likely winners, which make the
// bounds of the others tightest), then by value.  A value that never occurs
// codes like having no cache token at all, which an occurring value never
// loses to; 0 stands in when none occurs.
static std::vector<int> cache_candidates(const std::array<std::uint64_t, 256>& occurrences,
                                  bool allow_zero) {
    std::vector<int> candidates;
    for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
        if (occurrences[static_cast<std::size_t>(v)] > 0) candidates.push_back(v);
    }
    if (candidates.empty()) candidates.push_back(0);
    std::stable_sort(candidates.begin(), candidates.end(), [&occurrences](int a, int b) {
        return occurrences[static_cast<std::size_t>(a)] > occurrences[static_cast<std::size_t>(b)];
    });
    return candidates;
}

// The parse ends of a batch of cache values (NO_CACHE_VALUE: none), by
// their recurrences side by side, one lane each; `steps` gets the lanes'
// steps.
static std::array<LaneEnd, LANES> lane_parse_ends(Bytes deltas, const CopyTable& copies,
                                           const std::array<int, LANES>& values, CopySteps& steps) {
    const std::size_t n = deltas.size();
    // Every step from 1 to n is written below: a buffer of an earlier batch
    // is reused as it is, without filling it first.
    steps.resize(n + 1);
    steps[0] = 0;
    LaneRecurrence lanes;
    for (std::size_t delta = 0; delta < 256; ++delta) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            const auto value = static_cast<std::uint8_t>(delta);
            const EncodedToken single = values[lane] == int{value} ? encode_cache_token() : encode_literal(value);
            lanes.single_bits[delta][lane] = static_cast<std::int16_t>(single.count);
        }
    }
    run_lanes(deltas, copies.earliest_back, lanes, steps.data());
    std::array<LaneEnd, LANES> ends{};
    for (std::size_t lane = 0; lane < LANES; ++lane) {
        const LaneFewest fewest{lanes, lane};
        ends[lane].at_end = fewest.whole(n);
        if (values[lane] == NO_CACHE_VALUE) continue;
        ends[lane].ends =
            parse_ends(deltas, copies, static_cast<std::uint8_t>(values[lane]), end_counts(copies, n, fewest));
    }
    return ends;
}

// Offers lanes `first` to `filled` - 1 of a batch that has been worked out
// to `best`.  When one of them wins, its batch's steps go into `best`, and
// the steps of the best before become the buffer of the next batch.
static void settle_batch(Bytes deltas, const CopyTable& copies, const std::array<int, LANES>& batch,
                  const std::array<LaneEnd, LANES>& ends, std::size_t first, std::size_t filled, CopySteps& steps,
                  OptimalChoice& best) {
    bool best_here = false;
    for (std::size_t lane = first; lane < filled; ++lane) {
        const auto value = static_cast<std::uint8_t>(batch[lane]);
        const ParseEnds& lane_ends = ends[lane].ends;
        const bool reached =
            lane_ends.excess > 0 && reaches_near_fewest(deltas, copies, value, lane_ends.excess);
        if (best.offer(value, lane_ends.best(reached), lane)) best_here = true;
    }
    if (best_here) std::swap(best.steps, steps);
}

}  // namespace bitstring
