// The built unpacker run as a user runs it: texts, checks in their order, the
// output file written only after every check, the listing in debug.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "bitstring/bitstring.hpp"
#include "runner_kind.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;

// Runs the unpacker on a sample image patched with a known stream, and compares its printed text,
// exit code and files with what they should be. Three parameterized tests each read a table of
// cases: successful runs, the optional fifth argument, and failing runs. Success cases take their
// expected data and listing from the core library through decode, and some also from bytes written
// out by hand. Failure cases first prepare the files, then compare the directory before and after
// the run. The sample image ends at offset 0x40010, which the boundary cases in both larger tables
// are built around.
struct Decoded {
    ByteVector data;
    std::string listing;
};

// What decoding the image at source gives, by the core library.
Decoded decode(const ByteVector& image, std::uint32_t source, std::uint32_t length) {
    Decoded decoded;
    // Everything from source to the image's end is passed, not just length bytes, and length goes
    // separately. source must not exceed the image size, or the unsigned subtraction wraps; the
    // last valid one, 0x4000F, leaves one byte.
    const bitstring::Bytes stored(image.data() + source, image.size() - source);
    decoded.data = bitstring::unpack(stored, length, &decoded.listing);
    return decoded;
}

// Nearly 0x2000 bytes of long copies: several hundred thousand deltas.
const ByteVector& long_zero_run() {
    // Packed once, on the first call. The case table asks for this stream and for its size twice,
    // and all of them must describe the same bytes.
    static const ByteVector bitstring = bitstring::testing::pack(ByteVector(300000, 0)).bitstring;
    return bitstring;
}
// Taken from the packed stream, so the length argument and the expected number agree whatever size
// the packer reaches. It must stay within 0x2000: a longer stream would be cut, and the printed
// length would no longer match.
std::uint32_t long_zero_run_length() { return static_cast<std::uint32_t>(long_zero_run().size()); }

// Source and length appear twice: as the text handed to the tool and as the number it must read
// from that text. "3Fk" goes with 0x3F, for example.
struct UnpackCase {
    const char* name;
    // When empty, nothing is patched in, and the sample image's own bytes at source are decoded.
    ByteVector stream;  // stored at source
    std::uint32_t source;
    std::string source_text;
    std::string length_text;
    // "2001" goes with 0x2000 here, since the tool cuts the length before it prints and uses it.
    std::uint32_t length;  // after the cut
    ByteVector expected;   // empty: not given, taken from the core decoder
};

class Unpack : public ToolTest, public ::testing::WithParamInterface<UnpackCase> {};

// Runs the tool twice on one image, first without -debug and then with it. Data and printed text
// must be the same both times; just the listing differs.
TEST_P(Unpack, WritesTheDecodedDataAndTheListing) {
    const UnpackCase& c = GetParam();
    const ByteVector image = patched(sample_image(), c.source, c.stream);
    write("image.bin", image);
    const Decoded decoded = decode(image, c.source, c.length);
    if (!c.expected.empty()) {
        // Checks the core decoder against the handwritten bytes first. Without this, the
        // comparisons below would show merely that tool and library agree, even on a wrong result.
        ASSERT_EQ(decoded.data, c.expected);
    }
    // Worked out from the text because c.length has already been cut: "2000" and "2001" both give
    // 0x2000 there, but the message is due for the second alone.
    const bool cut = bitstring::scan_hex(c.length_text).value > bitstring::MAX_BITSTRING_LENGTH;
    const std::string expected_out = banner(Tool::unpacker) + (cut ? std::string(CUT_MESSAGE) : "") +
                                     unpack_start(c.source, c.length) + std::string(DONE);

    // An existing output file is replaced whole.
    write("out.bin", ByteVector(20000, 0xEE));
    EXPECT_TRUE(printed(unpacker({"image.bin", "out.bin", c.source_text, c.length_text}), expected_out, 0));
    // For SixFives the file must shrink from 20000 bytes to 6. A tool that wrote over the old file
    // without truncating it would leave 19994 bytes EE behind.
    EXPECT_EQ(read("out.bin"), decoded.data);
    // Has to come before the next run, which creates debug.txt.
    EXPECT_FALSE(exists("debug.txt"));

    // A new output name, so this run also covers an output file that does not exist beforehand.
    EXPECT_TRUE(printed(unpacker({"image.bin", "out2.bin", c.source_text, c.length_text, "-debug"}),
                        expected_out, 0));
    EXPECT_EQ(read("out2.bin"), decoded.data);
    const ByteVector listing = read("debug.txt");
    EXPECT_EQ(std::string(listing.begin(), listing.end()), text(decoded.listing));
    EXPECT_EQ(read("image.bin"), image);
}

// The hex forms show that a sign, a 0x prefix, leading zeros and text after the digits are all
// accepted: "000000000003" has twelve digits and still reads as 3. The end of the range is tested
// exactly: 0x3E010 + 0x2000 = 0x40010 touches the image's end and passes, while the failure table
// holds the sums one higher.
INSTANTIATE_TEST_SUITE_P(
    StreamsLengthsAndHexForms, Unpack,
    ::testing::Values(
        UnpackCase{"SixFives", {0x05, 0xBD, 0x87}, 0x100, "100", "3", 3, ByteVector(6, 5)},
        UnpackCase{"SeventySevens", {0x07, 0xA0, 0xFA, 0xFE, 0x27}, 0x2345, "2345", "5", 5, ByteVector(70, 7)},
        UnpackCase{"ZeroXPrefixes", {0x05, 0xBD, 0x87}, 0x100, "0x100", "0X3", 3, ByteVector(6, 5)},
        UnpackCase{"TextAfterTheDigits", {0x05, 0xBD, 0x87}, 0x3F, "3Fk", "3k", 3, ByteVector(6, 5)},
        UnpackCase{"PlusSignAndLeadingZeros", {0x05, 0xBD, 0x87}, 0x100, "+100", "000000000003", 3,
                   ByteVector(6, 5)},
        UnpackCase{"SecondCacheTokenInTheLastByte", {0x10, 0xFF}, 0x2000, "2000", "2", 2, {0x10}},
        UnpackCase{"EmptyBlock", {0x00, 0xFF}, 0x2000, "2000", "2", 2, {0x00}},
        UnpackCase{"LengthOne", {0x10, 0xFF}, 0x10, "10", "1", 1, {}},
        UnpackCase{"LengthZero", {0x10, 0xFF}, 0x10, "10", "0", 0, {}},
        UnpackCase{"LengthMinusZero", {0x10, 0xFF}, 0, "-0", "-0", 0, {}},
        UnpackCase{"LastSourceLengthZero", {0x10}, 0x4000F, "4000F", "0", 0, {}},
        UnpackCase{"SumExactlyTheLastOffset", {}, 0x3E00F, "3E00F", "2000", 0x2000, {}},
        // A bitstring that ends on the image's last byte, as the repacker
        // writes it: the byte after it reads as FF.  05 BD 87 needs none;
        // the literal 05 00 takes its last two bits from it (03).
        UnpackCase{"EndsOnTheLastByte", {0x05, 0xBD, 0x87}, 0x4000D, "4000D", "3", 3, ByteVector(6, 5)},
        UnpackCase{"LastTokenReadsPastTheImage", {0x05, 0x00}, 0x4000E, "4000E", "2", 2, {0x03}},
        UnpackCase{"LongestLengthEndsTheImage", {}, 0x3E010, "3E010", "2000", 0x2000, {}},
        UnpackCase{"FiveDigitSource", {0x05, 0xBD, 0x87}, 0x3FFF0, "3FFF0", "3", 3, ByteVector(6, 5)},
        UnpackCase{"LengthJustAboveTheMaximum", {}, 0, "0", "2001", 0x2000, {}},
        UnpackCase{"LengthFarAboveTheMaximum", {}, 0x100, "100", "0x10000", 0x2000, {}},
        UnpackCase{"LargestLength", {}, 0x100, "100", "7FFFFFFF", 0x2000, {}},
        UnpackCase{"ListingPositionsPast0xFFFF", long_zero_run(), 0x100, "100", hex(long_zero_run_length()),
                   long_zero_run_length(), {}}),
    NameOfCase{});

struct OptionalWordCase {
    const char* name;
    std::string word;
    bool listing;
};

class UnpackOptionalWord : public ToolTest, public ::testing::WithParamInterface<OptionalWordCase> {};

// An unknown fifth word is no error: the run prints the same text and succeeds, but writes no
// listing.
TEST_P(UnpackOptionalWord, OnlyTheExactFlagWritesTheListing) {
    const ByteVector image = patched(sample_image(), 0x100, {0x05, 0xBD, 0x87});
    write("image.bin", image);
    EXPECT_TRUE(printed(unpacker({"image.bin", "out.bin", "100", "3", GetParam().word}),
                        banner(Tool::unpacker) + unpack_start(0x100, 3) + std::string(DONE), 0));
    EXPECT_EQ(read("out.bin"), ByteVector(6, 5));
    EXPECT_EQ(exists("debug.txt"), GetParam().listing);
    if (GetParam().listing) {
        const ByteVector listing = read("debug.txt");
        // The first token gives the delta 05 and the copy gives five deltas 00. A delta of 00
        // repeats the byte before it, which makes the six bytes 05 checked above. The number after
        // $ counts deltas, not bytes of the stream.
        EXPECT_EQ(std::string(listing.begin(), listing.end()),
                  text("$0000 - 0x05 (cache)\n"
                       "$0001 - (LZ Copy) Source: 0x3B, Length: 0x05, Data:  00 00 00 00 00 \n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Words, UnpackOptionalWord,
                         ::testing::Values(OptionalWordCase{"Debug", "-debug", true},
                                           OptionalWordCase{"UnknownWord", "junk", false},
                                           OptionalWordCase{"CaseSensitive", "-DEBUG", false},
                                           OptionalWordCase{"WholeWord", "-debug2", false}),
                         NameOfCase{});

struct UnpackFailureCase {
    const char* name;
    // May be null, which means that the standard image is used as it is.
    void (*setup)(ToolTest&);
    std::vector<std::string> arguments;
    std::string expected;  // after the banner
};

class UnpackFailure : public ToolTest, public ::testing::WithParamInterface<UnpackFailureCase> {};

// A failing run leaves an existing output file byte for byte as it was and
// leaves no new file behind.
TEST_P(UnpackFailure, PrintsTheMessageAndLeavesEveryFileAsItWas) {
    const UnpackFailureCase& c = GetParam();
    put_image();
    // Runs after put_image so that a case can replace image.bin with one of the wrong size.
    if (c.setup != nullptr) c.setup(*this);
    // Asked once setup is done, with the test's directory as the case has left it. Skipping
    // returns from the test before the tool is run.
    if (const auto reason = not_for_the_web_runner(path(""))) GTEST_SKIP() << *reason;
    // false has to come first: the file written in the second round stays there, so the reverse
    // order would never test a missing out.bin.
    for (const bool output_exists : {false, true}) {
        SCOPED_TRACE(output_exists ? "out.bin exists" : "no out.bin");
        if (output_exists) write("out.bin", {'k', 'e', 'e', 'p', '\n', 0x00, 0xFF});
        // Taken after setup and after out.bin is written, or those files would count as changes
        // made by the tool.
        const Snapshot before = snapshot(*this);
        EXPECT_TRUE(printed(unpacker(c.arguments), banner(Tool::unpacker) + c.expected, 1));
        EXPECT_EQ(snapshot(*this), before);
    }
}

void no_setup(ToolTest&) {}
void make_dir(ToolTest& test) { test.make_directory("dir"); }
// A directory under the listing's fixed name keeps the tool from opening debug.txt for writing.
void make_debug_txt_dir(ToolTest& test) { test.make_directory("debug.txt"); }
// One byte short here and one byte long in the next function: the size must match exactly, not
// just reach a minimum.
void short_image(ToolTest& test) { test.put_image("image.bin", IMAGE_SIZE - 1); }
void long_image(ToolTest& test) { test.put_image("image.bin", IMAGE_SIZE + 1); }
void empty_image(ToolTest& test) { test.write("image.bin", {}); }

const std::string source_error = "Source address error\n";
const std::string length_error = "Data length error\n";

// The other arguments are valid, so the source alone can cause the error. with_length does the
// same for the length, with source 100.
std::vector<std::string> with_source(const std::string& source) { return {"image.bin", "out.bin", source, "3"}; }
std::vector<std::string> with_length(const std::string& length) { return {"image.bin", "out.bin", "100", length}; }

// The cases named CheckedBefore break several things in one run, and the message shows which check
// comes first: image size, output file, source, length, debug file. Source 100000100 would become
// the valid 0x100 if it were truncated to 32 bits, so it must be refused as too large. In
// CutLengthStillPastTheEnd, 0x3000 is cut to 0x2000, but 0x3F000 + 0x2000 = 0x41000 is still past
// 0x40010, so the cut message is followed by the length error.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, UnpackFailure,
    ::testing::Values(
        UnpackFailureCase{"InputMissing", no_setup, {"missing.bin", "out.bin", "100", "3"}, "Error loading input file\n"},
        UnpackFailureCase{"InputIsADirectory", make_dir, {"dir", "out.bin", "100", "3"}, "Error loading input file\n"},
        UnpackFailureCase{"ImageOneByteShort", short_image, with_source("100"), "Input file size error\n"},
        UnpackFailureCase{"ImageOneByteLong", long_image, with_source("100"), "Input file size error\n"},
        UnpackFailureCase{"ImageEmpty", empty_image, with_source("100"), "Input file size error\n"},
        UnpackFailureCase{"OutputInAMissingDirectory", no_setup, {"image.bin", "nodir/out.bin", "100", "3"},
                          "Error loading output file\n"},
        UnpackFailureCase{"OutputIsADirectory", make_dir, {"image.bin", "dir", "100", "3"}, "Error loading output file\n"},
        UnpackFailureCase{"SourcePastTheEnd", no_setup, with_source("40010"), source_error},
        UnpackFailureCase{"SourcePrefixedPastTheEnd", no_setup, with_source("0x40010"), source_error},
        UnpackFailureCase{"SourceMinusOne", no_setup, with_source("-1"), source_error},
        UnpackFailureCase{"SourceMinus80000000", no_setup, with_source("-80000000"), source_error},
        UnpackFailureCase{"SourceTopBitSet", no_setup, with_source("80000000"), source_error},
        UnpackFailureCase{"SourceAllOnes", no_setup, with_source("FFFFFFFF"), source_error},
        UnpackFailureCase{"SourceNineDigits", no_setup, with_source("100000000"), source_error},
        UnpackFailureCase{"SourceNineDigitsLowBitsSmall", no_setup, with_source("100000100"), source_error},
        UnpackFailureCase{"SourceNoHexDigit", no_setup, with_source("zz"), source_error},
        UnpackFailureCase{"SourceEmpty", no_setup, with_source(""), source_error},
        UnpackFailureCase{"LengthMinusOne", no_setup, with_length("-1"), length_error},
        UnpackFailureCase{"LengthTopBitSet", no_setup, with_length("80000000"), length_error},
        UnpackFailureCase{"LengthNineDigits", no_setup, with_length("100000000"), length_error},
        UnpackFailureCase{"LengthNoHexDigit", no_setup, with_length("zz"), length_error},
        UnpackFailureCase{"LengthEmpty", no_setup, with_length(""), length_error},
        // At position 4 "-debug" is the length: it scans as -0xDEB.
        UnpackFailureCase{"DebugFlagAsLength", no_setup, {"image.bin", "out.bin", "100", "-debug"}, length_error},
        UnpackFailureCase{"SumOnePastTheImageEnd", no_setup, {"image.bin", "out.bin", "4000F", "2"}, length_error},
        UnpackFailureCase{"SumWithTheLongestLength", no_setup, {"image.bin", "out.bin", "3E011", "2000"}, length_error},
        UnpackFailureCase{"CutLengthStillPastTheEnd", no_setup, {"image.bin", "out.bin", "3F000", "3000"},
                          std::string(CUT_MESSAGE) + length_error},
        UnpackFailureCase{"DebugFileIsADirectory", make_debug_txt_dir, {"image.bin", "out.bin", "100", "3", "-debug"},
                          "Error loading debug file\n"},
        UnpackFailureCase{"SizeCheckedBeforeOutput", short_image, {"image.bin", "nodir/out.bin", "zz", "zz"},
                          "Input file size error\n"},
        UnpackFailureCase{"OutputCheckedBeforeSource", no_setup, {"image.bin", "nodir/out.bin", "zz", "zz"},
                          "Error loading output file\n"},
        UnpackFailureCase{"SourceCheckedBeforeLength", no_setup, {"image.bin", "out.bin", "zz", "zz"}, source_error},
        UnpackFailureCase{"LengthCheckedBeforeDebugFile", make_debug_txt_dir,
                          {"image.bin", "out.bin", "100", "zz", "-debug"}, length_error}),
    NameOfCase{});

}  // namespace
