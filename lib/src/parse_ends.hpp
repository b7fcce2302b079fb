// The ends of the optimal parse, shared by its reference and its fast path:
// how the last token of the best parse for one cache value is chosen from
// the fewest bits before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitstring/bitstring.hpp"
#include "copy_search.hpp"
#include "tokens.hpp"

namespace bitstring {

// The first position from which a copy can end at q (q >= 1), or q when none can.
// Every start from that one to q - 2 has a copy that reaches q as well.
inline std::size_t earliest_copy_start(const CopyTable& copies, std::size_t q) {
    const std::size_t back = copies.earliest_back[q - 1];
    return back >= MIN_COPY_LENGTH ? q - back : q;
}

// A parse told by its end: its token bits and its last token.  The decoder
// stops after the token that loads the last byte, so the last token may be a
// cache token only when it is the first bit of a byte; otherwise it is a
// literal (even of the cache value) or a copy, which ends at the last delta.
struct ParseEnd {
    std::int64_t bits = 0;
    std::size_t last_start = 0;
    TokenKind last_kind = TokenKind::literal;
    bool after_excess = false;  // the tokens before the last take more than the fewest bits
};

// The bits of the end's last token.
inline EncodedToken last_token(const ParseEnd& end, Bytes deltas, const CopyTable& copies) {
    switch (end.last_kind) {
    case TokenKind::cache:
        return encode_cache_token();
    case TokenKind::literal:
        return encode_literal(deltas[end.last_start]);
    case TokenKind::copy:
        break;
    }
    return encode_copy(copies.slot[end.last_start], static_cast<int>(deltas.size() - end.last_start));
}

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
    ParseEnd after_fewest;
    std::int64_t excess = 0;  // 1 to 7 when after_excess would beat after_fewest, else 0
    ParseEnd after_excess;

    const ParseEnd& best(bool excess_reached) const {
        return excess > 0 && excess_reached ? after_excess : after_fewest;
    }
};

// The ends for one cache value, of non-empty deltas.
ParseEnds parse_ends(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value, EndCounts counts);

}  // namespace bitstring
