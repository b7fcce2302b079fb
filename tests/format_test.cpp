// The bitstring format in both directions: the worked examples and edge cases
// encoded (bytes compared) and decoded (output and listing compared).
#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "copy_kernels.hpp"
#include "copy_search.hpp"
#include "encoder.hpp"
#include "put_bits.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "support/exhaustive_search.hpp"

namespace {
using namespace bitstring;
using namespace bitstring::testing;
using bitstring::testing::PrintTo;

ByteVector repeated(std::size_t count, std::uint8_t value) { return ByteVector(count, value); }

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// ---------------------------------------------------------------- encoding

struct EncodeCase {
    const char* name;
    ByteVector data;
    bool allow_zero;
    ByteVector expected;
    std::uint8_t cache_value;
    std::size_t cache_count;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, GivesTheExpectedBitstring) {
    const EncodeCase& c = GetParam();
    const Packed packed = pack(c.data, c.allow_zero);
    EXPECT_EQ(packed.bitstring, c.expected);
    EXPECT_EQ(packed.cache_value, c.cache_value);
    EXPECT_EQ(packed.cache_count, c.cache_count);
}

// The byte count the packer prints is the length of the whole bitstring,
// also when none of its bytes are kept.
TEST_P(Encode, ByteCountIsTheBitstringLength) {
    const EncodeCase& c = GetParam();
    ByteVector deltas = c.data;
    const CacheChoice cache = choose_cache_value(make_deltas(deltas), c.allow_zero);
    for (const std::size_t limit : {std::size_t{0}, c.expected.size() - 1, c.expected.size()}) {
        const BitstringPrefix prefix = pack_bitstring_prefix(deltas, cache.value, limit);
        EXPECT_EQ(prefix.length, static_cast<std::int64_t>(c.expected.size())) << "kept " << limit;
        EXPECT_EQ(prefix.bytes, ByteVector(c.expected.begin(), c.expected.begin() + static_cast<std::ptrdiff_t>(limit)));
    }
}

// 5, 6 and 7 occur three times each, so the tie gives 5 as the cache value. At position 8 slots 0
// and 4 both hold 5, 6, 7, and the higher one, 4, is coded.
const ByteVector tie_deltas{5, 6, 7, 8, 5, 6, 7, 9, 5, 6, 7};

INSTANTIATE_TEST_SUITE_P(
    WorkedExamplesAndEdgeCases, Encode,
    ::testing::Values(
        EncodeCase{"SixFives", repeated(6, 5), false, {0x05, 0xBD, 0x87}, 0x05, 1},
        EncodeCase{"ThreeLetters", {0x41, 0x42, 0x50}, false, {0x01, 0x10, 0x60, 0x77}, 0x01, 1},
        EncodeCase{"Alternating", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, false,
                   {0x01, 0xCF, 0xF4, 0x11, 0x7F}, 0x01, 6},
        EncodeCase{"Empty", {}, false, {0x00, 0xFF}, 0x00, 0},
        EncodeCase{"EmptyAllowZero", {}, true, {0x00, 0xFF}, 0x00, 0},
        // The last cache tokens would lie in the final byte after its first
        // bit, where the unpacker takes them for fill: the last one is a
        // literal of the same delta, which holds the final byte's first bit.
        EncodeCase{"FourZerosWithoutAllowZero", repeated(4, 0), false, {0x00, 0xE0, 0x07}, 0x00, 4},
        EncodeCase{"EightCacheTokensFillOneByte", counting(1, 8), false, {0x01, 0xFE, 0x00, 0xFF}, 0x01, 8},
        EncodeCase{"CacheTokensAfterALiteralInTheFinalByte", {0x00, 0x01, 0x22, 0x23, 0x24}, false,
                   {0x01, 0x00, 0x21, 0x0C, 0x01}, 0x01, 3},
        // A cache token that is the final byte's first bit is decoded.
        EncodeCase{"CacheTokenStartsTheFinalByte", counting(0x41, 0x48), false, {0x01, 0x10, 0x7F, 0xFF}, 0x01, 7},
        EncodeCase{"SeventySevens", repeated(70, 7), false, {0x07, 0xA0, 0xFA, 0xFE, 0x27}, 0x07, 1},
        EncodeCase{"SeventySevensAllowZero", repeated(70, 7), true,
                   {0x00, 0x01, 0xD0, 0x7D, 0xF8, 0x01}, 0x00, 69},
        EncodeCase{"FourteenCacheDeltasCopy", counting(1, 15), false, {0x01, 0xA0, 0x19}, 0x01, 15},
        EncodeCase{"ThirteenCacheDeltasSingles", counting(1, 14), false, {0x01, 0xFF, 0xF8, 0x03}, 0x01, 14},
        EncodeCase{"CopyOfTwoInitialZeros", {9, 9, 9}, false, {0x09, 0xBF, 0x01}, 0x09, 1},
        EncodeCase{"OneByte", {0x42}, false, stream(0x42, cache_token()), 0x42, 1},
        EncodeCase{"OneZeroByte", {0x00}, false, stream(0x00, cache_token()), 0x00, 1},
        // Two slots give the same longest copy: the higher slot is coded.
        // Both copies are also cut at the last delta.
        EncodeCase{"TieGoesToTheHigherSlot", from_deltas(tie_deltas), false,
                   stream(5, cache_token() + literal_token(6) + literal_token(7) +
                                 literal_token(8) + copy_token(0, 3) + literal_token(9) +
                                 copy_token(4, 3)),
                   5, 3},
        // All slots match in an all-zero window: slot 63, at most 65 deltas
        // per copy; the last five cost less one at a time.
        EncodeCase{"LongZeroRun", repeated(200, 0), false,
                   stream(0, copy_token(63, 65) + copy_token(63, 65) + copy_token(63, 65) +
                                 repeat(cache_token(), 4) + literal_token(0)),
                   0, 200},
        // A copy of 65 from slot i mod 64: the 64 previous deltas, then its own first.
        EncodeCase{"CopyOfTheWholeWindow",
                   [] {
                       ByteVector deltas;
                       for (int round = 0; round < 2; ++round)
                           for (int v = 0; v < 64; ++v) deltas.push_back(static_cast<std::uint8_t>(0x80 + v));
                       deltas.push_back(0x80);
                       return from_deltas(deltas);
                   }(),
                   false,
                   [] {
                       std::string tokens = cache_token();
                       for (unsigned v = 1; v < 64; ++v) tokens += literal_token(0x80 + v);
                       return stream(0x80, tokens + copy_token(0, 65));
                   }(),
                   0x80, 3}),
    NameOfCase{});

// ---------------------------------------------------------------- decoding

std::string cache_line(unsigned position, unsigned value) {
    char line[64];
    std::snprintf(line, sizeof line, "$%04X - 0x%02X (cache)\n", position, value);
    return line;
}

std::string literal_line(unsigned position, unsigned value) {
    char line[64];
    std::snprintf(line, sizeof line, "$%04X - 0x%02X\n", position, value);
    return line;
}

// Prints the copy's real length, not the six bits stored for it, which are the length less 2. The
// data are the copied deltas, not decoded bytes, and each is followed by a space, so the line has
// a space before its line break.
std::string copy_line(unsigned position, unsigned slot, const ByteVector& deltas) {
    char head[96];
    std::snprintf(head, sizeof head, "$%04X - (LZ Copy) Source: 0x%02X, Length: 0x%02X, Data:  ",
                  position, slot, static_cast<unsigned>(deltas.size()));
    std::string line = head;
    for (const std::uint8_t delta : deltas) {
        char value[8];
        std::snprintf(value, sizeof value, "%02X ", delta);
        line += value;
    }
    return line + "\n";
}

std::string cache_lines(unsigned first_position, int count, unsigned value) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += cache_line(first_position + static_cast<unsigned>(i), value);
    return lines;
}

struct DecodeCase {
    const char* name;
    ByteVector stored;  // the bitstring and whatever bytes follow it
    // Counts the cache byte, and may differ from stored.size() or be negative, which the stop rule
    // cases use.
    std::int64_t length;
    ByteVector expected;
    std::string listing;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheExpectedDataAndListing) {
    const DecodeCase& c = GetParam();
    std::string listing;
    EXPECT_EQ(unpack(c.stored, c.length, &listing), c.expected);
    EXPECT_EQ(listing, c.listing);
}

// Runs the same rows through the call without a listing, since the data may not depend on whether
// the text is asked for.
TEST_P(Decode, GivesTheSameDataWithoutListing) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(unpack(c.stored, c.length), c.expected);
}

// The tokens as data: written out as lines they are the listing, and their
// deltas, summed up, are the data.
TEST_P(Decode, VisitsTheTokensTheListingShows) {
    const DecodeCase& c = GetParam();
    std::string lines;
    ByteVector summed;
    std::uint8_t running_sum = 0;
    // A failing ASSERT in here only leaves this one call of the visitor; unpack() goes on, and the
    // comparisons after it still run.
    const auto visit = [&](const Token& token) {
        // summed has one entry per delta seen so far, so its size is the position the next token
        // must have: gaps, repeats and a wrong order show up here.
        ASSERT_EQ(token.position, summed.size());
        switch (token.kind) {
        case TokenKind::cache:
            ASSERT_EQ(token.deltas.size(), 1u);
            lines += cache_line(static_cast<unsigned>(token.position), token.deltas[0]);
            break;
        case TokenKind::literal:
            ASSERT_EQ(token.deltas.size(), 1u);
            lines += literal_line(static_cast<unsigned>(token.position), token.deltas[0]);
            break;
        case TokenKind::copy:
            lines += copy_line(static_cast<unsigned>(token.position), token.slot,
                               ByteVector(token.deltas.begin(), token.deltas.end()));
            break;
        }
        // Each delta is added to the byte before it modulo 256, across token borders: 41, 01, 0E
        // give 41, 42, 50.
        for (const std::uint8_t delta : token.deltas) {
            running_sum = static_cast<std::uint8_t>(running_sum + delta);
            summed.push_back(running_sum);
        }
    };
    EXPECT_EQ(unpack(c.stored, c.length, nullptr, visit), c.expected);
    EXPECT_EQ(lines, c.listing);
    EXPECT_EQ(summed, c.expected);
}

// 64 literals fill slots 0 to 63 in order. The copy then starts at position 64, whose slot is 0
// again, so its source is the oldest delta. No delta is 0xEE, which keeps the cache value out of
// the test.
ByteVector whole_window_stream() {
    std::string tokens;
    for (unsigned v = 1; v <= 64; ++v) tokens += literal_token(v);
    return stream(0xEE, tokens + copy_token(0, 65));
}

ByteVector whole_window_data() {
    ByteVector deltas;
    for (std::uint8_t v = 1; v <= 64; ++v) deltas.push_back(v);
    for (std::uint8_t v = 1; v <= 64; ++v) deltas.push_back(v);
    deltas.push_back(1);
    return from_deltas(deltas);
}

std::string whole_window_listing() {
    std::string listing;
    ByteVector copied;
    for (unsigned v = 1; v <= 64; ++v) {
        // Positions count from 0 and values from 1, hence v - 1. The copy that follows stands at
        // position 64 and is printed as $0040.
        listing += literal_line(v - 1, v);
        copied.push_back(static_cast<std::uint8_t>(v));
    }
    copied.push_back(1);
    return listing + copy_line(64, 0, copied);
}

// The length counts loaded bytes, the cache byte first, and decoding stops after the token that
// loads the last of them. ThreeLetters with length 4: the literal 41 takes 10 bits and loads bytes
// 2 and 3, the cache token fits into byte 3, and the literal 0E loads byte 4 and ends it. With
// length 3 the same bytes give just 41, as the first literal has already loaded byte 3.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamplesAndStopRule, Decode,
    ::testing::Values(
        DecodeCase{"SixFives", {0x05, 0xBD, 0x87, 0x00}, 3, repeated(6, 5),
                   cache_line(0, 5) + copy_line(1, 0x3B, repeated(5, 0))},
        DecodeCase{"ThreeLetters", {0x01, 0x10, 0x60, 0x77}, 4, {0x41, 0x42, 0x50},
                   literal_line(0, 0x41) + cache_line(1, 1) + literal_line(2, 0x0E)},
        DecodeCase{"AlternatingCopyOvertakesItself", {0x01, 0xCF, 0xF4, 0x11, 0x7F}, 5,
                   {1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
                   cache_line(0, 1) + cache_line(1, 1) + literal_line(2, 0xFF) +
                       copy_line(3, 1, {0x01, 0xFF, 0x01, 0xFF, 0x01, 0xFF, 0x01})},
        DecodeCase{"SeventySevens", {0x07, 0xA0, 0xFA, 0xFE, 0x27}, 5, repeated(70, 7),
                   cache_line(0, 7) + copy_line(1, 1, repeated(63, 0)) +
                       copy_line(0x40, 0x3F, repeated(6, 0))},
        // Only the first cache token of the last byte is decoded: it is the
        // token that loads that byte.
        DecodeCase{"SeventySevensAllowZero", {0x00, 0x01, 0xD0, 0x7D, 0xFF}, 5, repeated(65, 7),
                   literal_line(0, 7) + copy_line(1, 1, repeated(63, 0)) + cache_line(0x40, 0)},
        DecodeCase{"CopyOfTwoInitialZeros", {0x09, 0xBF, 0x01}, 3, {9, 9, 9},
                   cache_line(0, 9) + copy_line(1, 0x3E, {0, 0})},
        DecodeCase{"SecondCacheTokenOfLastByteNotDecoded", {0x10, 0xFF}, 2, {0x10}, cache_line(0, 0x10)},
        DecodeCase{"EmptyBlockGivesTheCacheValue", {0x00, 0xFF}, 2, {0x00}, cache_line(0, 0)},
        DecodeCase{"LengthOneDecodesNothing", {0x10, 0xFF}, 1, {}, ""},
        DecodeCase{"LengthZeroDecodesNothing", {0x10, 0xFF}, 0, {}, ""},
        DecodeCase{"NegativeLengthDecodesNothing", {0x10, 0xFF}, -5, {}, ""},
        // Too long a length reads the fill as cache tokens and goes on into
        // the bytes after the bitstring; the last token loads one more byte.
        DecodeCase{"LengthLargerThanTheBitstring", {0x10, 0xFF, 0x00, 0x00}, 3,
                   {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x80},
                   cache_lines(0, 8, 0x10) + literal_line(8, 0)},
        DecodeCase{"ReadsPastTheEndAsOnes", {0x10, 0xFF}, 3,
                   {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90},
                   cache_lines(0, 9, 0x10)},
        DecodeCase{"LengthSmallerThanTheBitstringStopsEarly", {0x01, 0x10, 0x60, 0x77}, 3, {0x41},
                   literal_line(0, 0x41)},
        DecodeCase{"CacheTokensAfterTheLastLoadAreNotDecoded",
                   stream(0x01, literal_token(0x41) + repeat(cache_token(), 6)), 3, {0x41},
                   literal_line(0, 0x41)},
        DecodeCase{"CopyFromThePreviousSlotRepeatsTheLastDelta",
                   stream(0x00, literal_token(0x33) + copy_token(0, 5)), 4,
                   {0x33, 0x66, 0x99, 0xCC, 0xFF, 0x32},
                   literal_line(0, 0x33) + copy_line(1, 0, repeated(5, 0x33))},
        DecodeCase{"CopyFromTwoBackRepeatsTheLastTwo",
                   stream(0x00, literal_token(0x01) + literal_token(0x02) + copy_token(0, 4)), 5,
                   {0x01, 0x03, 0x04, 0x06, 0x07, 0x09},
                   literal_line(0, 1) + literal_line(1, 2) + copy_line(2, 0, {1, 2, 1, 2})},
        DecodeCase{"CopyOfLength65FromTheCurrentSlot", whole_window_stream(),
                   static_cast<std::int64_t>(whole_window_stream().size()), whole_window_data(),
                   whole_window_listing()},
        // Before 64 deltas exist, a copy from the current slot reads the
        // initial zeros and the early deltas in slot order.
        DecodeCase{"CopyFromTheCurrentSlotEarly", stream(0x00, literal_token(5) + copy_token(1, 65)),
                   4,
                   [] {
                       // Slot 0 holds 5 when the copy starts at slot 1. It reads the 63 zeros of
                       // slots 1 to 63, then the 5 in slot 0, then slot 1 again, where its own
                       // first delta, 0, now stands: 66 deltas with the literal.
                       ByteVector deltas{5};
                       deltas.resize(64, 0);
                       deltas.push_back(5);
                       deltas.push_back(0);
                       return from_deltas(deltas);
                   }(),
                   [] {
                       ByteVector copied(63, 0);
                       copied.push_back(5);
                       copied.push_back(0);
                       return literal_line(0, 5) + copy_line(1, 1, copied);
                   }()}),
    NameOfCase{});

// The listing position is printed with at least four digits, more past 0xFFFF.
TEST(DecodeListing, PositionsWidenPast0xFFFF) {
    const int copies = 1009;  // 1009 * 65 = 65585 = 0x10031 deltas
    // The copies are zeros and the sum stays 0, so the literal's delta 0x42 is also the last byte.
    const ByteVector bitstring = stream(0, repeat(copy_token(63, 65), copies) + literal_token(0x42));
    std::string listing;
    const ByteVector data = unpack(bitstring, static_cast<std::int64_t>(bitstring.size()), &listing);
    ASSERT_EQ(data.size(), 0x10032u);
    EXPECT_EQ(data.back(), 0x42);
    const std::string last_line = "$10031 - 0x42\n";
    // Without this a shorter listing would make the unsigned subtraction below wrap and substr()
    // throw.
    ASSERT_GE(listing.size(), last_line.size());
    EXPECT_EQ(listing.substr(listing.size() - last_line.size()), last_line);
    // The last copy starts at 1008 * 65 = 0xFFF0.
    EXPECT_NE(listing.find("\n$FFF0 - (LZ Copy) Source: 0x3F, Length: 0x41, Data:  00 "), std::string::npos);
}

// ---------------------------------------------------------------- bit writer

TEST(BitWriter, NothingAppendedFlushesToFF) {
    ByteVector out;
    BitWriter writer(out);
    // flush_bits() hands back the unfinished byte filled with ones but appends nothing and keeps
    // its state, so a second call gives the same. Even with no tokens, one token byte is counted
    // besides the cache byte.
    EXPECT_EQ(writer.flush_bits(), 0xFF);
    EXPECT_EQ(writer.flush_bits(), 0xFF);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(writer.byte_count(), 2);
    writer.finish();
    EXPECT_EQ(out, ByteVector{0xFF});  // the one token byte, all fill
    EXPECT_EQ(writer.byte_count(), 2);
}

struct PutBitsCase {
    const char* name;
    // Only the lowest count bits of the value are taken, the highest of them first.
    std::vector<std::pair<unsigned, int>> calls;  // value, count
    ByteVector whole;     // handed out before the end: every byte once whole
    ByteVector finished;  // handed out once finished
};

class PutBits : public ::testing::TestWithParam<PutBitsCase> {};

TEST_P(PutBits, PacksMostSignificantFirstAndFillsWithOnes) {
    const PutBitsCase& c = GetParam();
    ByteVector out;
    BitWriter writer(out);
    for (const auto& [value, count] : c.calls) put_bits(writer, value, count);
    EXPECT_EQ(out, c.whole);
    const auto length = 1 + static_cast<std::int64_t>(c.finished.size());  // the cache byte too
    EXPECT_EQ(writer.byte_count(), length);
    writer.finish();
    EXPECT_EQ(out, c.finished);
    EXPECT_EQ(writer.byte_count(), length);
}

// OnlyTheLowBitsCount takes four zeros from 0xF0 and one from 0x1FE; with three ones of fill that
// is 00000111 = 07. AcrossBytes writes the 21 token bits of ThreeLetters, whose last five, 01110,
// wait for finish() and become 0x77.
INSTANTIATE_TEST_SUITE_P(
    Cases, PutBits,
    ::testing::Values(PutBitsCase{"OneBit", {{1, 1}}, {}, {0xFF}},
                      PutBitsCase{"OneZeroBit", {{0, 1}}, {}, {0x7F}},
                      PutBitsCase{"ThreeBits", {{0b101, 3}}, {}, {0xBF}},
                      PutBitsCase{"OnlyTheLowBitsCount", {{0xF0, 4}, {0x1FE, 1}}, {}, {0x07}},
                      PutBitsCase{"SevenBitsLeaveOneFillBit", {{0, 7}}, {}, {0x01}},
                      // A full last byte ends the bitstring as it is; one
                      // more bit takes a byte of its own.
                      PutBitsCase{"EightBitsEndWithNoFill", {{0xA5, 8}}, {0xA5}, {0xA5}},
                      PutBitsCase{"NineBits", {{0xA5, 8}, {0, 1}}, {0xA5}, {0xA5, 0x7F}},
                      PutBitsCase{"SixteenBits", {{0xABCD, 16}}, {0xAB, 0xCD}, {0xAB, 0xCD}},
                      PutBitsCase{"SeventeenBits", {{0xABCD, 16}, {0, 1}}, {0xAB, 0xCD}, {0xAB, 0xCD, 0x7F}},
                      PutBitsCase{"AcrossBytes", {{0, 2}, {0x41, 8}, {1, 1}, {0, 2}, {0x0E, 8}},
                                  {0x10, 0x60}, {0x10, 0x60, 0x77}},
                      PutBitsCase{"ZeroCountAppendsNothing", {{1, 0}}, {}, {0xFF}}),
    NameOfCase{});

// ---------------------------------------------------------------- cache value

struct CacheCase {
    const char* name;
    std::vector<std::pair<int, std::uint16_t>> counts;  // value, count; others 0
    bool allow_zero;
    std::uint8_t value;
    std::uint16_t count;
};

class ChooseCacheValue : public ::testing::TestWithParam<CacheCase> {};

TEST_P(ChooseCacheValue, PicksTheMostFrequentLowerOnTies) {
    const CacheCase& c = GetParam();
    DeltaCounts counts{};
    for (const auto& [value, count] : c.counts) counts[static_cast<std::size_t>(value)] = count;
    const CacheChoice choice = choose_cache_value(counts, c.allow_zero);
    EXPECT_EQ(choice.value, c.value);
    EXPECT_EQ(choice.count, c.count);
}

// FullSixteenBitWidth sets 0xFF against 0x100: a comparison of low bytes would take value 1, since
// 0x100 has 00 there. OnlyZerosStillReportTheirCount shows the fallback: with zero left out and
// nothing else occurring, the value is 0 and the count is still the real 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseCacheValue,
    ::testing::Values(
        CacheCase{"NothingOccurs", {}, false, 0, 0},
        CacheCase{"NothingOccursAllowZero", {}, true, 0, 0},
        CacheCase{"OnlyZerosStillReportTheirCount", {{0, 5}}, false, 0, 5},
        CacheCase{"ZeroLeftOutWithoutAllowZero", {{0, 10}, {3, 2}}, false, 3, 2},
        CacheCase{"ZeroTakesPartWithAllowZero", {{0, 10}, {3, 2}}, true, 0, 10},
        CacheCase{"TieGoesToTheLowerValue", {{9, 4}, {7, 4}, {200, 4}}, false, 7, 4},
        CacheCase{"TieWithZeroGoesToZero", {{0, 4}, {1, 4}}, true, 0, 4},
        CacheCase{"ValueFF", {{0xFF, 1}}, false, 0xFF, 1},
        CacheCase{"FullSixteenBitWidth", {{1, 0xFF}, {2, 0x100}}, false, 2, 0x100},
        CacheCase{"LargestCount", {{5, 0xFFFF}, {4, 0xFFFE}}, false, 5, 0xFFFF}),
    NameOfCase{});

TEST(DeltaCounts, DeltasAreDifferencesModulo256) {
    // The first byte is taken against 0, so its delta is itself. 0x05 - 0x10 gives 0xF5 and 0x00 -
    // 0xFF gives 0x01; make_deltas() writes the deltas over the data.
    ByteVector data{0x10, 0x05, 0x05, 0xFF, 0x00};
    const DeltaCounts counts = make_deltas(data);
    EXPECT_EQ(data, (ByteVector{0x10, 0xF5, 0x00, 0xFA, 0x01}));
    EXPECT_EQ(counts[0x10], 1);
    EXPECT_EQ(counts[0xF5], 1);
    EXPECT_EQ(counts[0x00], 1);
    EXPECT_EQ(counts[0xFA], 1);
    EXPECT_EQ(counts[0x01], 1);
}

// A delta value that occurs 0x10000 times or more wraps its count to 0 and
// goes on counting, and the choice sees the wrapped count.
TEST(DeltaCounts, CountsWrapPast0xFFFF) {
    ByteVector zeros(0x10000 + 1, 0x01);  // deltas: 01, then 0x10000 zeros
    DeltaCounts counts = make_deltas(zeros);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 1);
    // Zero is allowed and is by far the most frequent delta, yet its wrapped count of 0 loses to
    // the single 01.
    const CacheChoice choice = choose_cache_value(counts, true);
    EXPECT_EQ(choice.value, 1);
    EXPECT_EQ(choice.count, 1);

    // 0x10002 ones less 0x10000 leave a count of 2, which shows that counting goes on from 0 after
    // the wrap.
    ByteVector ramp(0x10000 + 3);  // deltas: 00, then 0x10002 ones
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
    counts = make_deltas(ramp);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(choose_cache_value(counts, false).value, 1);
    EXPECT_EQ(choose_cache_value(counts, true).value, 1);  // 2 beats 1

    // The same bytes as at first, in a fresh vector, since make_deltas() overwrote zeros. pack()
    // must take the wrapped count too: the bitstring starts with the cache value 01, not 00.
    ByteVector data(0x10000 + 1, 0x01);
    EXPECT_EQ(pack(data, true).bitstring.front(), 0x01);
}

// The result gives the true count, past 0xFFFF too, in both parses; the
// choice of the cache value still sees the wrapped one.
TEST(DeltaCounts, PackedCountIsTheTrueCount) {
    const DeltaBlock ones = to_deltas(counting(1, 70000));  // deltas: 70000 ones
    const DeltaBlock zeros = to_deltas(ByteVector(0x10001, 0x01));  // 01, then 0x10000 zeros
    for (const bool optimal : {false, true}) {
        PackOptions options;
        options.optimal = optimal;
        const Packed packed = bitstring::pack(ones, options);
        EXPECT_EQ(packed.cache_value, 0x01) << "optimal " << optimal;
        EXPECT_EQ(packed.cache_count, 70000u) << "optimal " << optimal;
        options.allow_zero = true;
        const Packed wrapped = bitstring::pack(zeros, options);
        EXPECT_EQ(wrapped.cache_value, 0x01) << "optimal " << optimal;  // 1 beats the wrapped 0
        EXPECT_EQ(wrapped.cache_count, 1u) << "optimal " << optimal;
    }
}

// ---------------------------------------------------------------- copy search

struct MatchCase {
    const char* name;
    ByteVector deltas;
    std::size_t position;
    int slot;
    int length;  // 0: no copy
};

class FindMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindMatch, FindsTheLongestCopyHigherSlotOnTies) {
    const MatchCase& c = GetParam();
    const Match match = oracle::find_match_exhaustive(c.deltas, c.position);
    if (c.length == 0) {
        // The search may still report a shorter match; below the minimum it counts as no copy, and
        // its slot is not compared.
        EXPECT_LT(match.length, MIN_COPY_LENGTH);
    } else {
        EXPECT_EQ(match.slot, c.slot);
        EXPECT_EQ(match.length, c.length);
    }
    // The search the encoder runs finds the same copies: its copy table and
    // greedy bitstring are the exhaustive search's.
    const CopyTable used = fastest_search().copy_table(c.deltas);
    const CopyTable expected = oracle::copy_table(c.deltas);
    EXPECT_EQ(used.earliest_back, expected.earliest_back);
    EXPECT_EQ(used.slot, expected.slot);
    // No delta in the table is 0xEE, so singles cost 10 bits each and a copy of two or more deltas
    // pays off.
    EXPECT_EQ(pack_bitstring(c.deltas, 0xEE), oracle::pack_bitstring(c.deltas, 0xEE));
}

// SixFivesSlot59CutAtTheEnd, at position 1: slot 0 holds 5 and the others 0. Slot 59 gives five
// zeros up to slot 63, while slot 60 would reach the 5 in slot 0 after four, so 59 is the highest
// slot with length 5. In SeventySevensFirstCopy the 7 in slot 0 ends the copy after slots 1 to 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatch,
    ::testing::Values(
        MatchCase{"NothingInAZeroWindow", {1, 2, 3}, 0, 0, 0},
        MatchCase{"LastPositionHasNoCopy", {0, 0, 0}, 2, 0, 0},
        MatchCase{"AllSlotsTieInAZeroWindow", {0, 0, 0}, 0, 63, 3},
        MatchCase{"AtMost65", ByteVector(100, 0), 0, 63, 65},
        MatchCase{"SixFivesSlot59CutAtTheEnd", {5, 0, 0, 0, 0, 0}, 1, 59, 5},
        MatchCase{"TwoInitialZerosCutAtTheEnd", {9, 0, 0}, 1, 62, 2},
        MatchCase{"TieGoesToTheHigherSlot", {0x11, 0x22, 0x33, 0x11, 0x22, 0x44, 0x11, 0x22}, 6, 3, 2},
        MatchCase{"LongerBeatsHigher", {0x11, 0x22, 0x33, 0x11, 0x22, 0x44, 0x11, 0x22, 0x33}, 6, 0, 3},
        MatchCase{"OvertakesItsOwnOutput", {1, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1}, 3, 1, 7},
        MatchCase{"PreviousSlotRepeats", {0, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, 2, 1, 5},
        MatchCase{"SeventySevensFirstCopy", [] { ByteVector d(70, 0); d[0] = 7; return d; }(), 1, 1, 63},
        MatchCase{"SeventySevensSecondCopy", [] { ByteVector d(70, 0); d[0] = 7; return d; }(), 64, 63, 6}),
    NameOfCase{});

// ---------------------------------------------------------------- cost rule

struct CostCase {
    const char* name;
    ByteVector deltas;  // the copy's deltas
    std::uint8_t cache_value;
    bool copy_wins;
};

class CopyPaysOff : public ::testing::TestWithParam<CostCase> {};

// The encoder's rule, which reads the literal flags (bit j on where delta j
// of the block is not the cache value), with the copy at position 1 and at
// 60, where its flags lie in two words; and the oracle's, which the
// differential tests of the greedy pass rest on.
TEST_P(CopyPaysOff, ComparesBitCosts) {
    const CostCase& c = GetParam();
    for (const std::size_t position : {std::size_t{1}, std::size_t{60}}) {
        ByteVector deltas(position, 0xAB);
        deltas.insert(deltas.end(), c.deltas.begin(), c.deltas.end());
        std::array<std::uint64_t, 3> flags{};
        for (std::size_t j = 0; j < deltas.size(); ++j) {
            if (deltas[j] != c.cache_value) flags[j / 64] |= std::uint64_t{1} << (j % 64);
        }
        EXPECT_EQ(copy_pays_off_flags(flags.data(), position, c.deltas.size()), c.copy_wins) << "at " << position;
        EXPECT_EQ(oracle::copy_pays_off(deltas, position, static_cast<int>(c.deltas.size()), c.cache_value),
                  c.copy_wins)
            << "at " << position;
    }
}

// A cache token costs 1 bit, a literal 10, a copy 14 whatever its length. The copy wins from a tie
// on: 1, 1, 2, 1, 1 costs 4 + 10 = 14 bits as singles and is copied, while 1, 1, 2, 1 costs 13 and
// is not.
INSTANTIATE_TEST_SUITE_P(
    Threshold, CopyPaysOff,
    ::testing::Values(CostCase{"FourWithThreeCacheIs13Bits", {1, 1, 2, 1}, 1, false},
                      CostCase{"FiveWithFourCacheIs14Bits", {1, 1, 2, 1, 1}, 1, true},
                      CostCase{"TwoWithoutCacheIs20Bits", {2, 3}, 1, true},
                      CostCase{"TwoWithOneCacheIs11Bits", {1, 3}, 1, false},
                      CostCase{"ThirteenCacheIs13Bits", ByteVector(13, 1), 1, false},
                      CostCase{"FourteenCacheIs14Bits", ByteVector(14, 1), 1, true}),
    NameOfCase{});

}  // namespace
