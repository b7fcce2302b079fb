#include <gtest/gtest.h>

#include <vector>

#include "bitstring/decoder.hpp"
#include "bitstring/encoder.hpp"

namespace {
using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;

ByteVector pack(ByteVector data, bool allow_zero = false) {
    const DeltaCounts counts = make_deltas(data);
    return pack_bitstring(data, choose_cache_value(counts, allow_zero).value);
}

TEST(Smoke, WorkedExamples) {
    EXPECT_EQ(pack({5, 5, 5, 5, 5, 5}), (ByteVector{0x05, 0xBD, 0x87}));
    EXPECT_EQ(pack({0x41, 0x42, 0x50}), (ByteVector{0x01, 0x10, 0x60, 0x77}));
    EXPECT_EQ(pack({1, 2, 1, 2, 1, 2, 1, 2, 1, 2}), (ByteVector{0x01, 0xCF, 0xF4, 0x11, 0x7F}));
    EXPECT_EQ(pack(ByteVector(70, 7)), (ByteVector{0x07, 0xA0, 0xFA, 0xFE, 0x27}));
    EXPECT_EQ(pack(ByteVector(70, 7), true), (ByteVector{0x00, 0x01, 0xD0, 0x7D, 0xFF}));
    EXPECT_EQ(pack({9, 9, 9}), (ByteVector{0x09, 0xBF, 0x01}));
    std::string listing;
    EXPECT_EQ(decode_bitstring(ByteVector{0x05, 0xBD, 0x87, 0x00}, 3, &listing),
              (ByteVector{5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(listing,
              "$0000 - 0x05 (cache)\n$0001 - (LZ Copy) Source: 0x3B, Length: 0x05, Data:  00 00 00 00 00 \n");
}
}  // namespace
