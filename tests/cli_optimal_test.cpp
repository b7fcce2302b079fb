// The repacker's -optimal and -max= flags run as a user runs them: the last
// bytes kept, and the room check with its texts, its refusals and the files
// it leaves.  The round trip with -optimal is in cli_round_trip_test.cpp, the
// order of the room check among the other checks in cli_repacker_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "support/reference_encoder.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::generate;
using bitstring::testing::NameOfCase;
using bitstring::oracle::reference_pack;
using bitstring::oracle::reference_pack_optimal;
using bitstring::oracle::ReferencePack;
using bitstring::testing::PrintTo;
using OptimalRun = ToolTest;

TEST_F(OptimalRun, KeepsTheLastBytes) {
    const ByteVector image = put_image();
    const ByteVector data{0x10, 0x20};  // the default mode writes 10 FF, which unpacks to 10 alone
    write("data.bin", data);
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "0", "-optimal"}),
                        banner(Tool::repacker) + repack_start(0) + cache_line(0x10, 2) + size_line(3), 0));
    const ByteVector written = read("image.bin");
    const ByteVector stored(written.begin(), written.begin() + 3);
    EXPECT_EQ(bitstring::unpack(stored, 3), data);
    EXPECT_EQ(read("image.bin"), patched(image, 0, stored));
}

// Five deltas 0 code in 14 token bits either as four cache tokens and a
// literal or as one copy from the initial zeros: the tie at the end goes to
// the literal, so that the bytes stay the same from version to version.
TEST_F(OptimalRun, TieBetweenALastCopyAndALiteralGoesToTheLiteral) {
    const ByteVector image = put_image();
    write("data.bin", ByteVector(5, 0x00));
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "0", "-optimal", "-debug"}),
                        banner(Tool::repacker) + repack_start(0) + cache_line(0x00, 5) + size_line(3), 0));
    const ByteVector expected{0x00, 0xF0, 0x03};
    EXPECT_EQ(read("debug.bin"), expected);
    EXPECT_EQ(read("image.bin"), patched(image, 0, expected));
}

// ---------------------------------------------------------------- -max=

struct RoomCase {
    std::string name;
    std::vector<std::string> flags;
    std::string expected;  // after the banner
    int status;
};

// Data where -optimal saves bytes, so that one room fits only its bitstring.
const ByteVector room_data = generate("pattern", 4000, 5);
constexpr std::uint32_t ROOM_DEST = 0x300;

std::vector<RoomCase> room_cases() {
    // Expected from the tests' reference encoder, not the library's.
    const ReferencePack greedy = reference_pack(room_data, false);
    const ReferencePack smallest = reference_pack_optimal(room_data, false);
    const ReferencePack smallest_with_zero = reference_pack_optimal(room_data, true);
    const auto length = [](const ReferencePack& packed) { return static_cast<std::uint32_t>(packed.length); };
    const auto head = [](const ReferencePack& packed) {
        return repack_start(ROOM_DEST) + cache_line(packed.cache_value, packed.cache_count);
    };
    const auto written = [&](const ReferencePack& packed) { return head(packed) + size_line(length(packed)); };
    const auto refused = [&](const ReferencePack& packed, std::uint32_t room) {
        return head(packed) + does_not_fit(length(packed), room);
    };
    const std::string room_error = "Room size error\n";
    const std::uint32_t g = length(greedy);
    const std::uint32_t s = length(smallest);
    return {
        {"RoomOneShort", {"-max=" + hex(g - 1)}, refused(greedy, g - 1), 1},
        {"RoomExactly", {"-max=" + hex(g)}, written(greedy), 0},
        {"ZeroXPrefix", {"-max=0x" + hex(g)}, written(greedy), 0},
        {"TheOptimalSizeIsMeasured", {"-max=" + hex(s), "-optimal"}, written(smallest), 0},
        {"OptimalOneShort", {"-optimal", "-max=" + hex(s - 1)}, refused(smallest, s - 1), 1},
        {"FirstMaxWordCounts", {"-max=1", "-max=FFFF"}, refused(greedy, 1), 1},
        {"LaterBadWordIgnored", {"-max=FFFF", "-max=zz"}, written(greedy), 0},
        {"LeadingZeros", {"-max=000000001"}, refused(greedy, 1), 1},
        {"ZeroXWithNoDigitIsZero", {"-max=0x"}, refused(greedy, 0), 1},
        {"TrailingTextIgnored", {"-max=3k"}, refused(greedy, 3), 1},
        {"AllFlagsEightWords", {"-debug", "-max=FFFF", "-0", "-optimal"}, written(smallest_with_zero), 0},
        {"UnknownWordsAtSevenAndEight", {"-max=FFFF", "-debug", "x", "-y"}, written(greedy), 0},
        {"NoDigit", {"-max="}, room_error, 1},
        {"NotHex", {"-max=zz"}, room_error, 1},
        {"Negative", {"-max=-1"}, room_error, 1},
        {"TopBitSet", {"-max=80000000"}, room_error, 1},
        {"NineDigits", {"-max=123456789"}, room_error, 1},
        {"NeedsTheExactPrefix", {"-max", "-MAX=1", "max=1"}, written(greedy), 0},
    };
}

// The cases above hold only when -optimal does save bytes on this data.
TEST(RoomData, PacksSmallerWithOptimal) {
    EXPECT_LT(reference_pack_optimal(room_data, false).length, reference_pack(room_data, false).length);
}

class Room : public ToolTest, public ::testing::WithParamInterface<RoomCase> {};

// A refused run (given -debug) writes nothing into the image and leaves no
// debug.bin behind, whichever check refuses it.
TEST_P(Room, WritesOnlyWhatFits) {
    const RoomCase& c = GetParam();
    const ByteVector image = put_image();
    write("data.bin", room_data);
    std::vector<std::string> arguments{"data.bin", "image.bin", hex(ROOM_DEST)};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    if (c.status != 0) arguments.push_back("-debug");
    const Snapshot before = snapshot(*this);

    EXPECT_TRUE(printed(repacker(arguments), banner(Tool::repacker) + c.expected, c.status));
    if (c.status != 0) {
        EXPECT_EQ(snapshot(*this), before);
    } else {
        EXPECT_NE(read("image.bin"), image);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, Room, ::testing::ValuesIn(room_cases()), NameOfCase{});

}  // namespace
