// Faults at the edges of a run, through the built tools: a dest with no hex
// digit, a standard output that loses the text, a failed allocation at a
// later step than the data buffer, and the check of the bitstring against
// the image byte that follows it.  Each case looks at the text, the status
// and every file before and after.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::pack;
using bitstring::testing::pack_optimal;
using bitstring::testing::Packed;
using bitstring::testing::PrintTo;


std::uint32_t length_of(const Packed& packed) { return static_cast<std::uint32_t>(packed.bitstring.size()); }

// ---------------------------------------------------------------- dest with no hex digit

struct DestCase {
    const char* name;
    void (*setup)(ToolTest&);
    std::vector<std::string> arguments;
    std::string expected;  // after the banner
};

class DestWithoutDigit : public ToolTest, public ::testing::WithParamInterface<DestCase> {};

// Refused at the dest step: before debug.bin is created and before anything
// is written.
TEST_P(DestWithoutDigit, IsRefusedBeforeAnyFileIsTouched) {
    const DestCase& c = GetParam();
    put_image();
    write("data.bin", six_fives);
    if (c.setup != nullptr) c.setup(*this);
    const Snapshot before = snapshot(*this);

    EXPECT_TRUE(printed(repacker(c.arguments), banner(Tool::repacker) + c.expected, 1));
    EXPECT_EQ(snapshot(*this), before);
    EXPECT_FALSE(exists("debug.bin"));
}

void short_image(ToolTest& test) { test.put_image("image.bin", IMAGE_SIZE - 1); }

const std::string dest_error = "Destination address error\n";

INSTANTIATE_TEST_SUITE_P(
    Repacker, DestWithoutDigit,
    ::testing::Values(
        DestCase{"DollarNotation", nullptr, {"data.bin", "image.bin", "$1A000", "-debug"}, dest_error},
        DestCase{"Empty", nullptr, {"data.bin", "image.bin", "", "-debug"}, dest_error},
        DestCase{"Letters", nullptr, {"data.bin", "image.bin", "zz", "-debug"}, dest_error},
        DestCase{"BlankOnly", nullptr, {"data.bin", "image.bin", " ", "-debug"}, dest_error},
        DestCase{"SignOnly", nullptr, {"data.bin", "image.bin", "-", "-debug"}, dest_error},
        DestCase{"PlusThenLetter", nullptr, {"data.bin", "image.bin", "+x1", "-debug"}, dest_error},
        DestCase{"PrefixWithoutZero", nullptr, {"data.bin", "image.bin", "x1A000", "-debug"}, dest_error},
        DestCase{"WithEveryFlag", nullptr, {"data.bin", "image.bin", "$0", "-0", "-debug", "-optimal", "-max=100"},
                 dest_error},
        DestCase{"CheckedBeforeTheRoom", nullptr, {"data.bin", "image.bin", "$100", "-max=zz"}, dest_error},
        DestCase{"ImageSizeCheckedFirst", short_image, {"data.bin", "image.bin", "$100", "-debug"},
                 "Output file size error\n"},
        DestCase{"InputCheckedFirst", nullptr, {"missing.bin", "image.bin", "", "-debug"},
                 "Error loading input file\n"}),
    NameOfCase{});

struct DestFormCase {
    const char* name;
    std::string dest_text;
    std::uint32_t dest;
};

class DestForm : public ToolTest, public ::testing::WithParamInterface<DestFormCase> {};

TEST_P(DestForm, WritesAtTheOffsetItConvertsTo) {
    const DestFormCase& c = GetParam();
    const ByteVector image = put_image();
    write("data.bin", six_fives);
    const ByteVector bitstring{0x05, 0xBD, 0x87};

    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", c.dest_text, "-debug"}),
                        banner(Tool::repacker) + repack_start(c.dest) + cache_line(5, 1) + size_line(3), 0));
    EXPECT_EQ(read("image.bin"), patched(image, c.dest, bitstring));
    EXPECT_EQ(read("debug.bin"), bitstring);
    EXPECT_EQ(read("data.bin"), six_fives);
}

INSTANTIATE_TEST_SUITE_P(Repacker, DestForm,
                         ::testing::Values(DestFormCase{"ZeroXAlone", "0x", 0}, DestFormCase{"Zero", "0", 0},
                                           DestFormCase{"TrailingH", "1A000h", 0x1A000},
                                           DestFormCase{"PrefixAndTrailingText", "0x1A000 bytes", 0x1A000},
                                           DestFormCase{"LeadingBlank", " 1A000", 0x1A000}),
                         NameOfCase{});

// ---------------------------------------------------------------- lost standard output

struct LostOutputCase {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;
    int status_when_printed;  // the same run's status with a working stdout
};

class LostOutput : public ToolTest, public ::testing::WithParamInterface<LostOutputCase> {
protected:
    // An image with 05 BD 87 at 0x100, the data file, and an old out.bin.
    void put_files() {
        write("image.bin", six_fives_image());
        write("data.bin", six_fives);
        write("out.bin", {'o', 'l', 'd', '\n'});
    }
    void remove_files() {
        for (const std::string& name : entries()) fs::remove_all(path(name));
    }
};

// The run does all its work (or stops at the same check) as with a working
// standard output; only its status tells that the text was lost.
TEST_P(LostOutput, EndsWithStatusOneAndTheWorkDone) {
    const LostOutputCase& c = GetParam();
    if (under_runner()) GTEST_SKIP() << "standard output on /dev/full is set for native runs only";
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    put_files();
    const Snapshot before = snapshot(*this);
    const RunResult printed_run = run(c.tool, c.arguments);
    ASSERT_EQ(printed_run.status, c.status_when_printed) << printed_run.out;
    const Snapshot after_printed_run = snapshot(*this);
    if (c.status_when_printed == 0) {
        EXPECT_NE(after_printed_run, before);
    }

    remove_files();
    put_files();
    ASSERT_EQ(snapshot(*this), before);
    RunOptions options;
    options.stdout_file = "/dev/full";
    const RunResult lost = run(c.tool, c.arguments, options);
    EXPECT_TRUE(lost.error.empty()) << lost.error;
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "");
    EXPECT_EQ(snapshot(*this), after_printed_run);
}

INSTANTIATE_TEST_SUITE_P(
    BothTools, LostOutput,
    ::testing::Values(
        LostOutputCase{"RepackerWrites", Tool::repacker, {"data.bin", "image.bin", "200", "-debug"}, 0},
        LostOutputCase{"RepackerWritesOptimal", Tool::repacker, {"data.bin", "image.bin", "200", "-optimal"}, 0},
        LostOutputCase{"RepackerRefusesTheDest", Tool::repacker, {"data.bin", "image.bin", "$200", "-debug"}, 1},
        LostOutputCase{"RepackerPastTheImageEnd", Tool::repacker, {"data.bin", "image.bin", "4000E", "-debug"}, 1},
        LostOutputCase{"RepackerUsage", Tool::repacker, {"data.bin"}, 1},
        LostOutputCase{"UnpackerWrites", Tool::unpacker, {"image.bin", "out.bin", "100", "3", "-debug"}, 0},
        LostOutputCase{"UnpackerCutsTheLength", Tool::unpacker, {"image.bin", "out.bin", "100", "3000"}, 0},
        LostOutputCase{"UnpackerRefusesTheSource", Tool::unpacker, {"image.bin", "out.bin", "zz", "3"}, 1},
        LostOutputCase{"UnpackerUsage", Tool::unpacker, {"image.bin"}, 1}),
    NameOfCase{});

// ---------------------------------------------------------------- failed allocations

struct MemoryCase {
    const char* name;
    std::vector<std::string> flags;
    std::string expected;  // after the banner
};

// 100 MiB of zeros, a sparse file; a limit that holds the data buffer but
// not -optimal's tables on top of it.
constexpr std::uintmax_t HUGE_SIZE = std::uintmax_t{100} << 20;
constexpr rlim_t ADDRESS_SPACE_LIMIT = rlim_t{256} << 20;

class NoMemory : public ToolTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(NoMemory, EndsTheRunWithTheMessageAndTheImageUntouched) {
    const MemoryCase& c = GetParam();
    if (under_runner()) GTEST_SKIP() << "the memory limit is set for native runs only";
    put_image();
    write("huge.bin", {});
    std::error_code error;
    fs::resize_file(path("huge.bin"), HUGE_SIZE, error);
    if (error) GTEST_SKIP() << "cannot make a 100 MiB sparse file here: " << error.message();
    const Snapshot before = snapshot(*this);

    std::vector<std::string> arguments{"huge.bin", "image.bin", "100", "-debug"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    RunOptions options;
    options.address_space_limit = ADDRESS_SPACE_LIMIT;
    EXPECT_TRUE(printed(repacker(arguments, options), banner(Tool::repacker) + c.expected, 1));
    // debug.bin is written only when the run succeeds: no file changed.
    EXPECT_EQ(snapshot(*this), before);
}

INSTANTIATE_TEST_SUITE_P(
    Repacker, NoMemory,
    ::testing::Values(
        MemoryCase{"OptimalTables", {"-optimal"}, repack_start(0x100) + "Unable to allocate memory\n"},
        MemoryCase{"OptimalTablesWithZero", {"-0", "-optimal"}, repack_start(0x100) + "Unable to allocate memory\n"},
        // The same limit holds the default mode, which needs little beside
        // the data: the bitstring is refused for its length instead.
        MemoryCase{"DefaultModeFitsTheLimit", {},
                   repack_start(0x100) + cache_line(0, static_cast<std::uint16_t>(HUGE_SIZE)) +
                       "Data length error\n"}),
    NameOfCase{});

// ---------------------------------------------------------------- the byte after the bitstring

struct ByteAfterCase {
    const char* name;
    bool optimal;
    int byte_after;  // stored right after where the bitstring goes; -1: the bitstring ends the image
};

class ByteAfter : public ToolTest, public ::testing::WithParamInterface<ByteAfterCase> {};

// Neither mode ends a bitstring with a token that reads on into the next
// byte, so the check passes whatever the image holds there.
TEST_P(ByteAfter, IsReadForTheCheckAndLeftAsItWas) {
    const ByteAfterCase& c = GetParam();
    const ByteVector data = bitstring::testing::generate("text", 3000, 21);
    const Packed packed = c.optimal ? pack_optimal(data) : pack(data);
    const std::uint32_t length = length_of(packed);
    const std::uint32_t dest = c.byte_after < 0 ? IMAGE_SIZE - length : 0x1000;
    ByteVector image = sample_image();
    if (c.byte_after >= 0) image[dest + length] = static_cast<std::uint8_t>(c.byte_after);
    write("image.bin", image);
    write("data.bin", data);

    std::vector<std::string> arguments{"data.bin", "image.bin", hex(dest), "-debug"};
    if (c.optimal) arguments.push_back("-optimal");
    EXPECT_TRUE(printed(repacker(arguments),
                        banner(Tool::repacker) + repack_start(dest) +
                            cache_line(packed.cache_value, packed.cache_count) + size_line(length),
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, dest, packed.bitstring));
    EXPECT_EQ(read("debug.bin"), packed.bitstring);
}

INSTANTIATE_TEST_SUITE_P(BothModes, ByteAfter,
                         ::testing::Values(ByteAfterCase{"DefaultFollowedBy00", false, 0x00},
                                           ByteAfterCase{"DefaultFollowedByFF", false, 0xFF},
                                           ByteAfterCase{"DefaultEndsTheImage", false, -1},
                                           ByteAfterCase{"OptimalFollowedBy00", true, 0x00},
                                           ByteAfterCase{"OptimalFollowedByFF", true, 0xFF},
                                           ByteAfterCase{"OptimalEndsTheImage", true, -1}),
                         NameOfCase{});

}  // namespace
