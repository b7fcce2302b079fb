// The greedy pass for a match finder called through a pointer at every
// position, the exhaustive search among them.  The fast search's variants
// have a pass of their own (match_finder.cpp) that puts out the same bits.
#pragma once

#include "bitstring/encoder.hpp"

namespace bitstring {

// Gathers token bits and hands them to a bit writer 32 at a time.  The
// writer hands out the same bytes as when each token is put on its own, but
// always four per call, where a token at a time hands out none, one or two
// bytes, in a pattern the processor cannot foresee.
class BitGatherer {
public:
    explicit BitGatherer(BitWriter& writer) : writer_(writer) {}

    // Appends the low `count` bits of `value`; count at most 32.
    [[gnu::always_inline]] void put_bits(unsigned value, int count) {
        bits_ = (bits_ << count) | (value & low_bits(count));
        count_ += count;
        if (count_ >= 32) {
            count_ -= 32;
            writer_.put_bits(static_cast<unsigned>(bits_ >> count_), 32);
        }
    }

    // Hands the bits still gathered to the writer.
    void hand_over() {
        writer_.put_bits(static_cast<unsigned>(bits_ & low_bits(count_)), count_);
        count_ = 0;
    }

private:
    static std::uint64_t low_bits(int count) { return (std::uint64_t{1} << count) - 1; }

    BitWriter& writer_;
    std::uint64_t bits_ = 0;  // the gathered bits are the low `count_` ones
    int count_ = 0;           // 0..31 between calls
};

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
    BitGatherer gatherer(local);
    std::size_t position = 0;
    while (position < deltas.size()) {
        const Match match = find(deltas, position);
        if (match.length >= MIN_COPY_LENGTH &&
            copy_pays_off(deltas, position, match.length, cache_value)) {
            put_copy(gatherer, match.slot, match.length);
            position += static_cast<std::size_t>(match.length);
        } else {
            put_single_delta(gatherer, deltas[position], cache_value);
            ++position;
        }
    }
    gatherer.hand_over();
    writer = local;
    return writer.flush_bits();
}

}  // namespace bitstring
