// The shipped decoder against the literal reference decoder, on a table of
// streams: worked examples, copies that overtake their own output, the
// write counter wrapping past 256, listing positions above 0xFFFF, lengths
// that stop early or run past the stream, and random streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "decoder.hpp"
#include "encoder.hpp"
#include "put_bits.hpp"
#include "support/data.hpp"
#include "support/reference_decoder.hpp"

namespace {

using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;

// Builds a stream token by token, for streams no data block would give.
class StreamBuilder {
public:
    explicit StreamBuilder(std::uint8_t cache_value) : writer_(stream_) {
        stream_.push_back(cache_value);
    }
    StreamBuilder& literal(std::uint8_t value) {
        put_bits(writer_, 0, 2);
        put_bits(writer_, value, 8);
        return *this;
    }
    StreamBuilder& copy(int slot, int length) {
        // 01, 6 bits of slot, 6 bits of length - 2.
        put_bits(writer_, (1u << 12) | (static_cast<unsigned>(slot) << 6) |
                             static_cast<unsigned>(length - MIN_COPY_LENGTH),
                         COPY_TOKEN_BITS);
        return *this;
    }
    ByteVector finish() {
        writer_.finish();
        return stream_;
    }

private:
    // Must stay declared before writer_, which is constructed from it.
    ByteVector stream_;
    BitWriter writer_;
};

struct StreamCase {
    std::string name;
    ByteVector stored;  // cache byte first, plus whatever image bytes follow
    // Counts the cache byte, and may be zero, negative, or smaller or larger than stored.size().
    std::int64_t length;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreamCase.
void PrintTo(const StreamCase& stream, std::ostream* out) { *out << stream.name; }

// A case decoded with the stream's own length.
StreamCase whole(std::string name, ByteVector stream) {
    // Taken before the move below; the braces evaluate left to right, so size() there would see a
    // moved-from vector.
    const auto length = static_cast<std::int64_t>(stream.size());
    return {std::move(name), std::move(stream), length};
}

// The slots cycle through the window. With 1200 copies, positions pass 0xFFFF only if
// MAX_COPY_LENGTH is at least 55, so a smaller limit needs a larger count.
ByteVector copies_only(int count) {
    StreamBuilder builder(0x11);
    builder.literal(0x22);
    for (int i = 0; i < count; ++i) builder.copy(i % WINDOW_SIZE, MAX_COPY_LENGTH);
    return builder.finish();
}

std::vector<StreamCase> stream_cases() {
    // In CopyOvertakesItsOutput the tokens give deltas 01 01 FF, then a copy of 7 from slot 1. It
    // reads 01 FF from slots 1 and 2 and goes on into slot 3, which it has just written itself.
    // The sums alternate 1, 2 for ten bytes.
    std::vector<StreamCase> cases = {
        {"RunOfFives", {0x05, 0xBD, 0x87, 0x00}, 3},
        {"ThreeLiterals", {0x01, 0x10, 0x60, 0x77}, 4},
        {"CopyOvertakesItsOutput", {0x01, 0xCF, 0xF4, 0x11, 0x7F}, 5},
        {"TwoCacheTokensInLastByte", {0x10, 0xFF}, 2},
        {"EmptyBlock", {0x00, 0xFF}, 2},
        {"SeventySevens", {0x07, 0xA0, 0xFA, 0xFE, 0x27}, 5},
        {"AllowZero", {0x00, 0x01, 0xD0, 0x7D, 0xFF}, 5},
        {"LengthOne", {0x05, 0xBD, 0x87}, 1},
        {"LengthZero", {0x05, 0xBD, 0x87}, 0},
        {"NegativeLength", {0x05, 0xBD, 0x87}, -5},
        {"StopsEarly", {0x01, 0xCF, 0xF4, 0x11, 0x7F}, 3},
        {"RunsPastTheStream", {0x05, 0xBD, 0x87}, 9},
        whole("CopyFromPreviousSlot",
              StreamBuilder(0x00).literal(0x33).literal(0x44).copy(1, 20).finish()),
        whole("CopyOfAWholeWindowAndOneMore",
              [] {
                  StreamBuilder builder(0x01);
                  // The values run from 2 to 191 without a repeat, so a copy from a wrong slot
                  // shows up in the data.
                  for (int i = 0; i < 64; ++i) builder.literal(static_cast<std::uint8_t>(i * 3 + 2));
                  return builder.copy(0, MAX_COPY_LENGTH).finish();
              }()),
        whole("WriteCounterWrapsAndPositionPasses0xFFFF", copies_only(1200)),
        whole("LongCopiesFromEveryDistance",
              [] {
                  // Distances 1 to 64 back, each copy as long as it gets.
                  StreamBuilder builder(0x01);
                  for (int i = 0; i < 64; ++i) builder.literal(static_cast<std::uint8_t>(i * 7 + 3));
                  int position = 64;
                  for (int distance = 1; distance <= 64; ++distance) {
                      // A copy at distance 1 repeats a single delta; the 0x55 puts a different one
                      // into the window for the copies that follow. At the start, (64 - 1) % 64 is
                      // slot 63, the newest.
                      builder.copy((position - distance) % WINDOW_SIZE, MAX_COPY_LENGTH).literal(0x55);
                      // The 1 counts the 0x55 literal; without it the later distances would be
                      // off.
                      position += MAX_COPY_LENGTH + 1;
                  }
                  return builder.finish();
              }()),
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Sizes grow from 40 to 5760. One byte more than the length is requested, so index size,
        // the highest the load test below allows, still holds stream data.
        const std::size_t size = seed * seed * 40;
        cases.push_back({"Random" + std::to_string(seed), bitstring::testing::engine_bytes(size + 1, seed),
                         static_cast<std::int64_t>(size)});
    }
    return cases;
}

class DecoderAgainstReference : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecoderAgainstReference, SameDataAndListing) {
    const StreamCase& stream = GetParam();
    std::string listing;
    const ByteVector output = unpack(stream.stored, stream.length, &listing);
    const reference::ReferenceResult expected =
        reference::reference_decode(stream.stored, stream.length);
    EXPECT_EQ(output, expected.output);
    EXPECT_EQ(listing, expected.listing);
    EXPECT_EQ(unpack(stream.stored, stream.length), expected.output) << "without a listing";
    // The deltas that verification compares as they come, whose running
    // sums are the data: all of them are the first of the data's deltas and
    // of those with one more after them; none are of the deltas with the
    // last one changed or dropped.
    ByteVector deltas(expected.output.size());
    std::uint8_t previous = 0;
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        deltas[i] = static_cast<std::uint8_t>(expected.output[i] - previous);
        previous = expected.output[i];
    }
    const auto compared = [&](const ByteVector& against) {
        return compare_decoded(stream.stored, stream.length, against);
    };
    EXPECT_EQ(compared(deltas).count, deltas.size());
    EXPECT_TRUE(compared(deltas).prefix_matches);
    ByteVector longer = deltas;
    longer.push_back(0x5A);
    EXPECT_TRUE(compared(longer).prefix_matches) << "the deltas with one more after them";
    if (!deltas.empty()) {
        ByteVector changed = deltas;
        changed.back() ^= 0x01;
        EXPECT_FALSE(compared(changed).prefix_matches) << "the last delta changed";
        const ByteVector shorter(deltas.begin(), deltas.end() - 1);
        EXPECT_FALSE(compared(shorter).prefix_matches) << "the last delta dropped";
    }
}

TEST_P(DecoderAgainstReference, LoadsNothingPastSourcePlusLength) {
    const StreamCase& stream = GetParam();
    const reference::ReferenceResult expected =
        reference::reference_decode(stream.stored, stream.length);
    // Index length itself is allowed, one past the last counted byte. For length -5 the bound
    // becomes 0, which still admits the cache byte.
    EXPECT_LE(expected.highest_index_read, std::max<std::int64_t>(stream.length, 0));
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderAgainstReference, ::testing::ValuesIn(stream_cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& param_info) {
                             // GoogleTest needs these names to be unique and free of spaces and
                             // punctuation.
                             return param_info.param.name;
                         });

// The reference itself, on streams whose data is known.
TEST(ReferenceDecoder, DecodesKnownStreams) {
    struct Known {
        ByteVector stored;
        std::int64_t length;
        ByteVector data;
    };
    // In the second row the bits after the cache byte read 00 and 0x41, then 1 for the cache value
    // 0x01, then 00 and 0x0E, giving 0x41, 0x42, 0x50. The three 1 bits left in the last byte add
    // no data.
    const Known table[] = {
        {{0x05, 0xBD, 0x87, 0x00}, 3, {5, 5, 5, 5, 5, 5}},
        {{0x01, 0x10, 0x60, 0x77}, 4, {0x41, 0x42, 0x50}},
        {{0x01, 0xCF, 0xF4, 0x11, 0x7F}, 5, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
        {{0x10, 0xFF}, 2, {0x10}},
        {{0x00, 0xFF}, 2, {0x00}},
        {{0x09, 0xBF, 0x01}, 3, {9, 9, 9}},
        {{0x05, 0xBD, 0x87}, 1, {}},
    };
    for (const Known& known : table) {
        EXPECT_EQ(reference::reference_decode(known.stored, known.length).output, known.data);
    }
    // Slots 0x3B to 0x3F are still unwritten and read as zero, so the copy adds five zero deltas
    // and the sum stays at 5.
    EXPECT_EQ(reference::reference_decode({0x05, 0xBD, 0x87, 0x00}, 3).listing,
              "$0000 - 0x05 (cache)\n"
              "$0001 - (LZ Copy) Source: 0x3B, Length: 0x05, Data:  00 00 00 00 00 \n");
}

TEST(ReferenceDecoder, ReportsLoadsPastTheStoredBytes) {
    const reference::ReferenceResult result = reference::reference_decode({0x05, 0xBD, 0x87}, 9);
    EXPECT_TRUE(result.read_past_end);
    // Index 8 is length - 1: the reference has to go on to the given length although just three
    // bytes are stored.
    EXPECT_GE(result.highest_index_read, 8);
}

}  // namespace
