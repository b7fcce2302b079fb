// The reference recurrence of the optimal parse, one cache value at a time,
// one position at a time: the fewest-bits table and its near bits, and the
// best parse end from them.  The rare trace back (reference_parse.cpp) runs
// it over every position; the tests run it too (testing/).
//
// fewest[q] = the fewest token bits that code the first q deltas.  It never
// falls as q grows (drop the last single delta, or shorten the last copy,
// which for a copy of two means a single delta of at most 10 bits instead of
// 14), so of all copies that end at q the one from the earliest start is the
// cheapest: one pointer gives it.
//
// near[q], bit e (e = 0 to 7): some parse codes the first q deltas in
// exactly fewest[q] + e bits; bit 0 is always on.  A parse needs them at its
// end only: a last cache token must be the first bit of a byte, so the
// tokens before it must take a multiple of 8 bits, which the fewest may miss
// by up to 7.  A parse's excess over the fewest never falls as it goes on
// (a token of b bits from p to q adds b >= fewest[q] - fewest[p]), so a parse
// that ends within 7 bits of the fewest passes only through such states, and
// near[q] comes from the near bits of the positions its last token starts
// at, each shifted by that token's own excess, fewest[p] + b - fewest[q].
//
// The counts are kept modulo 2^32, in half the memory of whole counts: the
// parse only ever compares counts of positions at most a copy apart, which
// differ by at most 10 bits per position, and such a difference comes out
// whole from the low 32 bits of the two counts, for any length of input.
// The count at the end is kept whole beside them.
//
// Where the recurrence keeps them (a Positions class): for every position
// (EveryPositionKept), for a trace back, or for the last RING positions
// (RingKept), all that a copy reaches back and all that a parse end needs.
// Position q is at slot(q) of each array.  The last positions keep the near
// bits only when asked: those cost the most, and most parse ends need none.
// A Positions class with KEEPS_BY_COPY keeps by_copy[q] too: whether
// fewest[q] comes by the copy from the earliest start rather than by the
// single delta (the tests' table, testing/reference_checks.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "bit_writer.hpp"
#include "lanes.hpp"
#include "optimal.hpp"
#include "parse_ends.hpp"

namespace bitstring {

class EveryPositionKept {
public:
    static constexpr bool KEEPS_NEAR = true;
    static constexpr bool KEEPS_BY_COPY = false;
    explicit EveryPositionKept(std::size_t end) : low_(end + 1), near_(end + 1) {}
    static std::size_t slot(std::size_t q) { return q; }
    std::uint32_t* low() { return low_.data(); }
    std::uint8_t* near() { return near_.data(); }
    const std::uint32_t* low() const { return low_.data(); }
    const std::uint8_t* near() const { return near_.data(); }

private:
    std::vector<std::uint32_t> low_;  // fewest[q] modulo 2^32
    std::vector<std::uint8_t> near_;
};

template <bool KEEP_NEAR_BITS>
class RingKept {
public:
    static constexpr bool KEEPS_NEAR = KEEP_NEAR_BITS;
    static constexpr bool KEEPS_BY_COPY = false;
    explicit RingKept(std::size_t /*end*/) {}
    static std::size_t slot(std::size_t q) { return q % RING; }
    std::uint32_t* low() { return low_.data(); }
    std::uint8_t* near() { return near_.data(); }
    const std::uint32_t* low() const { return low_.data(); }
    const std::uint8_t* near() const { return near_.data(); }

private:
    std::array<std::uint32_t, RING> low_{};
    std::array<std::uint8_t, RING> near_{};
};

template <class Positions>
class FewestBits {
public:
    // Runs the recurrence from q = 1 to `end` (at most the number of deltas)
    // for the cache value (NO_CACHE_VALUE: none).
    FewestBits(Bytes deltas, const CopyTable& copies, int cache_value, std::size_t end);

    // fewest[p] - fewest[q], for p and q at most a copy (plus one) apart.
    std::int64_t gap(std::size_t p, std::size_t q) const { return low_gap(low_at(p), low_at(q)); }
    // fewest[q] whole, for q at most a copy (plus one) before the end.
    std::int64_t whole(std::size_t q) const { return at_end_ + gap(q, end_); }
    // Whether some parse codes the first q deltas in fewest[q] + excess bits (0 to 7).
    bool reaches(std::size_t q, std::int64_t excess) const {
        static_assert(Positions::KEEPS_NEAR);
        return ((positions_.near()[Positions::slot(q)] >> excess) & 1) != 0;
    }
    // Whether fewest[q] comes by the copy (a Positions that keeps it).
    bool by_copy(std::size_t q) const {
        static_assert(Positions::KEEPS_BY_COPY);
        return positions_.by_copy()[Positions::slot(q)] != 0;
    }

private:
    static std::int32_t low_gap(std::uint32_t low_p, std::uint32_t low_q) {
        return static_cast<std::int32_t>(low_p - low_q);
    }
    std::uint32_t low_at(std::size_t q) const { return positions_.low()[Positions::slot(q)]; }
    static std::uint8_t near_step(const std::uint32_t* low, const std::uint8_t* near, std::size_t q,
                                  std::uint32_t low_q, bool cached, std::size_t earliest);

    Positions positions_;
    std::size_t end_;
    std::int64_t at_end_ = 0;  // fewest[end] whole
};

// One step: fewest[q] from fewest[q - 1] plus the single delta's bits or,
// when a copy can end at q and that is cheaper, from fewest at the earliest
// start plus the copy's bits; then near[q].  (Through plain pointers and
// locals, which the byte stores cannot alias.)
template <class Positions>
FewestBits<Positions>::FewestBits(Bytes deltas, const CopyTable& copies, int cache_value, std::size_t end)
    : positions_(end), end_(end) {
    std::uint32_t* const low = positions_.low();
    std::uint8_t* const near = positions_.near();
    near[Positions::slot(0)] = 1;  // no deltas in no bits
    std::uint32_t previous = 0;    // fewest[q - 1] modulo 2^32
    // fewest[end] whole: the rise of the low counts, added up over stretches
    // too short for it to wrap, at most 14 bits a step (a running sum in the
    // loop would slow every step).
    constexpr std::size_t STRETCH = std::size_t{1} << 24;
    static_assert(COPY_TOKEN_BITS * STRETCH < (std::uint64_t{1} << 32));
    for (std::size_t first = 1; first <= end; first += STRETCH) {
        const std::uint32_t at_first = previous;
        const std::size_t last = std::min(end, first + STRETCH - 1);
        for (std::size_t q = first; q <= last; ++q) {
            const std::size_t earliest = earliest_copy_start(copies, q);
            const bool cached = deltas[q - 1] == cache_value;  // a cache token codes the delta
            const std::int32_t single_added = cached ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS;
            const std::int32_t copy_added =
                earliest + MIN_COPY_LENGTH <= q
                    ? low_gap(low[Positions::slot(earliest)], previous) + COPY_TOKEN_BITS
                    : single_added;
            const bool by_copy = copy_added < single_added;
            const std::int32_t added = std::min(single_added, copy_added);
            previous += static_cast<std::uint32_t>(added);
            low[Positions::slot(q)] = previous;
            if constexpr (Positions::KEEPS_BY_COPY) positions_.by_copy()[q] = by_copy;
            if constexpr (Positions::KEEPS_NEAR) {
                near[Positions::slot(q)] = near_step(low, near, q, previous, cached, earliest);
            }
        }
        at_end_ += previous - at_first;
    }
}

// near[q] from the positions p a last token starts at: q - 1 for a single
// delta, and from `earliest` (the earliest start of a copy that reaches q)
// on for a copy; `low_q` is fewest[q] modulo 2^32, `cached` whether a
// cache token codes delta q - 1.
template <class Positions>
std::uint8_t FewestBits<Positions>::near_step(const std::uint32_t* low, const std::uint8_t* near, std::size_t q,
                                              std::uint32_t low_q, bool cached, std::size_t earliest) {
    unsigned reached = 0;
    const auto from = [&](std::size_t p, int bits) {
        const std::int32_t shift = low_gap(low[Positions::slot(p)], low_q) + bits;  // the token's excess
        if (shift >= BITS_PER_BYTE) return false;
        reached |= unsigned{near[Positions::slot(p)]} << shift;
        return true;
    };
    from(q - 1, LITERAL_TOKEN_BITS);
    if (cached) from(q - 1, CACHE_TOKEN_BITS);
    // Every copy start from the earliest on reaches q, and as fewest never
    // falls either, once a start is too far above fewest[q] so are all
    // after it.
    for (std::size_t p = earliest; p + MIN_COPY_LENGTH <= q && from(p, COPY_TOKEN_BITS); ++p) {
    }
    return static_cast<std::uint8_t>(reached);
}

// The best end from the reference.  The near bits answer for the excess:
// those `fewest` keeps, else a run of their own.
template <class Positions>
ParseEnd reference_parse_end(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                             const FewestBits<Positions>& fewest) {
    const std::size_t n = deltas.size();
    const ParseEnds ends = parse_ends(deltas, copies, cache_value, end_counts(copies, n, fewest));
    if (ends.excess == 0) return ends.after_fewest;
    if constexpr (Positions::KEEPS_NEAR) return ends.best(fewest.reaches(n - 1, ends.excess));
    return ends.best(reaches_near_fewest(deltas, copies, cache_value, ends.excess));
}

}  // namespace bitstring
