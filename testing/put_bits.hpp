// Bits put into a bit writer by value and count, for tests that write
// bitstrings token by token or start a pass after some bits.  The library
// puts tokens (tokens.hpp).
#pragma once

#include <cstdint>

#include "bit_writer.hpp"

namespace bitstring {

// Appends the low `count` bits of `value`, 0 to 32 of them.
inline void put_bits(BitWriter& writer, unsigned value, int count) {
    if (count == 0) return;  // a put takes at least one bit
    writer.put({static_cast<unsigned>(value & ((std::uint64_t{1} << count) - 1)), count});
}

}  // namespace bitstring
