#include "parse_ends.hpp"

#include "bit_writer.hpp"

namespace bitstring {

ParseEnds parse_ends(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, EndCounts counts) {
    const std::size_t n = deltas.size();
    ParseEnds ends;
    ParseEnd& end = ends.after_fewest;
    end = {counts.before_last + LITERAL_TOKEN_BITS, n - 1, TokenKind::literal, false};
    const std::size_t copy_start = earliest_copy_start(copies, n);
    if (copy_start < n && counts.at_copy_start + COPY_TOKEN_BITS < end.bits) {
        end = {counts.at_copy_start + COPY_TOKEN_BITS, copy_start, TokenKind::copy, false};
    }
    if (deltas[n - 1] != cache_value) return ends;

    // A last cache token needs the deltas before it in a multiple of 8 bits.
    // The smallest multiple at or above the fewest is the only one that can
    // beat the literal (which costs at most 9 bits more than the fewest).
    const std::int64_t aligned = bytes_for_bits(counts.before_last) * BITS_PER_BYTE;
    if (aligned + CACHE_TOKEN_BITS >= end.bits) return ends;
    const ParseEnd cache_end{aligned + CACHE_TOKEN_BITS, n - 1, TokenKind::cache, aligned != counts.before_last};
    if (cache_end.after_excess) {
        ends.excess = aligned - counts.before_last;
        ends.after_excess = cache_end;
    } else {
        end = cache_end;
    }
    return ends;
}

}  // namespace bitstring
