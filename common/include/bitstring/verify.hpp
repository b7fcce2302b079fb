// The packer's check of its own result before anything is written.
#pragma once

#include "bitstring/format.hpp"

namespace bitstring {

// Decodes the stored bitstring (cache byte to final byte) with its own length,
// exactly as the unpacker does, and compares the result with the data whose
// deltas were coded.  With `exact` the data must come back whole; otherwise
// it may lack up to 7 trailing bytes, the cache tokens that the decoder
// cannot tell from the fill of the last byte.  Empty data passes either way
// (its bitstring reads back as the single fill byte's first bit).
bool verify_bitstring(Bytes bitstring, Bytes deltas, bool exact);

}  // namespace bitstring
