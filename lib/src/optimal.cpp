#include "optimal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "encoder.hpp"
#include "lanes.hpp"

namespace bitstring {
namespace {

// How a parse codes the token that starts at a position: a cache token, a
// literal, or a copy of the length the code gives (2 to 65).
constexpr std::uint8_t CODE_CACHE_TOKEN = 0;
constexpr std::uint8_t CODE_LITERAL = 1;
constexpr std::uint8_t CODE_NONE = 0xFF;  // no token starts here

constexpr int BITS_PER_BYTE = 8;
constexpr int CACHE_SAVING_BITS = LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS;

// The first position from which a copy can end at q (q >= 1), or q when none can.
// Every start from that one to q - 2 has a copy that reaches q as well.
std::size_t earliest_copy_start(const CopyTable& copies, std::size_t q) {
    const std::size_t back = copies.earliest_back[q - 1];
    return back >= MIN_COPY_LENGTH ? q - back : q;
}

int single_delta_bits(std::uint8_t delta, int cache_value) {
    return delta == cache_value ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS;
}

std::int64_t bytes_for_bits(std::int64_t bits) { return (bits + BITS_PER_BYTE - 1) / BITS_PER_BYTE; }

// Bitstring length for token bits: the cache byte, the token bytes, at least one.
std::int64_t length_for_bits(std::int64_t bits) {
    return 1 + std::max<std::int64_t>(1, bytes_for_bits(bits));
}

// ---------------------------------------------------------------------------
// The plain reference: the fewest-bits recurrence of one cache value, one
// position at a time.  The lanes (lanes.hpp) are its fast path, sixteen
// cache values side by side without the near bits; the tests check every
// lane variant against this one, lane by lane.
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
// Where the recurrence keeps them: for every position, for a trace back, or
// for the last RING positions, all that a copy reaches back and all that a
// parse end needs.  Position q is at slot(q) of each array.  Every position
// keeps the near bits and by_copy[q] too: whether fewest[q] comes by the
// copy from the earliest start rather than by the single delta, for the
// tests.  The last positions keep the near bits only when asked: those cost
// the most, and most parse ends need none.
class EveryPosition {
public:
    static constexpr bool KEEPS_NEAR = true;
    static constexpr bool KEEPS_BY_COPY = true;
    explicit EveryPosition(std::size_t end) : low_(end + 1), near_(end + 1), by_copy_(end + 1) {}
    static std::size_t slot(std::size_t q) { return q; }
    std::uint32_t* low() { return low_.data(); }
    std::uint8_t* near() { return near_.data(); }
    std::uint8_t* by_copy() { return by_copy_.data(); }
    const std::uint32_t* low() const { return low_.data(); }
    const std::uint8_t* near() const { return near_.data(); }
    const std::uint8_t* by_copy() const { return by_copy_.data(); }

private:
    std::vector<std::uint32_t> low_;  // fewest[q] modulo 2^32
    std::vector<std::uint8_t> near_;
    std::vector<std::uint8_t> by_copy_;
};

template <bool KEEP_NEAR>
class LastPositions {
public:
    static constexpr bool KEEPS_NEAR = KEEP_NEAR;
    static constexpr bool KEEPS_BY_COPY = false;
    explicit LastPositions(std::size_t /*end*/) {}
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
    bool by_copy(std::size_t q) const { return positions_.by_copy()[Positions::slot(q)] != 0; }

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

// Whether some parse codes the first n - 1 deltas in `excess` bits over the
// fewest: the reference over the last positions with their near bits, for
// the parse ends that ask (the lanes', and the reference's own without
// near bits).
bool reaches_near_fewest(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, std::int64_t excess) {
    const std::size_t end = deltas.size() - 1;
    return FewestBits<LastPositions<true>>(deltas, copies, cache_value, end).reaches(end, excess);
}

// ---------------------------------------------------------------------------
// The end of the best parse for one cache value.

// A parse told by its end: its token bits and its last token.  The decoder
// stops after the token that loads the last byte, so the last token may be a
// cache token only when it is the first bit of a byte; otherwise it is a
// literal (even of the cache value) or a copy.
struct ParseEnd {
    std::int64_t bits = 0;
    std::size_t last_start = 0;
    std::uint8_t last_code = CODE_NONE;
    bool off_fewest = false;  // the tokens before the last are not a fewest-bits parse
};

// What the ends are worked out from: the fewest bits for the first n - 1
// deltas (before a last single delta) and for those before the earliest
// start of a copy that ends at n (n itself when none does).
struct EndCounts {
    std::int64_t before_last = 0;
    std::int64_t at_copy_start = 0;
};

// `fewest.whole(q)` gives fewest[q] for the last positions.
template <class Fewest>
EndCounts end_counts(const CopyTable& copies, std::size_t n, const Fewest& fewest) {
    return {fewest.whole(n - 1), fewest.whole(earliest_copy_start(copies, n))};
}

// The best end after a fewest-bits parse and, when a last cache token after
// tokens that take `excess` bits more than the fewest would beat it, that
// end: the better one if some parse reaches that excess, which only the near
// bits tell.
struct ParseEnds {
    ParseEnd on_fewest;
    std::int64_t excess = 0;  // 1 to 7 when off_fewest would beat on_fewest, else 0
    ParseEnd off_fewest;

    const ParseEnd& best(bool excess_reached) const {
        return excess > 0 && excess_reached ? off_fewest : on_fewest;
    }
};

ParseEnds parse_ends(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, EndCounts counts) {
    const std::size_t n = deltas.size();
    ParseEnds ends;
    ParseEnd& end = ends.on_fewest;
    end = {counts.before_last + LITERAL_TOKEN_BITS, n - 1, CODE_LITERAL, false};
    const std::size_t copy_start = earliest_copy_start(copies, n);
    if (copy_start < n && counts.at_copy_start + COPY_TOKEN_BITS < end.bits) {
        end = {counts.at_copy_start + COPY_TOKEN_BITS, copy_start, static_cast<std::uint8_t>(n - copy_start), false};
    }
    if (deltas[n - 1] != cache_value) return ends;

    // A last cache token needs the deltas before it in a multiple of 8 bits.
    // The smallest multiple at or above the fewest is the only one that can
    // beat the literal (which costs at most 9 bits more than the fewest).
    const std::int64_t aligned = bytes_for_bits(counts.before_last) * BITS_PER_BYTE;
    if (aligned + CACHE_TOKEN_BITS >= end.bits) return ends;
    const ParseEnd cache_end{aligned + CACHE_TOKEN_BITS, n - 1, CODE_CACHE_TOKEN, aligned != counts.before_last};
    if (cache_end.off_fewest) {
        ends.excess = aligned - counts.before_last;
        ends.off_fewest = cache_end;
    } else {
        end = cache_end;
    }
    return ends;
}

// The best end from the reference.  The near bits answer for the excess:
// those `fewest` keeps, else a run of their own.
template <class Positions>
ParseEnd reference_parse_end(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                             const FewestBits<Positions>& fewest) {
    const std::size_t n = deltas.size();
    const ParseEnds ends = parse_ends(deltas, copies, cache_value, end_counts(copies, n, fewest));
    if (ends.excess == 0) return ends.on_fewest;
    if constexpr (Positions::KEEPS_NEAR) return ends.best(fewest.reaches(n - 1, ends.excess));
    return ends.best(reaches_near_fewest(deltas, copies, cache_value, ends.excess));
}

// ---------------------------------------------------------------------------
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

std::array<LaneEnd, LANES> lane_parse_ends(Bytes deltas, const CopyTable& copies,
                                           const std::array<int, LANES>& values, CopySteps& steps) {
    const std::size_t n = deltas.size();
    // Every step from 1 to n is written below: a buffer of an earlier batch
    // is reused as it is, without filling it first.
    steps.resize(n + 1);
    steps[0] = 0;
    LaneRecurrence lanes;
    for (std::size_t delta = 0; delta < 256; ++delta) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            lanes.single_bits[delta][lane] =
                static_cast<std::int16_t>(single_delta_bits(static_cast<std::uint8_t>(delta), values[lane]));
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

int code_bits(std::uint8_t code) {
    if (code == CODE_CACHE_TOKEN) return CACHE_TOKEN_BITS;
    return code == CODE_LITERAL ? LITERAL_TOKEN_BITS : COPY_TOKEN_BITS;
}

// A bitstring whose token bits are known in number, written from its last
// token back to its first, as a trace back finds them, by the backward
// packer.  The packer's stores reach up to 8 bytes below the token bytes,
// into room that is cut off at the end.
class BackwardBitstring {
public:
    BackwardBitstring(std::uint8_t cache_value, std::int64_t bits)
        : out_(SLACK + static_cast<std::size_t>(length_for_bits(bits))), cache_value_(cache_value) {
        // The free low bits of the last byte are 1, a whole byte of them when
        // there are no token bits.
        const auto fill = static_cast<unsigned>(
            bits == 0 ? BITS_PER_BYTE : (BITS_PER_BYTE - bits % BITS_PER_BYTE) % BITS_PER_BYTE);
        packer_ = {out_.data() + out_.size(), (std::uint64_t{1} << fill) - 1, fill};
        packer_.store_whole_bytes();
    }

    std::uint8_t cache_value() const { return cache_value_; }
    // The packer as a value, for a loop to keep in registers and hand back.
    BackwardBitPacker packer() const { return packer_; }
    void move_to(const BackwardBitPacker& packer) { packer_ = packer; }

    // The token before all those put so far.
    void put_code(std::uint8_t code, std::uint8_t delta, std::uint8_t slot) {
        if (code == CODE_CACHE_TOKEN) {
            packer_.put_bits(1, CACHE_TOKEN_BITS);
        } else if (code == CODE_LITERAL) {
            packer_.put_bits(delta, LITERAL_TOKEN_BITS);  // 00, then the delta
        } else {
            put_copy(packer_, slot, code);
        }
    }

    // The first token byte, after the cache byte: `next` comes down to it
    // when the tokens take exactly the bits the bitstring was made for.  A
    // trace back whose tokens take more passes it, and stops there before a
    // store can leave the buffer.
    const std::uint8_t* first_token_byte() const { return out_.data() + SLACK + 1; }

    // The bitstring: the cache byte and the token bytes; empty when the
    // tokens put do not take exactly the bits it was made for (the trace
    // back that put them went wrong).
    std::vector<std::uint8_t> finish() {
        if (packer_.next != first_token_byte() || packer_.count != 0) return {};
        *--packer_.next = cache_value_;
        out_.erase(out_.begin(), out_.begin() + (packer_.next - out_.data()));
        return std::move(out_);
    }

private:
    static constexpr std::size_t SLACK = 8;

    std::vector<std::uint8_t> out_;
    std::uint8_t cache_value_;
    BackwardBitPacker packer_{};
};

// The two trace backs.  Both find the tokens of a parse from its end back to
// its first and put each into the packer; where several tokens fit they take
// the same one (a cache token, else a literal, else the copy from the
// earliest start that fits), so they give the same bytes where both run.
//
// trace_back_off_fewest, the rare one: along a parse that codes the first q
// deltas in fewest[q] + `excess` bits, by the reference's near bits over
// every position.  pack_optimal runs it only for a last cache token after
// tokens that take more than the fewest bits; it is also the trace back of
// the reference bitstring, which the tests hold the common one to.  False
// when it finds no parse.
bool trace_back_off_fewest(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                           const FewestBits<EveryPosition>& fewest, std::size_t q, std::int64_t excess,
                           BackwardBitstring& bitstring) {
    // Whether a parse codes the first p deltas in the bits left before a
    // token of `bits` bits, and with what excess over fewest[p].
    std::int64_t excess_before = 0;
    const auto reachable = [&](std::size_t p, int bits) {
        excess_before = excess - bits - fewest.gap(p, q);
        if (excess_before < 0 || excess_before >= BITS_PER_BYTE) return false;
        return fewest.reaches(p, excess_before);
    };
    while (q > 0 && bitstring.packer().next >= bitstring.first_token_byte()) {
        std::uint8_t code = CODE_NONE;
        std::size_t start = q - 1;
        if (deltas[q - 1] == cache_value && reachable(q - 1, CACHE_TOKEN_BITS)) {
            code = CODE_CACHE_TOKEN;
        } else if (reachable(q - 1, LITERAL_TOKEN_BITS)) {
            code = CODE_LITERAL;
        } else {
            // Every start from the earliest on has a copy that reaches q.
            for (std::size_t p = earliest_copy_start(copies, q); p + MIN_COPY_LENGTH <= q; ++p) {
                // Longer than the format's copies: a copy table gone wrong.
                if (q - p > std::size_t{MAX_COPY_LENGTH}) return false;
                if (reachable(p, COPY_TOKEN_BITS)) {
                    code = static_cast<std::uint8_t>(q - p);
                    start = p;
                    break;
                }
            }
        }
        if (code == CODE_NONE) return false;
        bitstring.put_code(code, deltas[start], copies.slot[start]);
        excess = excess_before;
        q = start;
    }
    return q == 0 && excess == 0;
}

// Single deltas put at once, from the last back: up to SINGLE_GROUP.
constexpr std::size_t SINGLE_GROUP = 4;
static_assert(SINGLE_GROUP * LITERAL_TOKEN_BITS <= BackwardBitPacker::MAX_PUT_BITS);

// trace_back_along_steps, the common one: from q back along the
// fewest-bits parse of one lane's steps, the single delta when it gives the
// fewest, else the copy from the earliest start that reaches q (the one
// whose fewest is lowest, as fewest never falls).  pack_optimal runs it
// whenever the tokens before the last take the fewest bits.
void trace_back_along_steps(Bytes deltas, const CopyTable& copies, const CopySteps& steps, std::size_t lane,
                            std::size_t q, BackwardBitstring& bitstring) {
    const auto lane_bit = static_cast<std::uint16_t>(1u << lane);
    const std::uint8_t cache_value = bitstring.cache_value();
    BackwardBitPacker packer = bitstring.packer();
    // The single delta before `end`, before the tokens in `group` (by
    // selects, which take fewer instructions here than put_single_delta's
    // arithmetic).
    const auto put_single = [&](auto& group, std::size_t end) {
        const std::uint8_t delta = deltas[end - 1];
        const bool cached = delta == cache_value;
        group.put_bits(cached ? 1u : unsigned{delta}, cached ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS);
    };
    // Four steps' lane bits in one 64-bit word (any byte order).
    static_assert(SINGLE_GROUP * sizeof(CopySteps::value_type) == sizeof(std::uint64_t));
    std::uint64_t four_lane_bits = 0;
    for (std::size_t k = 0; k < SINGLE_GROUP; ++k) four_lane_bits |= std::uint64_t{lane_bit} << (16 * k);
    // Steps that add up to more bits than the bitstring was made for would
    // write below its buffer: the trace stops, and finish() refuses it.
    const std::uint8_t* const first_token_byte = bitstring.first_token_byte();
    while (q > 0 && packer.next >= first_token_byte) {
        std::uint64_t four_steps = four_lane_bits;  // (not four singles)
        if (q > SINGLE_GROUP) std::memcpy(&four_steps, &steps[q - SINGLE_GROUP + 1], sizeof four_steps);
        if ((four_steps & four_lane_bits) == 0) {
            // Four single deltas in a row go in at once.
            BackwardTokenBits group;
            for (std::size_t k = 0; k < SINGLE_GROUP; ++k) put_single(group, q - k);
            packer.put_bits(group.value, group.count);
            q -= SINGLE_GROUP;
        } else if ((steps[q] & lane_bit) == 0) {
            put_single(packer, q);
            --q;
        } else {
            const std::size_t start = earliest_copy_start(copies, q);
            put_copy(packer, copies.slot[start], static_cast<int>(q - start));
            q = start;
        }
    }
    bitstring.move_to(packer);
}

// Exact occurrences of every delta value (the format's own counts wrap), in
// 32-bit counters (smaller tables than whole counts), a part at a time that
// none of them can overflow.
std::array<std::uint64_t, 256> count_exactly(Bytes deltas) {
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
std::vector<int> cache_candidates(const std::array<std::uint64_t, 256>& occurrences,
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

// The reference bitstring for this cache value: the whole fewest-bits table
// and its near bits, traced back off the fewest where the end asks for it.
// Empty when the trace back fails.
std::vector<std::uint8_t> pack_with_fewest_bits(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value) {
    const FewestBits<EveryPosition> fewest(deltas, copies, cache_value, deltas.size());
    const ParseEnd end = reference_parse_end(deltas, copies, cache_value, fewest);
    BackwardBitstring bitstring(cache_value, end.bits);
    bitstring.put_code(end.last_code, deltas[end.last_start], copies.slot[end.last_start]);
    const std::int64_t excess = end.bits - code_bits(end.last_code) - fewest.whole(end.last_start);
    // A parse always exists; should none be found, there is no bitstring.
    if (!trace_back_off_fewest(deltas, copies, cache_value, fewest, end.last_start, excess, bitstring)) return {};
    return bitstring.finish();
}

}  // namespace

FewestBitsTable reference_fewest_bits(Bytes deltas, const CopyTable& copies, int cache_value) {
    const std::size_t n = deltas.size();
    const FewestBits<EveryPosition> fewest(deltas, copies, cache_value, n);
    FewestBitsTable table{std::vector<std::int64_t>(n + 1, 0), std::vector<bool>(n + 1, false)};
    for (std::size_t q = 1; q <= n; ++q) {
        table.fewest[q] = table.fewest[q - 1] + fewest.gap(q, q - 1);
        table.by_copy[q] = fewest.by_copy(q);
    }
    return table;
}

std::int64_t reference_optimal_length(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value) {
    const FewestBits<LastPositions<false>> fewest(deltas, copies, cache_value, deltas.size());
    return length_for_bits(reference_parse_end(deltas, copies, cache_value, fewest).bits);
}

std::vector<std::uint8_t> reference_optimal_bitstring(Bytes deltas, const CopyTable& copies,
                                                      std::uint8_t cache_value) {
    return pack_with_fewest_bits(deltas, copies, cache_value);
}

namespace {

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
        const std::int64_t value_length = length_for_bits(value_end.bits);
        if (!could_win(value, value_length)) return false;
        cache_value = value;
        length = value_length;
        end = value_end;
        lane = value_lane;
        return true;
    }
};

// Offers lanes `first` to `filled` - 1 of a batch that has been worked out
// to `best`.  When one of them wins, its batch's steps go into `best`, and
// the steps of the best before become the buffer of the next batch.
void settle_batch(Bytes deltas, const CopyTable& copies, const std::array<int, LANES>& batch,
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

// The candidates go through lane_parse_ends LANES at a time, the most
// frequent first: the first batch works out the parse without cache tokens
// too, which bounds what each value can save, and from then on only the
// values that could still win are worked out.  The steps of the batch that
// holds the best value so far are kept; the buffer of other batches' steps
// is reused.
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
    const std::int64_t bits_without_cache = first_ends[0].at_end;
    const auto bound = [&](int value) {
        const auto occurring = static_cast<std::int64_t>(occurrences[static_cast<std::size_t>(value)]);
        return length_for_bits(bits_without_cache - CACHE_SAVING_BITS * occurring);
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

}  // namespace

OptimalBitstring pack_optimal(Bytes deltas, bool allow_zero) {
    if (deltas.empty()) return {0, pack_bitstring(deltas, 0)};
    const CopyTable copies = fastest_search().copy_table(deltas);
    OptimalChoice choice = choose_optimal_cache_value(deltas, copies, allow_zero);
    if (choice.end.off_fewest) {
        // Rare: the tokens before a last cache token take more than the
        // fewest bits, which the whole table and its near bits trace.
        choice.steps = CopySteps{};  // gone before the whole table is made
        return {choice.cache_value, pack_with_fewest_bits(deltas, copies, choice.cache_value)};
    }
    BackwardBitstring bitstring(choice.cache_value, choice.end.bits);
    const std::size_t last = choice.end.last_start;
    bitstring.put_code(choice.end.last_code, deltas[last], copies.slot[last]);
    trace_back_along_steps(deltas, copies, choice.steps, choice.lane, last, bitstring);
    return {choice.cache_value, bitstring.finish()};
}

}  // namespace bitstring
