// The optimal parse's entry: the cache value from the side-by-side lanes,
// then the bitstring traced back along the chosen lane's steps, the fast
// path that nearly every block takes.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "bit_writer.hpp"
#include "cache_value_search.hpp"
#include "copy_search.hpp"
#include "encoder.hpp"
#include "optimal.hpp"
#include "parse_ends.hpp"
#include "tokens.hpp"

namespace bitstring {

static void trace_back_along_steps(Bytes deltas, const CopyTable& copies, const CopySteps& steps, std::size_t lane,
                                   std::size_t q, BackwardBitstring& bitstring);

std::optional<OptimalBitstring> pack_optimal(Bytes deltas, bool allow_zero) {
    if (deltas.empty()) return OptimalBitstring{0, pack_bitstring(deltas, 0)};
    const CopyTable copies = fastest_search().copy_table(deltas);
    OptimalChoice choice = choose_optimal_cache_value(deltas, copies, allow_zero);
    std::optional<std::vector<std::uint8_t>> bitstring;
    if (choice.end.after_excess) {
        // Rare: the tokens before a last cache token take more than the
        // fewest bits, which only the reference's near bits trace.
        choice.steps = CopySteps{};  // gone before the reference's whole table is made
        bitstring = reference_optimal_bitstring(deltas, copies, choice.cache_value);
    } else {
        BackwardBitstring backward(choice.cache_value, choice.end.bits);
        backward.put(last_token(choice.end, deltas, copies));
        trace_back_along_steps(deltas, copies, choice.steps, choice.lane, choice.end.last_start, backward);
        bitstring = backward.finish();
    }
    if (!bitstring) return std::nullopt;
    return OptimalBitstring{choice.cache_value, std::move(*bitstring)};
}

// Single deltas put at once, from the last back: up to SINGLE_GROUP.
constexpr std::size_t SINGLE_GROUP = 4;
static_assert(SINGLE_GROUP * LITERAL_TOKEN_BITS <= BackwardBitPacker::MAX_PUT_BITS);

// The trace back along a lane's steps, the common one: from q back along
// the fewest-bits parse of the lane, the single delta when it gives the
// fewest, else the copy from the earliest start that reaches q (the one
// whose fewest is lowest, as fewest never falls).  pack_optimal runs it
// whenever the tokens before the last take the fewest bits.
static void trace_back_along_steps(Bytes deltas, const CopyTable& copies, const CopySteps& steps, std::size_t lane,
                                   std::size_t q, BackwardBitstring& bitstring) {
    const auto lane_bit = static_cast<std::uint16_t>(1u << lane);
    const std::uint8_t cache_value = bitstring.cache_value();
    BackwardBitPacker packer = bitstring.packer();
    // The single delta before `end`, before the tokens in `group`.
    const auto put_single = [&](auto& group, std::size_t end) {
        put_token(group, encode_single(deltas[end - 1], cache_value));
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
            BackwardTokenGroup group;
            for (std::size_t k = 0; k < SINGLE_GROUP; ++k) put_single(group, q - k);
            packer.put_bits(group.value, group.count);
            q -= SINGLE_GROUP;
        } else if ((steps[q] & lane_bit) == 0) {
            put_single(packer, q);
            --q;
        } else {
            const std::size_t start = earliest_copy_start(copies, q);
            put_token(packer, encode_copy(copies.slot[start], static_cast<int>(q - start)));
            q = start;
        }
    }
    bitstring.move_to(packer);
}

}  // namespace bitstring
