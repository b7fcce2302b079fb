// Small helpers shared by the tests of the bitstring core.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bitstring/encoder.hpp"

namespace bitstring::testing {

using ByteVector = std::vector<std::uint8_t>;

struct Packed {
    ByteVector bitstring;
    CacheChoice cache;
};

// Encodes data the way the packer does: delta pass, cache value, greedy pass.
inline Packed pack(ByteVector data, bool allow_zero = false) {
    const DeltaCounts counts = make_deltas(data);
    const CacheChoice cache = choose_cache_value(counts, allow_zero);
    return {pack_bitstring(data, cache.value), cache};
}

// Data whose deltas are the given ones (the running sum modulo 256).
inline ByteVector from_deltas(const ByteVector& deltas) {
    ByteVector data;
    std::uint8_t sum = 0;
    for (const std::uint8_t delta : deltas) data.push_back(sum = static_cast<std::uint8_t>(sum + delta));
    return data;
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

// Names parameterised cases after their `name` member.
struct NameOfCase {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
        return param_info.param.name;
    }
};

// Shows a parameterised case by its name instead of its bytes.
template <typename Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace bitstring::testing
