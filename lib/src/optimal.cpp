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
constexpr int NO_CACHE_VALUE = -1;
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

// fewest[q] = the fewest token bits that code the first q deltas.  It never
// falls as q grows (drop the last single delta, or shorten the last copy,
// which for a copy of two means a single delta of at most 10 bits instead of
// 14), so of all copies that end at q the one from the earliest start is the
// cheapest: one pointer gives it.
//
// The table keeps each count modulo 2^32, in half the memory of whole
// counts: the parse only ever compares counts of positions at most a copy
// apart, which differ by at most 10 bits per position, and such a difference
// comes out whole from the low 32 bits of the two counts, for any length of
// input.  The count at the end is kept whole beside the table.
class FewestBits {
public:
    void find(Bytes deltas, const CopyTable& copies, int cache_value);

    // fewest[p] - fewest[q], for p and q at most a copy (plus one) apart.
    std::int64_t gap(std::size_t p, std::size_t q) const {
        return static_cast<std::int32_t>(low_[p] - low_[q]);
    }
    // fewest[q] whole, for q at most a copy (plus one) before the end.
    std::int64_t whole(std::size_t q) const { return last_ + gap(q, low_.size() - 1); }

private:
    std::vector<std::uint32_t> low_;  // fewest[q] modulo 2^32
    std::int64_t last_ = 0;           // fewest[n] whole
};

// One step of the recurrence: fewest[q] modulo 2^32 from fewest[q - 1]
// (`previous`) and, when a copy can end at q, fewest at its earliest start.
// Bits added to fewest[q - 1]: the single delta, or the copy from the
// earliest start when that is cheaper.
std::int32_t fewest_step_bits(std::uint32_t previous, std::int32_t single_bits,
                              const std::uint32_t* at_earliest) {
    if (at_earliest == nullptr) return single_bits;
    return std::min(single_bits, static_cast<std::int32_t>(*at_earliest - previous) + COPY_TOKEN_BITS);
}

void FewestBits::find(Bytes deltas, const CopyTable& copies, int cache_value) {
    const std::size_t n = deltas.size();
    low_.assign(n + 1, 0);
    last_ = 0;
    std::uint32_t previous = 0;  // low_[q - 1], kept out of memory for the next step
    for (std::size_t q = 1; q <= n; ++q) {
        const std::size_t earliest = earliest_copy_start(copies, q);
        const std::int32_t added =
            fewest_step_bits(previous, single_delta_bits(deltas[q - 1], cache_value),
                             earliest + MIN_COPY_LENGTH <= q ? &low_[earliest] : nullptr);
        previous += static_cast<std::uint32_t>(added);
        low_[q] = previous;
        last_ += added;
    }
}

// near[q], bit e: some parse codes the first q deltas in fewest[q] + e bits
// (e = 0 to 7).  Along a parse this excess never falls, so a parse that ends
// within 7 bits of the fewest passes only through such states.
//
// near[q] from the positions before it: `near_at(p)` and `gap(p)` =
// fewest[p] - fewest[q], for p from `earliest` (the earliest start of a
// copy that reaches q) to q - 1.
template <class NearAt, class Gap>
std::uint8_t near_fewest_step(Bytes deltas, std::uint8_t cache_value, std::size_t q, std::size_t earliest,
                              NearAt near_at, Gap gap) {
    unsigned reached = 0;
    const auto from = [&](std::size_t p, int bits) {
        const std::int64_t shift = gap(p) + bits;
        if (shift >= BITS_PER_BYTE) return false;
        reached |= unsigned{near_at(p)} << shift;
        return true;
    };
    from(q - 1, LITERAL_TOKEN_BITS);
    if (deltas[q - 1] == cache_value) from(q - 1, CACHE_TOKEN_BITS);
    // Every copy start from the earliest on reaches q, and as fewest never
    // falls either, once a start is too far above fewest[q] so are all
    // after it.
    for (std::size_t p = earliest; p + MIN_COPY_LENGTH <= q && from(p, COPY_TOKEN_BITS); ++p) {
    }
    return static_cast<std::uint8_t>(reached);
}

// The whole near table up to `end`, for a trace back off the fewest.
std::vector<std::uint8_t> find_near_fewest_bits(Bytes deltas, const CopyTable& copies,
                                                std::uint8_t cache_value, const FewestBits& fewest,
                                                std::size_t end) {
    std::vector<std::uint8_t> near(end + 1, 0);
    near[0] = 1;
    for (std::size_t q = 1; q <= end; ++q) {
        near[q] = near_fewest_step(
            deltas, cache_value, q, earliest_copy_start(copies, q), [&near](std::size_t p) { return near[p]; },
            [&fewest, q](std::size_t p) { return fewest.gap(p, q); });
    }
    return near;
}

// Bit `excess` of near[end], from the fewest-bits and near recurrences run
// together over rings of their last positions, without a table.
bool reaches_near_fewest(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, std::size_t end,
                         std::int64_t excess) {
    std::array<std::uint32_t, RING> fewest{};  // modulo 2^32, as in FewestBits
    std::array<std::uint8_t, RING> near{};
    near[0] = 1;
    for (std::size_t q = 1; q <= end; ++q) {
        const std::size_t earliest = earliest_copy_start(copies, q);
        const std::uint32_t previous = fewest[(q - 1) % RING];
        const std::uint32_t here =
            previous + static_cast<std::uint32_t>(fewest_step_bits(
                           previous, single_delta_bits(deltas[q - 1], cache_value),
                           earliest + MIN_COPY_LENGTH <= q ? &fewest[earliest % RING] : nullptr));
        fewest[q % RING] = here;
        near[q % RING] = near_fewest_step(
            deltas, cache_value, q, earliest, [&near](std::size_t p) { return near[p % RING]; },
            [&fewest, here](std::size_t p) { return static_cast<std::int32_t>(fewest[p % RING] - here); });
    }
    return ((near[end % RING] >> excess) & 1) != 0;
}

// The best parse for one cache value, told by its end: its token bits and
// its last token.  The decoder stops after the token that loads the last
// byte, so the last token may be a cache token only when it is the first bit
// of a byte; otherwise it is a literal (even of the cache value) or a copy.
struct ParseEnd {
    std::int64_t bits = 0;
    std::size_t last_start = 0;
    std::uint8_t last_code = CODE_NONE;
    bool off_fewest = false;  // the tokens before the last are not a fewest-bits parse
};

// The best parse end from the fewest bits of the last positions
// (`fewest_at(p)`, for the last 66 positions) and, for a last cache token
// after tokens that take more than the fewest bits, whether some parse takes
// that many more bits for the first n - 1 deltas (`reaches_excess(e)`).
template <class FewestAt, class ReachesExcess>
ParseEnd parse_end(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, FewestAt fewest_at,
                   ReachesExcess reaches_excess) {
    const std::size_t n = deltas.size();
    const std::int64_t before = fewest_at(n - 1);
    ParseEnd end{before + LITERAL_TOKEN_BITS, n - 1, CODE_LITERAL, false};
    const std::size_t copy_start = earliest_copy_start(copies, n);
    if (copy_start < n && fewest_at(copy_start) + COPY_TOKEN_BITS < end.bits) {
        end = {fewest_at(copy_start) + COPY_TOKEN_BITS, copy_start,
               static_cast<std::uint8_t>(n - copy_start), false};
    }
    if (deltas[n - 1] != cache_value) return end;

    // A last cache token needs the deltas before it in a multiple of 8 bits.
    // The smallest multiple at or above the fewest is the only one that can
    // beat the literal (which costs at most 9 bits more than the fewest).
    const std::int64_t aligned = bytes_for_bits(before) * BITS_PER_BYTE;
    if (aligned + CACHE_TOKEN_BITS >= end.bits) return end;
    if (aligned == before || reaches_excess(aligned - before)) {
        end = {aligned + CACHE_TOKEN_BITS, n - 1, CODE_CACHE_TOKEN, aligned != before};
    }
    return end;
}

ParseEnd best_parse_end(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                        const FewestBits& fewest) {
    const std::size_t n = deltas.size();
    return parse_end(
        deltas, copies, cache_value, [&fewest](std::size_t p) { return fewest.whole(p); },
        [&](std::int64_t excess) { return reaches_near_fewest(deltas, copies, cache_value, n - 1, excess); });
}

// The parse ends of several cache values at once.  Their fewest-bits
// recurrences run side by side, one lane each, over the same copies; only
// the last RING positions are kept, which is all that a copy reaches back
// and all that the ends need.  Beside them goes, for every position and
// lane, which step the fewest bits came by: that is all a trace back along
// a fewest-bits parse needs.
// A lane's bit of steps[q] (q = 1 to n; bit k for lane k): on when fewest[q]
// for that lane's cache value comes by the copy from the earliest start that
// reaches q, which is cheaper than fewest[q - 1] and the single delta; off
// when the single delta gives it, the choice a trace back takes first.  Two
// bytes per position for all the lanes.
using CopySteps = std::vector<std::uint16_t>;

struct LaneEnd {
    std::int64_t at_end = 0;  // the fewest bits for all the deltas
    // The best parse end (not for NO_CACHE_VALUE), unless some parse codes
    // the first n - 1 deltas in `excess_asked` bits more than the fewest
    // (when that is above 0), which gives `end_if_reached`.
    ParseEnd end;
    std::int64_t excess_asked = 0;
    ParseEnd end_if_reached;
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
        LaneEnd& end = ends[lane];
        end.at_end = lanes.base[lane] + lanes.ring[n % RING][lane];
        if (values[lane] == NO_CACHE_VALUE) continue;
        const auto cache_value = static_cast<std::uint8_t>(values[lane]);
        const auto fewest_at = [&](std::size_t p) { return lanes.base[lane] + lanes.ring[p % RING][lane]; };
        end.end = parse_end(deltas, copies, cache_value, fewest_at, [&end](std::int64_t excess) {
            end.excess_asked = excess;
            return false;
        });
        if (end.excess_asked > 0) {
            end.end_if_reached = parse_end(deltas, copies, cache_value, fewest_at, [](std::int64_t) { return true; });
        }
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

// Finds the tokens of a parse that codes the first q deltas in fewest[q] +
// `excess` bits, going back from q, and puts each into `bitstring`.  Without
// `near` it follows fewest-bits parses only.  False when it finds none.
bool trace_back(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                const FewestBits& fewest, const std::vector<std::uint8_t>* near, std::size_t q,
                std::int64_t excess, BackwardBitstring& bitstring) {
    // Whether a parse codes the first p deltas in the bits left before a
    // token of `bits` bits, and with what excess over fewest[p].
    std::int64_t excess_before = 0;
    const auto reachable = [&](std::size_t p, int bits) {
        excess_before = excess - bits - fewest.gap(p, q);
        if (excess_before < 0 || excess_before >= BITS_PER_BYTE) return false;
        return near != nullptr ? (((*near)[p] >> excess_before) & 1) != 0 : excess_before == 0;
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

// Goes back from q along the fewest-bits parse of one lane's steps,
// as trace_back does without `near`: the single delta when it gives the
// fewest, else the copy from the earliest start that reaches q (the one
// whose fewest is lowest, as fewest never falls).
void trace_steps(Bytes deltas, const CopyTable& copies, const CopySteps& steps, std::size_t lane, std::size_t q,
                 BackwardBitstring& bitstring) {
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

// The bitstring for this cache value from its whole fewest-bits table;
// empty when the trace back fails.
std::vector<std::uint8_t> pack_with_fewest_bits(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value) {
    FewestBits fewest;
    fewest.find(deltas, copies, cache_value);
    const ParseEnd end = best_parse_end(deltas, copies, cache_value, fewest);
    BackwardBitstring bitstring(cache_value, end.bits);
    bitstring.put_code(end.last_code, deltas[end.last_start], copies.slot[end.last_start]);
    std::vector<std::uint8_t> near;
    if (end.off_fewest) near = find_near_fewest_bits(deltas, copies, cache_value, fewest, end.last_start);
    const std::int64_t excess = end.bits - code_bits(end.last_code) - fewest.whole(end.last_start);
    // A parse always exists; should none be found, there is no bitstring.
    if (!trace_back(deltas, copies, cache_value, fewest, end.off_fewest ? &near : nullptr, end.last_start,
                    excess, bitstring)) {
        return {};
    }
    return bitstring.finish();
}

}  // namespace

std::int64_t reference_optimal_length(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value) {
    FewestBits fewest;
    fewest.find(deltas, copies, cache_value);
    return length_for_bits(best_parse_end(deltas, copies, cache_value, fewest).bits);
}

std::vector<std::uint8_t> reference_optimal_bitstring(Bytes deltas, const CopyTable& copies,
                                                      std::uint8_t cache_value) {
    return pack_with_fewest_bits(deltas, copies, cache_value);
}

namespace {

// The cache value whose best parse is shortest (the lower value on a tie),
// its parse end and the steps of the batch it was worked out in.
struct OptimalChoice {
    std::uint8_t cache_value = 0;
    ParseEnd end;
    CopySteps steps;
    std::size_t lane = 0;
};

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
    int best_value = -1;
    std::int64_t best_length = std::numeric_limits<std::int64_t>::max();
    const auto could_win = [&](int value, std::int64_t length) {
        return length < best_length || (length == best_length && value < best_value);
    };
    // Lanes `first` on of a batch that has been worked out.
    const auto settle = [&](const std::array<int, LANES>& batch, const std::array<LaneEnd, LANES>& ends,
                            CopySteps& steps, std::size_t first, std::size_t filled) {
        bool best_here = false;
        for (std::size_t lane = first; lane < filled; ++lane) {
            const auto value = static_cast<std::uint8_t>(batch[lane]);
            const LaneEnd& lane_end = ends[lane];
            const bool reached = lane_end.excess_asked > 0 &&
                                 reaches_near_fewest(deltas, copies, value, deltas.size() - 1, lane_end.excess_asked);
            const ParseEnd& end = reached ? lane_end.end_if_reached : lane_end.end;
            const std::int64_t length = length_for_bits(end.bits);
            if (could_win(value, length)) {
                best_length = length;
                best_value = value;
                best.cache_value = value;
                best.end = end;
                best.lane = lane;
                best_here = true;
            }
        }
        // The best's earlier steps are the next batch's buffer.
        if (best_here) std::swap(best.steps, steps);
    };

    std::array<int, LANES> batch;
    batch.fill(NO_CACHE_VALUE);  // lane 0: the parse without cache tokens
    std::size_t filled = 1;
    std::size_t next = 0;
    for (; next < candidates.size() && filled < LANES; ++next) batch[filled++] = candidates[next];
    CopySteps steps;
    const std::array<LaneEnd, LANES> first_ends = lane_parse_ends(deltas, copies, batch, steps);
    settle(batch, first_ends, steps, 1, filled);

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
            if (could_win(candidates[next], bound(candidates[next]))) batch[filled++] = candidates[next];
        }
        if (filled == 0) break;
        const std::array<LaneEnd, LANES> ends = lane_parse_ends(deltas, copies, batch, steps);
        settle(batch, ends, steps, 0, filled);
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
    trace_steps(deltas, copies, choice.steps, choice.lane, last, bitstring);
    return {choice.cache_value, bitstring.finish()};
}

}  // namespace bitstring
