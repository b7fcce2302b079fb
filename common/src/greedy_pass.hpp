// The greedy pass, shared by every match finder: the generic one calls the
// finder through a pointer, the fast search's variants inline theirs.
#pragma once

#include "bitstring/encoder.hpp"

namespace bitstring {

// Codes every delta through `writer` and returns the final byte from
// flush_bits; `find` gives the longest copy at a position.
template <class Find>
[[gnu::always_inline]] inline std::uint8_t greedy_pass(Bytes deltas, std::uint8_t cache_value,
                                                       BitWriter& writer, Find find) {
    // The window needs no copy of its own: every delta produced equals the
    // input delta at its index, so the slots are read from the delta buffer.
    // The writer works on a local copy that the compiler can keep in
    // registers, and is handed back at the end.
    BitWriter local = writer;
    std::size_t position = 0;
    while (position < deltas.size()) {
        const Match match = find(deltas, position);
        if (match.length >= MIN_COPY_LENGTH &&
            copy_pays_off(deltas, position, match.length, cache_value)) {
            put_copy(local, match.slot, match.length);
            position += static_cast<std::size_t>(match.length);
        } else {
            put_single_delta(local, deltas[position], cache_value);
            ++position;
        }
    }
    writer = local;
    return writer.flush_bits();
}

}  // namespace bitstring
