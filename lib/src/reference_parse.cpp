// The rare trace back that only the reference recurrence (fewest_bits.hpp)
// can take, for the parse ends that need the near bits, and the near bits
// the lanes' parse ends ask of it.
#include <cstdint>
#include <optional>
#include <vector>

#include "bit_writer.hpp"
#include "fewest_bits.hpp"
#include "optimal.hpp"
#include "parse_ends.hpp"
#include "tokens.hpp"

namespace bitstring {

static bool trace_back_with_excess(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                                   const FewestBits<EveryPositionKept>& fewest, std::size_t q, std::int64_t excess,
                                   BackwardBitstring& bitstring);

std::optional<std::vector<std::uint8_t>> reference_optimal_bitstring(Bytes deltas, const CopyTable& copies,
                                                                     std::uint8_t cache_value) {
    const FewestBits<EveryPositionKept> fewest(deltas, copies, cache_value, deltas.size());
    const ParseEnd end = reference_parse_end(deltas, copies, cache_value, fewest);
    BackwardBitstring bitstring(cache_value, end.bits);
    const EncodedToken last = last_token(end, deltas, copies);
    bitstring.put(last);
    const std::int64_t excess = end.bits - last.count - fewest.whole(end.last_start);
    // A parse always exists; should none be found, there is no bitstring.
    if (!trace_back_with_excess(deltas, copies, cache_value, fewest, end.last_start, excess, bitstring)) {
        return std::nullopt;
    }
    return bitstring.finish();
}

bool reaches_near_fewest(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, std::int64_t excess) {
    const std::size_t end = deltas.size() - 1;
    return FewestBits<RingKept<true>>(deltas, copies, cache_value, end).reaches(end, excess);
}

// The trace back with excess bits: from q back along a parse that codes the
// first q deltas in fewest[q] + `excess` bits, by the near bits of every
// position, into the bitstring.  Where several tokens fit it takes the same
// one as the trace back along the lanes' steps (a cache token, else a
// literal, else the copy from the earliest start that fits), so the two give
// the same bytes where both run.  pack_optimal takes it only for a last
// cache token after tokens that take more than the fewest bits.  False when
// it finds no parse.
static bool trace_back_with_excess(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                                   const FewestBits<EveryPositionKept>& fewest, std::size_t q, std::int64_t excess,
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
        std::optional<EncodedToken> token;
        std::size_t start = q - 1;
        if (deltas[q - 1] == cache_value && reachable(q - 1, CACHE_TOKEN_BITS)) {
            token = encode_cache_token();
        } else if (reachable(q - 1, LITERAL_TOKEN_BITS)) {
            token = encode_literal(deltas[q - 1]);
        } else {
            // Every start from the earliest on has a copy that reaches q.
            for (std::size_t p = earliest_copy_start(copies, q); p + MIN_COPY_LENGTH <= q; ++p) {
                // Longer than the format's copies: a copy table gone wrong.
                if (q - p > std::size_t{MAX_COPY_LENGTH}) return false;
                if (reachable(p, COPY_TOKEN_BITS)) {
                    token = encode_copy(copies.slot[p], static_cast<int>(q - p));
                    start = p;
                    break;
                }
            }
        }
        if (!token) return false;
        bitstring.put(*token);
        excess = excess_before;
        q = start;
    }
    return q == 0 && excess == 0;
}

}  // namespace bitstring
