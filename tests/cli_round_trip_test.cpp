// Pack then unpack through both built tools, in every flag set: the data
// comes back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::bytes_from;
using bitstring::testing::counting;
using bitstring::testing::generate;
using bitstring::testing::padded;
using bitstring::testing::pack;
using bitstring::testing::pack_optimal;
using bitstring::testing::periodic;
using bitstring::testing::ramp;
using bitstring::testing::random_bytes;
using bitstring::testing::PrintTo;
using bitstring::testing::Packed;
using RoundTripRun = ToolTest;

// Bytes that text-mode files would translate.
ByteVector line_end_bytes(std::size_t size) { return bytes_from({0x0A, 0x0D, 0x1A}, size, 1013); }

// Selects the packer on both sides at once: the flag given to the tool and the library function
// that supplies the expected bitstring.
enum class Mode { greedy, optimal };

Packed pack_in(Mode mode, const ByteVector& data, bool allow_zero) {
    return mode == Mode::optimal ? pack_optimal(data, allow_zero) : pack(data, allow_zero);
}

// Packs data at dest, unpacks it again with the printed length and checks
// every text and file on the way: the data comes back whole.
void round_trip(const ToolTest& test, const ByteVector& data, std::uint32_t dest, bool allow_zero,
                Mode mode = Mode::greedy) {
    const ByteVector image = sample_image();
    test.write("image.bin", image);
    test.write("data.bin", data);
    const bool optimal = mode == Mode::optimal;
    const Packed packed = pack_in(mode, data, allow_zero);
    const auto length = static_cast<std::uint32_t>(packed.bitstring.size());
    ASSERT_LE(length, 0x2000u) << "test data too large for one bitstring";
    ASSERT_LE(dest + length, IMAGE_SIZE) << "test data placed past the image's end";

    std::vector<std::string> pack_arguments{"data.bin", "image.bin", hex(dest)};
    if (optimal) pack_arguments.push_back("-optimal");
    pack_arguments.push_back("-debug");
    if (allow_zero) pack_arguments.push_back("-0");
    ASSERT_TRUE(printed(test.repacker(pack_arguments),
                        banner(Tool::repacker) + repack_start(dest) +
                            cache_line(packed.cache_value, packed.cache_count) + size_line(length),
                        0));
    ASSERT_EQ(test.read("image.bin"), patched(image, dest, packed.bitstring));
    EXPECT_EQ(test.read("debug.bin"), packed.bitstring);

    ASSERT_TRUE(printed(test.unpacker({"image.bin", "out.bin", hex(dest), hex(length), "-debug"}),
                        banner(Tool::unpacker) + unpack_start(dest, length) + std::string(DONE), 0));
    const ByteVector output = test.read("out.bin");
    EXPECT_EQ(output, data);

    std::string listing;
    ByteVector stored(image.begin() + dest, image.end());
    std::copy(packed.bitstring.begin(), packed.bitstring.end(), stored.begin());
    EXPECT_EQ(output, bitstring::unpack(stored, length, &listing));
    const ByteVector listed = test.read("debug.txt");
    EXPECT_EQ(std::string(listed.begin(), listed.end()), text(listing));
}

struct RoundTripCase {
    std::string name;
    ByteVector data;
    std::uint32_t dest;
    bool allow_zero;
    // Rows that leave this out are packed without -optimal.
    Mode mode = Mode::greedy;
};

// Builds 31 cases: twelve fixed rows, nine periods and five kinds of data with -optimal, each with
// and without -0. Test names must be unique and free of hyphens, so each kind is paired with a
// spelling of its own, as in OptimalTailCacheAllowZero for "tail-cache".
std::vector<RoundTripCase> round_trip_cases() {
    std::vector<RoundTripCase> cases{
        {"OneByte", {0x42}, 0, false},
        {"Random64", random_bytes(64, 64), 0x10, false},
        {"Random65", random_bytes(65, 65), 0x10, true},
        {"Random1000", random_bytes(1000, 1), 0x1234, false},
        {"Random1000AllowZero", random_bytes(1000, 1), 0x1234, true},
        {"Runs", generate("runs", 4000, 2), 0x30000, false},
        {"RunsAllowZero", generate("runs", 4000, 2), 0x30000, true},
        {"SmallAlphabet", random_bytes(3000, 3, 3), 0x8000, false},
        {"Zeros", ByteVector(6000, 0), 0x100, true},
        {"LineEndBytes", line_end_bytes(3000), 0x200, false},
        {"LineEndBytesAllowZero", line_end_bytes(3000), 0x200, true},
        {"NearTheImageEnd", random_bytes(500, 9), 0x40010 - 700, false},
    };
    // Repeats of one byte up to 70 bytes, with lengths just below, at and just above 64.
    for (const std::size_t period : {1u, 2u, 3u, 5u, 16u, 63u, 64u, 65u, 70u}) {
        cases.push_back({"Period" + std::to_string(period), periodic(3000, period, static_cast<unsigned>(period)), 0x4000, false});
    }
    // -optimal writes the smallest bitstring, which unpacks whole.
    const std::pair<const char*, const char*> optimal_kinds[] = {
        {"Text", "text"}, {"Runs", "runs"}, {"Pattern", "pattern"}, {"Random", "random"}, {"TailCache", "tail-cache"}};
    for (const auto& [name, kind] : optimal_kinds) {
        for (const bool allow_zero : {false, true}) {
            cases.push_back({std::string("Optimal") + name + (allow_zero ? "AllowZero" : ""), generate(kind, 3001, 11),
                             0x200, allow_zero, Mode::optimal});
        }
    }
    return cases;
}

class CliRoundTrip : public ToolTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(CliRoundTrip, GivesTheWholeData) {
    round_trip(*this, GetParam().data, GetParam().dest, GetParam().allow_zero, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(VariedData, CliRoundTrip, ::testing::ValuesIn(round_trip_cases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& param_info) {
                             return param_info.param.name;
                         });

// ---------------------------------------------------------------- blocks as images hold them

// The four flag sets the repacker codes a block with.
struct FlagSet {
    const char* name;
    bool allow_zero;
    Mode mode;
};
const FlagSet FLAG_SETS[] = {{"Default", false, Mode::greedy},
                             {"AllowZero", true, Mode::greedy},
                             {"Optimal", false, Mode::optimal},
                             {"OptimalAllowZero", true, Mode::optimal}};

struct Block {
    std::string name;
    ByteVector data;
    bool also_ending_the_image = false;  // placed so that the bitstring ends on its last byte too
};

const ByteVector table_values = ramp(21, 1);  // 0 to 20
const ByteVector tile_bytes{0x00, 0xFF, 0x3C, 0x7E};

ByteVector bytes_of(const std::string& text) { return ByteVector(text.begin(), text.end()); }

// size bytes in all: words, then `padding` bytes 00.
ByteVector zero_padded_text(std::size_t size, std::size_t padding, std::uint32_t seed) {
    return padded(generate("text", size - padding, seed), padding, 0x00);
}
// size bytes in all: table values, then `padding` bytes of `filler`.
ByteVector padded_table(std::size_t size, std::size_t padding, std::uint8_t filler, std::uint32_t seed) {
    return padded(bytes_from(table_values, size - padding, seed), padding, filler);
}
// size bytes in all: words, then the terminator FF FF.
ByteVector terminated_script(std::size_t size, std::uint32_t seed) {
    return padded(generate("text", size - 2, seed), 2, 0xFF);
}

// Blocks that end the way blocks in images do, short and long, and worked
// examples whose last cache tokens the final byte's fill would hide.
std::vector<Block> blocks() {
    return {
        {"TextZeroPadded9", zero_padded_text(24, 9, 8)},
        {"TextZeroPadded1", zero_padded_text(700, 1, 31)},
        {"TextZeroPadded16", zero_padded_text(3000, 16, 32)},
        {"TableZeroPadded9", padded_table(192, 9, 0x00, 8)},
        {"TableZeroPadded5", padded_table(1604, 5, 0x00, 4)},
        {"TableFFPadded3", padded_table(810, 3, 0xFF, 2)},
        {"TableFFPadded16", padded_table(100, 16, 0xFF, 33)},
        {"Tiles48", bytes_from(tile_bytes, 48, 49)},
        {"Tiles700", bytes_from(tile_bytes, 700, 4)},
        {"Tiles3000", bytes_from(tile_bytes, 3000, 6), true},
        {"Script60", terminated_script(60, 34)},
        {"Script4000", terminated_script(4000, 35)},
        {"OneToEight", counting(1, 8)},
        {"TwoCacheTokensAfterALiteral", {0x00, 0x01, 0x22, 0x23, 0x24}, true},
        {"PressStart", bytes_of("Press START to continueAB")},
        {"FourZeros", ByteVector(4, 0x00)},
        {"SeventySevens", ByteVector(70, 0x07)},
    };
}

// Every block in every flag set at 0x100, and some also where the bitstring
// ends on the image's last byte (the byte after it reads as FF).
std::vector<RoundTripCase> block_cases() {
    std::vector<RoundTripCase> cases;
    for (const Block& block : blocks()) {
        for (const FlagSet& flags : FLAG_SETS) {
            cases.push_back({block.name + flags.name, block.data, 0x100, flags.allow_zero, flags.mode});
            if (!block.also_ending_the_image) continue;
            const auto length = pack_in(flags.mode, block.data, flags.allow_zero).bitstring.size();
            cases.push_back({block.name + flags.name + "EndingTheImage", block.data,
                             IMAGE_SIZE - static_cast<std::uint32_t>(length), flags.allow_zero, flags.mode});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BlockEnds, CliRoundTrip, ::testing::ValuesIn(block_cases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& param_info) {
                             return param_info.param.name;
                         });

// True when the block's last delta, in the greedy parse (no -optimal), is a
// cache token that would lie in the final byte after its first bit, where the
// unpacker takes it for fill: the repacker writes it as a literal of the
// cache value, the one place where the greedy parse writes such a literal.
bool last_cache_token_would_be_fill(const ByteVector& data, bool allow_zero) {
    const Packed packed = pack(data, allow_zero);
    bool literal_of_the_cache_value = false;
    bitstring::unpack(packed.bitstring, static_cast<std::int64_t>(packed.bitstring.size()), nullptr,
                      [&](const bitstring::Token& token) {
                          literal_of_the_cache_value = token.kind == bitstring::TokenKind::literal &&
                                                       token.deltas[0] == packed.cache_value;
                      });
    return literal_of_the_cache_value;
}

// The blocks above reach the case they are there for, with and without -0.
TEST(BlockEndsData, HoldLastCacheTokensTheFillWouldHide) {
    for (const bool allow_zero : {false, true}) {
        int count = 0;
        for (const Block& block : blocks()) count += last_cache_token_would_be_fill(block.data, allow_zero) ? 1 : 0;
        EXPECT_GE(count, 4) << (allow_zero ? "with -0" : "default mode");
    }
}

// Bytes that a text-mode file would translate come back byte for byte.
TEST_F(RoundTripRun, LineEndBytesComeBackWhole) {
    ByteVector data = line_end_bytes(2000);
    // The bytes before it are 0A, 0D or 1A, so this delta is 4B, 48 or 3B. None of these can arise
    // between those three bytes, so it occurs once and cannot be the most frequent delta.
    data.push_back(0x55);  // a last delta that is no cache token
    round_trip(*this, data, 0x100, false);
    EXPECT_EQ(read("out.bin"), data);
}

// A few real files found on this machine, small enough for one bitstring.
std::vector<fs::path> real_files() {
    const char* const places[] = {"/usr/share/common-licenses", "/usr/share/zoneinfo", "/usr/share/doc",
                                  "/usr/lib/x86_64-linux-gnu", "/usr/lib", "/etc"};
    std::vector<fs::path> chosen;
    for (const char* place : places) {
        std::vector<fs::path> found;
        std::error_code error;
        fs::recursive_directory_iterator entry(place, fs::directory_options::skip_permission_denied, error);
        // Stops after 3000 entries of any kind to bound the time spent in large trees. An error on
        // a single entry does not end the walk, because increment runs before the condition is
        // tested again and clears it on success.
        for (int seen = 0; !error && entry != fs::recursive_directory_iterator() && seen < 3000;
             entry.increment(error), ++seen) {
            // Entries directly in the place have depth 0, so files are found down to depth 3 and
            // no deeper.
            if (entry.depth() > 2) entry.disable_recursion_pending();
            // is_regular_file follows links, so links need a test of their own to be left out.
            if (!entry->is_regular_file(error) || entry->is_symlink(error)) continue;
            const auto size = entry->file_size(error);
            // The upper limit leaves space for data that grows when packed, as the bitstring must
            // stay within 0x2000 = 8192 bytes.
            if (!error && size >= 200 && size <= 6000) found.push_back(entry->path());
        }
        // Directory order is unspecified; sorting makes the choice below depend on the names
        // alone.
        std::sort(found.begin(), found.end());
        // Picks the first file and the middle one: of five files, those at 0 and 2.
        for (std::size_t i = 0; i < found.size() && i < 2; ++i) chosen.push_back(found[i * found.size() / 2]);
    }
    return chosen;
}

TEST_F(RoundTripRun, RealFilesRoundTrip) {
    const std::vector<fs::path> files = real_files();
    if (files.empty()) GTEST_SKIP() << "no small files found on this machine";
    for (const fs::path& file : files) {
        // Puts the file's path into each failure message, since the files differ from machine to
        // machine.
        SCOPED_TRACE(file.string());
        const ByteVector data = read_bytes(file);
        round_trip(*this, data, 0x1000, false);
        round_trip(*this, data, 0x1000, true);
    }
}

}  // namespace
