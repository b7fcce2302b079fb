// Small helpers shared by the tests of the bitstring core.
#pragma once

#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bitstring/bitstring.hpp"

namespace bitstring::testing {

using ByteVector = std::vector<std::uint8_t>;

using bitstring::Packed;

// Encodes data the way the packer does: delta pass, cache value, greedy pass
// (with `smallest`, the smallest bitstring).
inline Packed pack(ByteVector data, bool allow_zero = false, bool smallest = false) {
    PackOptions options;
    options.allow_zero = allow_zero;
    options.smallest = smallest;
    return bitstring::pack(to_deltas(std::move(data)), options);
}

// Encodes data the way the packer does with -optimal.
inline Packed pack_smallest(ByteVector data, bool allow_zero = false) {
    return pack(std::move(data), allow_zero, true);
}

// size pseudo-random bytes, each below alphabet.
inline ByteVector random_bytes(std::size_t size, unsigned seed, unsigned alphabet = 256) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
    ByteVector data(size);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(pick(generator));
    return data;
}

// A random pattern of `period` bytes, repeated to size bytes.
inline ByteVector periodic(std::size_t size, std::size_t period, unsigned seed) {
    const ByteVector pattern = random_bytes(period, seed);
    ByteVector data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = pattern[i % period];
    return data;
}

// Deterministic data of one kind: "random", "zeros", "ramp", "runs",
// "pattern" (a short pattern repeated with edits), "text" (words) or
// "tail-cache" (every delta 2: it ends in deltas equal to the cache value).
inline ByteVector generate(const std::string& kind, std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    ByteVector data;
    const auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
    while (data.size() < size) {
        if (kind == "random") {
            data.push_back(byte());
        } else if (kind == "zeros") {
            data.push_back(0);
        } else if (kind == "ramp") {
            data.push_back(static_cast<std::uint8_t>(data.size()));
        } else if (kind == "runs") {  // the value drawn first, then the length
            const std::uint8_t value = byte();
            data.insert(data.end(), 1 + random() % 90, value);
        } else if (kind == "pattern") {
            static const ByteVector piece = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
            data.insert(data.end(), piece.begin(), piece.end());
            if (random() % 3 == 0) data.back() = byte();
        } else if (kind == "text") {
            static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta ", "the ", "a "};
            const std::string word = words[random() % std::size(words)];
            data.insert(data.end(), word.begin(), word.end());
        } else if (kind == "tail-cache") {
            data.push_back(static_cast<std::uint8_t>(data.size() * 2));
        }
    }
    data.resize(size);
    return data;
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
