// The bitstring format's encoder and decoder, in memory.  No file, no
// console: the programs do their own input and output around these calls.
//
//     bitstring::DeltaBlock block = bitstring::to_deltas(std::move(data));
//     bitstring::Packed packed = bitstring::pack(block, {.allow_zero = false});
//     // packed.bitstring: cache byte, token bytes, final byte
//     std::vector<std::uint8_t> back = bitstring::unpack(packed.bitstring, packed.length);
//     // back is the data (one byte 00 for empty data, see unpack)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bitstring/format.hpp"

namespace bitstring {

// Occurrences of each delta value; 16-bit counters that wrap past 0xFFFF, as
// the format's cache-value choice counts them.
using DeltaCounts = std::array<std::uint16_t, 256>;

// A block of data as the encoder reads it: each byte minus the one before it
// (the first minus 0), and how often each delta value occurs.
struct DeltaBlock {
    std::vector<std::uint8_t> deltas;
    DeltaCounts counts{};
};

// Takes the data over and turns it into its deltas in place, so that a large
// block is held in memory once.
DeltaBlock to_deltas(std::vector<std::uint8_t> data);

struct PackOptions {
    bool allow_zero = false;  // 0x00 may be chosen as the cache value
    bool smallest = false;    // the earlier name of `optimal`, kept for the callers that use it
    // Bytes of the bitstring kept in Packed::bitstring; the length still
    // counts all of them.  A bitstring that cannot fit where it goes then
    // costs no more memory than the room it would have.
    std::size_t keep_limit = std::numeric_limits<std::size_t>::max();
    // The optimal parse (-optimal): the smallest bitstring the format allows,
    // not the greedy parse.  Either this or `smallest` asks for it.
    bool optimal = false;
};

struct Packed {
    std::uint8_t cache_value = 0;
    std::size_t cache_count = 0;          // the block's count of the cache value (not wrapped)
    std::int64_t length = 0;              // bytes of the whole bitstring, cache byte and final byte included
    std::vector<std::uint8_t> bitstring;  // its first min(length, keep_limit) bytes
    // False when the encoder found a fault of its own (its trace back
    // failed, say); then `bitstring` is empty and `length` is 0 and nothing
    // of the result may be used.
    bool ok = true;
};

// Encodes a block; the bitstring decodes back to the whole data (empty data
// excepted, see unpack).  By default the greedy parse: the most frequent
// delta as the cache value (in 1..255, or 0..255 with allow_zero; the lower
// value on a tie; 0 when none occurs), then at every position the longest
// copy from the window or the single delta, by bit cost; a last cache token
// that would lie in the final byte after its first bit, where the unpacker
// takes it for fill, is written as a literal of the same delta instead.
// With `optimal`, the cache value and the tokens that together give the
// fewest bytes and decode back whole; should the encoder catch itself going
// wrong there, the result says so in `ok` instead of holding a bitstring.
Packed pack(const DeltaBlock& block, const PackOptions& options = {});

// One token as the decoder reads it: what a line of the listing shows, as
// data.
enum class TokenKind { cache, literal, copy };
struct Token {
    std::size_t position = 0;  // deltas decoded before it (the listing's position)
    TokenKind kind = TokenKind::cache;
    unsigned slot = 0;         // a copy's source slot, 0 to 63
    // The deltas it gives: one for a cache token or a literal, 2 to 65 for a
    // copy.  They lie in the decoder's buffer: valid during the call only.
    Bytes deltas;
};
using TokenVisitor = std::function<void(const Token&)>;

// Decodes the bitstring whose cache byte is stored[0], given its length in
// bytes (cache byte included), as the unpacker does: tokens are decoded while
// fewer than length - 1 token bytes have been loaded, and the token that
// loads the last byte still completes, so it may read the byte after the
// bitstring.  Bytes past the end of `stored` read as FF.  Cache tokens in the
// last byte after that token are not decoded (they cannot be told from its
// fill); `pack` never leaves one there.  The bitstring of empty data, 00 FF,
// decodes to one byte 00: its first fill bit reads as a cache token.
// With `listing`, one line per token is appended to it, as in debug.txt.
// With `visit`, it is called with each token as it is decoded, in order: the
// same tokens the listing's lines are made from.
std::vector<std::uint8_t> unpack(Bytes stored, std::int64_t length, std::string* listing = nullptr,
                                 const TokenVisitor& visit = nullptr);

// Decodes the stored bitstring (cache byte to final byte) with its own
// length exactly as the unpacker will: `byte_after` stands right after the
// final byte, where the token that loads the final byte may still read (give
// the byte the image holds there, or FF when the bitstring ends the image).
// True when the result is the block's data, whole.  Empty data passes.
bool verify(Bytes bitstring, std::uint8_t byte_after, const DeltaBlock& block);

// The data must now always come back whole; `exact` changes nothing.
[[deprecated("the data must always come back whole: leave out `exact`")]] inline bool verify(
    Bytes bitstring, std::uint8_t byte_after, const DeltaBlock& block, bool /*exact*/) {
    return verify(bitstring, byte_after, block);
}

}  // namespace bitstring
