// The built repacker run as a user runs it (and the usage block of both
// tools): texts, checks in their order, the image written only at dest.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "runner_kind.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "support/reference_encoder.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::counting;
using bitstring::testing::generate;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;
using bitstring::testing::pack;
using bitstring::testing::Packed;
using bitstring::testing::random_bytes;
using RepackerRun = ToolTest;

const ByteVector seventy_sevens(70, 0x07);

// ---------------------------------------------------------------- usage

struct CountCase {
    const char* name;
    Tool tool;
    // Holds the words after the program name, which is not counted in the numbers used by the case
    // names.
    std::vector<std::string> arguments;
};

class WrongArgumentCount : public ToolTest, public ::testing::WithParamInterface<CountCase> {};

// The count is checked before a file is opened or a number is read: the run prints the banner and
// the usage block, ends with status 1 and leaves the directory as it was.
TEST_P(WrongArgumentCount, PrintsTheUsageBlockAndTouchesNothing) {
    const CountCase& c = GetParam();
    // Both input files exist and are well formed, so a run that got past the count check would go
    // on to do real work and show up in the snapshot.
    put_image();
    write("data.bin", six_fives);
    const Snapshot before = snapshot(*this);
    EXPECT_TRUE(printed(run(c.tool, c.arguments), banner(c.tool) + usage(c.tool, tool_shown_name(c.tool)), 1));
    EXPECT_EQ(snapshot(*this), before);
}

// The rows stand just outside the accepted counts. The repacker takes three to seven arguments, so
// two and eight fail; the unpacker takes four or five, so three and six fail. Eight words fail
// even when the surplus ones are known flags given again, because words are counted before they
// are looked at.
INSTANTIATE_TEST_SUITE_P(
    BothTools, WrongArgumentCount,
    ::testing::Values(
        CountCase{"RepackerNoArguments", Tool::repacker, {}},
        CountCase{"RepackerOne", Tool::repacker, {"data.bin"}},
        CountCase{"RepackerTwo", Tool::repacker, {"data.bin", "image.bin"}},
        CountCase{"RepackerEight", Tool::repacker,
                  {"data.bin", "image.bin", "100", "-0", "-debug", "-optimal", "-max=100", "x"}},
        CountCase{"RepackerEightRepeatedFlags", Tool::repacker,
                  {"data.bin", "image.bin", "0", "-optimal", "-optimal", "-optimal", "-optimal", "-optimal"}},
        CountCase{"UnpackerNoArguments", Tool::unpacker, {}},
        CountCase{"UnpackerOne", Tool::unpacker, {"image.bin"}},
        CountCase{"UnpackerTwo", Tool::unpacker, {"image.bin", "out.bin"}},
        CountCase{"UnpackerThree", Tool::unpacker, {"image.bin", "out.bin", "100"}},
        CountCase{"UnpackerSix", Tool::unpacker, {"image.bin", "out.bin", "100", "3", "-debug", "x"}}),
    NameOfCase{});

struct NameCase {
    const char* name;
    // Passed to the tool as argv[0], in place of the path it is started from.
    std::string invocation;
    std::string shown;
};

class ShownName : public ToolTest, public ::testing::WithParamInterface<NameCase> {};

// The single argument "x" is too few for either tool, so both print the usage block, and the name
// in that block is the one thing that differs between cases.
TEST_P(ShownName, IsThePartAfterTheLastSeparator) {
    if (under_runner()) GTEST_SKIP() << "a runner passes its own invocation name";
    for (const Tool tool : {Tool::repacker, Tool::unpacker}) {
        RunOptions options;
        options.argv0 = GetParam().invocation;
        EXPECT_TRUE(printed(run(tool, {"x"}, options), banner(tool) + usage(tool, GetParam().shown), 1));
    }
}

// Both slash characters separate on every platform, and the last of either kind decides:
// Z:\a/b\c/tool is shown as tool. The extension stays, names of 150 and 300 characters come out
// uncut, and an empty invocation gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Invocations, ShownName,
    ::testing::Values(NameCase{"Plain", "tool", "tool"},
                      NameCase{"ForwardSlashes", "./build/release/tool", "tool"},
                      NameCase{"Backslashes", "C:\\tools\\tool.exe", "tool.exe"},
                      NameCase{"Mixed", "Z:\\a/b\\c/tool", "tool"},
                      NameCase{"LongName", std::string(150, 'n'), std::string(150, 'n')},
                      NameCase{"LongNameInADirectory", "dir/" + std::string(300, 'm'), std::string(300, 'm')},
                      NameCase{"Empty", "", ""}),
    NameOfCase{});

// ---------------------------------------------------------------- repacker

struct PackCase {
    const char* name;
    ByteVector data;
    // The text goes to the tool and the number below into the expected output, so each row states
    // by hand what its text must parse to.
    std::string dest_text;
    std::uint32_t dest;
    std::vector<std::string> optional;
    // These two say what the words in optional should amount to. They are set by hand, so a word
    // the tool should ignore leaves both false.
    bool allow_zero;
    bool debug;
};

class Repack : public ToolTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(Repack, WritesTheBitstringAtDestAndNothingElse) {
    const PackCase& c = GetParam();
    const ByteVector image = put_image();
    write("data.bin", c.data);
    const bitstring::oracle::ReferencePack expected = bitstring::oracle::reference_pack(c.data, c.allow_zero);

    std::vector<std::string> arguments{"data.bin", "image.bin", c.dest_text};
    arguments.insert(arguments.end(), c.optional.begin(), c.optional.end());
    EXPECT_TRUE(printed(repacker(arguments),
                        banner(Tool::repacker) + repack_start(c.dest) +
                            cache_line(expected.cache_value, expected.cache_count) +
                            size_line(static_cast<std::uint32_t>(expected.bitstring.size())),
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, c.dest, expected.bitstring));
    EXPECT_EQ(read("data.bin"), c.data);
    EXPECT_EQ(exists("debug.bin"), c.debug);
    if (c.debug) {
        EXPECT_EQ(read("debug.bin"), expected.bitstring);
    }
}

// A dest is read as hex up to the first character that is no digit, so 3Fk means 3F, and 0x with
// nothing after it means 0. Leading zeros do not count towards the digit limit, so twelve
// characters can still mean 100. In third place "-0" is a dest of minus zero, not the flag, hence
// allow_zero stays false there. Flags match whole and by case, and "-O" is the letter. Unknown
// words are skipped without an error.
INSTANTIATE_TEST_SUITE_P(
    DataFlagsAndHexForms, Repack,
    ::testing::Values(
        PackCase{"SixFives", six_fives, "100", 0x100, {}, false, false},
        PackCase{"EmptyFile", {}, "100", 0x100, {}, false, false},
        PackCase{"FourZeros", ByteVector(4, 0), "100", 0x100, {}, false, false},
        PackCase{"SeventySevens", seventy_sevens, "100", 0x100, {}, false, false},
        PackCase{"Random", random_bytes(3000, 7), "1234", 0x1234, {"-debug"}, false, true},
        PackCase{"Text", generate("text", 5000, 3), "1000", 0x1000, {}, false, false},
        PackCase{"AllowZero", seventy_sevens, "100", 0x100, {"-0"}, true, false},
        PackCase{"Debug", seventy_sevens, "100", 0x100, {"-debug"}, false, true},
        PackCase{"ZeroThenDebug", seventy_sevens, "100", 0x100, {"-0", "-debug"}, true, true},
        PackCase{"DebugThenZero", seventy_sevens, "100", 0x100, {"-debug", "-0"}, true, true},
        PackCase{"DebugTwice", seventy_sevens, "100", 0x100, {"-debug", "-debug"}, false, true},
        PackCase{"ZeroTwice", seventy_sevens, "100", 0x100, {"-0", "-0"}, true, false},
        PackCase{"UnknownWordThenDebug", seventy_sevens, "100", 0x100, {"junk", "-debug"}, false, true},
        PackCase{"ZeroThenUnknownWord", seventy_sevens, "100", 0x100, {"-0", "junk"}, true, false},
        PackCase{"FlagsAreCaseSensitive", seventy_sevens, "100", 0x100, {"-DEBUG", "-O"}, false, false},
        PackCase{"FlagsMatchWhole", seventy_sevens, "100", 0x100, {"-00", "-debug1"}, false, false},
        PackCase{"ZeroXPrefix", six_fives, "0x100", 0x100, {}, false, false},
        PackCase{"UpperZeroXPrefix", six_fives, "0X100", 0x100, {}, false, false},
        PackCase{"TextAfterTheDigits", six_fives, "3Fk", 0x3F, {}, false, false},
        PackCase{"LowerCaseDigits", six_fives, "abc", 0xABC, {}, false, false},
        PackCase{"PlusSign", six_fives, "+100", 0x100, {}, false, false},
        PackCase{"LeadingZerosAreNoDigits", six_fives, "000000000100", 0x100, {}, false, false},
        PackCase{"MinusZero", six_fives, "-0", 0, {}, false, false},
        PackCase{"ZeroXAloneIsZero", six_fives, "0x", 0, {}, false, false},
        PackCase{"FiveDigitDest", six_fives, "3FFF0", 0x3FFF0, {}, false, false},
        PackCase{"EndsOnTheLastImageByte", seventy_sevens, "4000B", 0x4000B, {}, false, false},
        PackCase{"SizeLineWithFiveDigits", random_bytes(60000, 5), "0", 0, {"-debug"}, false, true}),
    NameOfCase{});

// Blocks and the very bytes they pack into, the printed cache count and
// length with them.  Where the greedy parse's last token would be a cache
// token in the final byte after its first bit, the unpacker would take it
// for fill: it is written as a literal of the same delta.
struct ExampleCase {
    const char* name;
    ByteVector data;
    std::vector<std::string> flags;
    unsigned cache_value;
    unsigned cache_count;
    ByteVector bitstring;
};

class RepackExample : public ToolTest, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(RepackExample, WritesExactlyTheseBytes) {
    const ExampleCase& c = GetParam();
    const ByteVector image = put_image();
    write("data.bin", c.data);
    std::vector<std::string> arguments{"data.bin", "image.bin", "100", "-debug"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    EXPECT_TRUE(printed(repacker(arguments),
                        banner(Tool::repacker) + repack_start(0x100) + cache_line(c.cache_value, c.cache_count) +
                            size_line(static_cast<std::uint32_t>(c.bitstring.size())),
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, 0x100, c.bitstring));
    EXPECT_EQ(read("debug.bin"), c.bitstring);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RepackExample,
    ::testing::Values(
        ExampleCase{"EightCacheTokens", counting(1, 8), {}, 0x01, 8, {0x01, 0xFE, 0x00, 0xFF}},
        ExampleCase{"FourteenCacheTokens", counting(1, 14), {}, 0x01, 14, {0x01, 0xFF, 0xF8, 0x03}},
        ExampleCase{"FourZerosAllowZero", ByteVector(4, 0x00), {"-0"}, 0x00, 4, {0x00, 0xE0, 0x07}},
        ExampleCase{"SeventySevensAllowZero", seventy_sevens, {"-0"}, 0x00, 69,
                    {0x00, 0x01, 0xD0, 0x7D, 0xF8, 0x01}},
        // The literal 21 ends inside the final byte, so both cache tokens
        // after it would read as fill: the second one becomes a literal.
        ExampleCase{"CacheTokensAfterALiteral", {0x00, 0x01, 0x22, 0x23, 0x24}, {}, 0x01, 3,
                    {0x01, 0x00, 0x21, 0x0C, 0x01}},
        // Bitstrings that end on a copy or a literal stay as they were.
        ExampleCase{"SixFivesEndOnACopy", six_fives, {}, 0x05, 1, {0x05, 0xBD, 0x87}},
        ExampleCase{"EndsOnALiteral", {0x41, 0x42, 0x50}, {}, 0x01, 1, {0x01, 0x10, 0x60, 0x77}}),
    NameOfCase{});

// The texts and bytes are written out here instead of being built by the helpers and the core
// library, so a mistake shared by the tool and those helpers still shows. The doubled backslash
// prints as one, and numbers are padded to four hex digits.
TEST_F(RepackerRun, RepackerWorkedExampleBytes) {
    const ByteVector image = put_image();
    write("data.bin", six_fives);
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "100", "-debug"}),
                        banner(Tool::repacker) +
                            "Starting repack\\encrypt process...\n Destination: 0x0100\n"
                            " Best possible cache value: 0x05 (1 entries)\n\n"
                            " Repacked data size: 0x0003 bytes\n\nDone!\n",
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, 0x100, {0x05, 0xBD, 0x87}));
    EXPECT_EQ(read("debug.bin"), (ByteVector{0x05, 0xBD, 0x87}));
}

// The second run meets an image that already holds the bitstring and a debug.bin that already
// exists. Neither may influence the result or the printed text.
TEST_F(RepackerRun, RepackerRunTwiceWritesTheSameBytes) {
    put_image();
    write("data.bin", random_bytes(2000, 11, 4));
    const std::vector<std::string> arguments{"data.bin", "image.bin", "800", "-debug"};
    const RunResult first = repacker(arguments);
    // Both files have to be read before the second run, which writes them again.
    const ByteVector image_after_first = read("image.bin");
    const ByteVector debug_after_first = read("debug.bin");
    const RunResult second = repacker(arguments);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(read("image.bin"), image_after_first);
    EXPECT_EQ(read("debug.bin"), debug_after_first);
}

// A delta value occurring 0x10000 times wraps its count: with -0 the
// 65536 zero deltas count as none, and the single 01 wins.
TEST_F(RepackerRun, RepackerCountWrapsPast0xFFFF) {
    const ByteVector image = put_image();
    // 0x10001 bytes of 01 give one delta of 01 followed by 0x10000 zero deltas, exactly enough to
    // bring a 16-bit count back to 0.
    const ByteVector data(0x10001, 0x01);
    write("data.bin", data);
    const ByteVector bitstring = pack(data, true).bitstring;
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "0", "-0"}),
                        banner(Tool::repacker) + repack_start(0) + cache_line(0x01, 1) +
                            size_line(static_cast<std::uint32_t>(bitstring.size())),
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, 0, bitstring));
}

// The repacker prints its count modulo 0x10000, as it always has (the
// library's result has the true count): 70000 ones print as 4464.
TEST_F(RepackerRun, RepackerPrintsItsCountModulo0x10000) {
    const ByteVector image = put_image();
    const ByteVector data = counting(1, 70000);
    write("data.bin", data);
    const ByteVector bitstring = pack(data, false).bitstring;
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "0"}),
                        banner(Tool::repacker) + repack_start(0) + cache_line(0x01, 4464) +
                            size_line(static_cast<std::uint32_t>(bitstring.size())),
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, 0, bitstring));
}

struct RepackFailureCase {
    const char* name;
    // Runs after the valid image and data.bin are in place, so it can replace either of them or
    // add a directory in the way.
    void (*setup)(ToolTest&);
    std::vector<std::string> arguments;
    std::string expected;              // after the banner
    std::vector<std::string> created;  // files the run leaves, empty
};

class RepackFailure : public ToolTest, public ::testing::WithParamInterface<RepackFailureCase> {};

// One body serves all refusals: each starts from files that would pack without error, and the
// setup or the arguments spoil one or more things. The status is 1 whichever check stops the run.
TEST_P(RepackFailure, PrintsTheMessageAndLeavesEveryFileAsItWas) {
    const RepackFailureCase& c = GetParam();
    put_image();
    write("data.bin", six_fives);
    if (c.setup != nullptr) c.setup(*this);
    // Asked after the setup, since the answer is taken from the test directory as the run will
    // find it.
    if (const auto reason = not_for_the_web_runner(path(""))) GTEST_SKIP() << *reason;
    // Taken after the setup, so that the files the setup made or replaced count as the state to be
    // kept.
    const Snapshot before = snapshot(*this);

    EXPECT_TRUE(printed(repacker(c.arguments), banner(Tool::repacker) + c.expected, 1));
    EXPECT_TRUE(unchanged_but_created_empty(*this, before, c.created));
}

void no_setup(ToolTest&) {}
void make_dir(ToolTest& test) { test.make_directory("dir"); }
// A directory of that name makes opening debug.bin for writing fail whatever rights the user has,
// which a read-only file would not do for root.
void make_debug_bin_dir(ToolTest& test) { test.make_directory("debug.bin"); }
// One byte either side of IMAGE_SIZE shows that the size must match exactly, not merely be large
// enough.
void short_image(ToolTest& test) { test.put_image("image.bin", IMAGE_SIZE - 1); }
void long_image(ToolTest& test) { test.put_image("image.bin", IMAGE_SIZE + 1); }
void empty_image(ToolTest& test) { test.write("image.bin", {}); }

// Printed straight after the banner with no start text, because an unusable dest stops the run
// before packing begins.
const std::string dest_error = "Destination address error\n";

// Six bytes 05 pack into 3 bytes with cache value 05.
std::string past_the_end(std::uint32_t dest) {
    // The start text and the cache line come first: whether the bitstring reaches past the image
    // can be told only once its length is known, so the data is packed before this check. The size
    // line is not printed.
    return repack_start(dest) + cache_line(5, 1) + "Data length error\n";
}

// Data that packs into several hundred bytes, for the order of the room check.
const ByteVector random_data = generate("random", 1000, 9);
// Must stay below random_data: constants in one file are initialised from top to bottom, and this
// one packs the other.
const Packed random_packed = pack(random_data);
// Replaces the six fives the test body has already written, as setups run after that.
void write_random_data(ToolTest& test) { test.write("data.bin", random_data); }
std::string random_data_until_the_cache_line(std::uint32_t dest) {
    return repack_start(dest) + cache_line(random_packed.cache_value, random_packed.cache_count);
}
// The refusal names the packed length and the room, and it follows the cache line, since the
// length has to be known here as well.
std::string random_data_does_not_fit(std::uint32_t dest, std::uint32_t room) {
    return random_data_until_the_cache_line(dest) +
           does_not_fit(static_cast<std::uint32_t>(random_packed.bitstring.size()), room);
}

// The image holds 0x40010 bytes, so three bytes at 4000E would end at 40011, one too far. A dest
// up to 7FFFFFFF is accepted as a number and fails only at the image end, while 80000000,
// negatives and nine digits are dest errors, even 100000100, whose low 32 bits are a small number.
// At 40000 just 0x10 bytes remain, so with -max=10 both the room and the image end are too small,
// and the room message must win. With -max=FFFFF only the image end refuses.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, RepackFailure,
    ::testing::Values(
        RepackFailureCase{"InputMissing", no_setup, {"missing.bin", "image.bin", "100"}, "Error loading input file\n", {}},
        RepackFailureCase{"InputIsADirectory", make_dir, {"dir", "image.bin", "100"}, "Error loading input file\n", {}},
        RepackFailureCase{"ImageMissing", no_setup, {"data.bin", "missing.bin", "100"}, "Error loading output file\n", {}},
        RepackFailureCase{"ImageIsADirectory", make_dir, {"data.bin", "dir", "100"}, "Error loading output file\n", {}},
        RepackFailureCase{"ImageInAMissingDirectory", no_setup, {"data.bin", "nodir/image.bin", "100"},
                          "Error loading output file\n", {}},
        RepackFailureCase{"ImageOneByteShort", short_image, {"data.bin", "image.bin", "100"}, "Output file size error\n", {}},
        RepackFailureCase{"ImageOneByteLong", long_image, {"data.bin", "image.bin", "100"}, "Output file size error\n", {}},
        RepackFailureCase{"ImageEmpty", empty_image, {"data.bin", "image.bin", "100"}, "Output file size error\n", {}},
        RepackFailureCase{"DebugFileIsADirectory", make_debug_bin_dir, {"data.bin", "image.bin", "100", "-debug"},
                          "Error loading debug file\n", {}},
        RepackFailureCase{"DestMinusOne", no_setup, {"data.bin", "image.bin", "-1"}, dest_error, {}},
        RepackFailureCase{"DestMinusPrefixed", no_setup, {"data.bin", "image.bin", "-0x10"}, dest_error, {}},
        RepackFailureCase{"DestMinus80000000", no_setup, {"data.bin", "image.bin", "-80000000"}, dest_error, {}},
        RepackFailureCase{"DestTopBitSet", no_setup, {"data.bin", "image.bin", "80000000"}, dest_error, {}},
        RepackFailureCase{"DestAllOnes", no_setup, {"data.bin", "image.bin", "FFFFFFFF"}, dest_error, {}},
        RepackFailureCase{"DestNineDigits", no_setup, {"data.bin", "image.bin", "100000000"}, dest_error, {}},
        RepackFailureCase{"DestNineDigitsLowBitsSmall", no_setup, {"data.bin", "image.bin", "100000100"}, dest_error, {}},
        RepackFailureCase{"DestErrorBeforeDebugFile", make_debug_bin_dir, {"data.bin", "image.bin", "-1", "-debug"},
                          dest_error, {}},
        RepackFailureCase{"PastTheImageEnd", no_setup, {"data.bin", "image.bin", "4000E"}, past_the_end(0x4000E), {}},
        RepackFailureCase{"PastTheImageEndLeavesNoDebugFile", no_setup,
                          {"data.bin", "image.bin", "4000E", "-debug"}, past_the_end(0x4000E), {}},
        RepackFailureCase{"DestAtTheImageSize", no_setup, {"data.bin", "image.bin", "40010"}, past_the_end(0x40010), {}},
        RepackFailureCase{"DestLargest", no_setup, {"data.bin", "image.bin", "7FFFFFFF"}, past_the_end(0x7FFFFFFF), {}},
        RepackFailureCase{"InputCheckedBeforeImage", no_setup, {"missing.bin", "missing.img", "-1"},
                          "Error loading input file\n", {}},
        RepackFailureCase{"SizeCheckedBeforeDest", short_image, {"data.bin", "image.bin", "-1"},
                          "Output file size error\n", {}},
        RepackFailureCase{"DestCheckedBeforeRoom", write_random_data, {"data.bin", "image.bin", "-1", "-max=zz"},
                          dest_error, {}},
        RepackFailureCase{"RoomCheckedBeforeTheImageEnd", write_random_data,
                          {"data.bin", "image.bin", "40000", "-max=10"}, random_data_does_not_fit(0x40000, 0x10), {}},
        RepackFailureCase{"ImageEndWithoutRoom", write_random_data, {"data.bin", "image.bin", "40000"},
                          random_data_until_the_cache_line(0x40000) + "Data length error\n", {}},
        RepackFailureCase{"ImageEndWithRoomEnough", write_random_data, {"data.bin", "image.bin", "40000", "-max=FFFFF"},
                          random_data_until_the_cache_line(0x40000) + "Data length error\n", {}}),
    NameOfCase{});

// Empty data has no deltas, hence cache value 0 with 0 entries, yet its bitstring is not empty.
// One byte is left at 4000F, and the refusal shows that more than one is needed.
TEST_F(RepackerRun, RepackerEmptyDataPastTheEnd) {
    put_image();
    write("data.bin", {});
    const Snapshot before = snapshot(*this);
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "4000F"}),
                        banner(Tool::repacker) + repack_start(0x4000F) + cache_line(0, 0) + "Data length error\n", 1));
    EXPECT_EQ(snapshot(*this), before);
}

// The image is valid and the arguments are in order, so the allocation for the input is what
// fails. The tool must report it with its own message and status 1 instead of dying.
TEST_F(RepackerRun, RepackerNoMemoryForTheDeltaBuffer) {
    if (under_runner()) GTEST_SKIP() << "the memory limit is set for native runs only";
    put_image();
    // A sparse data file far larger than the address space allowed below.
    write("huge.bin", {});
    std::error_code error;
    // Sets the length to 2^33 bytes without writing them. The shift needs the wide type, as it
    // would overflow an int. The error_code form does not throw, so a file system that refuses
    // such a file leads to a skip instead of a failure.
    fs::resize_file(path("huge.bin"), std::uintmax_t{1} << 33, error);
    if (error) GTEST_SKIP() << "cannot make an 8 GiB sparse file here: " << error.message();
    RunOptions options;
    // 1 GiB of address space, an eighth of the file's length, so a buffer for the whole input
    // cannot be had.
    options.address_space_limit = rlim_t{1} << 30;
    EXPECT_TRUE(printed(repacker({"huge.bin", "image.bin", "100"}, options),
                        banner(Tool::repacker) + "Unable to allocate memory\n", 1));
    EXPECT_EQ(read("image.bin"), sample_image());
}

}  // namespace
