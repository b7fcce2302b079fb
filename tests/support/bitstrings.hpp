// Bitstrings for the tests of the bitstring core: the packer's steps as one
// call, and expected streams written token by token.  No test framework
// needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/data.hpp"

namespace bitstring::testing {

using bitstring::Packed;

// Encodes data the way the packer does: delta pass, cache value, greedy pass
// (with `optimal`, the optimal parse).
inline Packed pack(ByteVector data, bool allow_zero = false, bool optimal = false) {
    PackOptions options;
    options.allow_zero = allow_zero;
    options.optimal = optimal;
    return bitstring::pack(to_deltas(std::move(data)), options);
}

// Encodes data the way the packer does with -optimal.
inline Packed pack_optimal(ByteVector data, bool allow_zero = false) {
    return pack(std::move(data), allow_zero, true);
}

// Token bits written as text, so that expected streams do not depend on the
// bit writer under test.
inline std::string bits(unsigned value, int count) {
    std::string text;
    for (int i = count - 1; i >= 0; --i) text += ((value >> i) & 1u) != 0 ? '1' : '0';
    return text;
}
inline std::string cache_token() { return "1"; }
inline std::string literal_token(unsigned value) { return "00" + bits(value, 8); }
inline std::string copy_token(unsigned slot, unsigned length) {
    return "01" + bits(slot, 6) + bits(length - 2, 6);
}

// The stored bitstring: the cache byte, then the token bits most significant
// bit first, the free low bits of the last byte set to 1.
inline ByteVector stream(std::uint8_t cache_value, std::string_view token_bits) {
    ByteVector bytes{cache_value};
    std::string padded(token_bits);
    if (padded.empty() || padded.size() % 8 != 0) padded.append(8 - padded.size() % 8, '1');
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(padded.substr(i, 8), nullptr, 2)));
    }
    return bytes;
}

}  // namespace bitstring::testing
