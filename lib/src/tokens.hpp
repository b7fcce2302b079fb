// The format's three tokens as bits: the one token encoder of every parse
// (the greedy pass, the optimal parse's fast path and trace backs, the bit
// writer).
#pragma once

#include <cstdint>

#include "bitstring/format.hpp"

namespace bitstring {

// A token's bits, most significant first: the low `count` bits of `bits`.
struct EncodedToken {
    unsigned bits = 0;
    int count = 0;
};

// 1: the delta is the cache value.
constexpr EncodedToken encode_cache_token() { return {1u, CACHE_TOKEN_BITS}; }

// 00, then the 8 bits of the delta.
constexpr EncodedToken encode_literal(std::uint8_t delta) { return {delta, LITERAL_TOKEN_BITS}; }

// A delta coded on its own: a cache token for the cache value, else a
// literal.  By selects, which compilers make without a branch (the two mix
// unpredictably) and in fewer instructions than the same choice by
// arithmetic.
[[gnu::always_inline]] constexpr EncodedToken encode_single(std::uint8_t delta, std::uint8_t cache_value) {
    const bool cached = delta == cache_value;
    return {cached ? 1u : unsigned{delta}, cached ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS};
}

// 01, then 6 bits of slot and 6 bits of length - 2.
constexpr EncodedToken encode_copy(int slot, int length) {
    return {(1u << 12) | (static_cast<unsigned>(slot) << 6) | static_cast<unsigned>(length - MIN_COPY_LENGTH),
            COPY_TOKEN_BITS};
}

// `writer`: anything with put_bits(value, count), the packers and the token
// groups (bit_writer.hpp).
template <class Writer>
[[gnu::always_inline]] inline void put_token(Writer& writer, EncodedToken token) {
    writer.put_bits(token.bits, token.count);
}

}  // namespace bitstring
