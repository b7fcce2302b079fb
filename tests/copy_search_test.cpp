// The copy search against the exhaustive one: the same copy table and the
// same whole bitstring, in every variant, with each loop its passes can take
// in a block.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "copy_search.hpp"
#include "cpu_features.hpp"
#include "encoder.hpp"
#include "forced_loops.hpp"
#include "lanes.hpp"
#include "put_bits.hpp"
#include "support/data.hpp"
#include "support/exhaustive_search.hpp"

namespace {
using namespace bitstring;
using bitstring::testing::ByteVector;
using bitstring::testing::concatenated;
using bitstring::testing::generate;
using bitstring::testing::low_byte;
using bitstring::testing::mostly;
using bitstring::testing::periodic;
using bitstring::testing::planted_copies;
using bitstring::testing::ramp;
using bitstring::testing::random_bytes;
using bitstring::testing::random_runs;

struct InputCase {
    std::string name;
    std::function<ByteVector()> make;
};

std::vector<InputCase> input_cases() {
    std::vector<InputCase> cases = {
        {"Empty", [] { return ByteVector{}; }},
        {"OneByte", [] { return ByteVector{7}; }},
        {"TwoEqualBytes", [] { return ByteVector{0, 0}; }},
        {"Random", [] { return random_bytes(4000, 1); }},
        {"RandomShort", [] { return random_bytes(100, 2); }},
        {"Alphabet2", [] { return random_bytes(3000, 3, 2); }},
        {"Alphabet3", [] { return random_bytes(3000, 4, 3); }},
        {"Alphabet4", [] { return random_bytes(3000, 5, 4); }},
        {"Alphabet16", [] { return random_bytes(3000, 6, 16); }},
        {"ShortRuns", [] { return random_runs(3000, 8, 7); }},
        {"LongRuns", [] { return random_runs(6000, 200, 8); }},
        {"PlantedCopies", [] { return planted_copies(5000, 9); }},
        {"RampByOne", [] { return ramp(1000, 1, 1); }},
        {"RampByThree", [] { return ramp(1000, 3, 1); }},
        {"SlowRamp", [] { return ramp(1000, 1, 5); }},
        {"MostlyZero", [] { return mostly(4000, 0, 20, 10); }},
        {"MostlyOneValue", [] { return mostly(4000, 0x5A, 12, 11); }},
        {"RareSpikes", [] { return mostly(4000, 3, 70, 12); }},
        // Deltas of 1 with a 2 at every 13th: copies of at most 13 cache-value
        // deltas, which do not pay off, so the search runs at every position.
        {"CacheRunsBelowCost",
         [] {
             ByteVector bytes;
             for (std::size_t i = 0; i < 3000; ++i) bytes.push_back(low_byte(i + i / 13));
             return bytes;
         }},
        // The cache value occurs more than 0xFFFF times: its count wraps.
        {"CountWrap", [] { return concatenated({ramp(65540, 5, 1), ramp(1000, 7, 1)}); }},
        // Several of the blocks the fast greedy pass works in, with copies
        // across their borders.
        {"PlantedCopiesOverBlocks", [] { return planted_copies(20000, 14); }},
        {"Alphabet3OverBlocks", [] { return random_bytes(13001, 15, 3); }},
        {"RunsOverBlocks", [] { return random_runs(17000, 90, 16); }},
        // Stretches of one value longer than the window, which the search
        // fills 64 positions at a time, starting and ending at every offset
        // and across the borders of blocks.
        {"LongRunsOverBlocks", [] { return random_runs(30000, 700, 17); }},
        // A last copy that starts in the block before the last one and ends
        // the deltas, of the cache value (deltas of 1) or of another (0).
        {"CacheValueCopyAcrossBlocksToTheEnd", [] { return concatenated({random_bytes(4080, 18), ramp(46, 1)}); }},
        {"OtherCopyAcrossBlocksToTheEnd", [] { return concatenated({random_bytes(4080, 19), ByteVector(46, 9)}); }},
        // Blocks of few values (short copies starting and ending every few
        // positions), long runs (copies nearly everywhere) and random bytes
        // (hardly a copy) in turn: the loops the passes choose by the block
        // before change from block to block, both ways, in both views of it
        // (checked when the case was made).
        {"FewValuesRunsRandomOverBlocks",
         [] {
             return concatenated({random_bytes(8192, 22, 16), random_runs(8192, 300, 23), random_bytes(8192, 24),
                                  random_bytes(5000, 25, 16)});
         }},
        // The window's 64 zeros at the start: every slot ties, and the
        // greedy pass takes the highest.
        {"ZerosAtTheStart", [] { return ByteVector(10, 0); }},
        {"SixFivesCutAtTheEnd", [] { return ByteVector{5, 0, 0, 0, 0, 0}; }},
        // Ties between the slots of two earlier copies, and a longer one
        // from the lower slot.
        {"TieGoesToTheHigherSlot", [] { return ByteVector{0x11, 0x22, 0x33, 0x11, 0x22, 0x44, 0x11, 0x22}; }},
        {"LongerBeatsHigher", [] { return ByteVector{0x11, 0x22, 0x33, 0x11, 0x22, 0x44, 0x11, 0x22, 0x33}; }},
        {"OvertakesItsOwnOutput", [] { return ByteVector{1, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1}; }},
    };
    // A stretch of zeros over a block border, and one that reaches the last
    // delta, at several offsets from the border.
    for (std::size_t start : {4000u, 4031u, 4032u, 4033u, 4095u, 4096u}) {
        cases.push_back({"ZerosFrom" + std::to_string(start),
                         [start] { return concatenated({random_bytes(start, 18), ByteVector(300, 0), random_bytes(70, 19)}); }});
        cases.push_back({"ZerosToTheEndFrom" + std::to_string(start),
                         [start] { return concatenated({random_bytes(start, 20), ByteVector(200, 0)}); }});
    }
    // Long stretches of zeros with two other deltas apart by `gap`: the
    // longest copies around them keep only some distances, and the copies
    // inside the stretches all of them.
    for (std::size_t gap : {0u, 1u, 62u, 63u, 64u, 65u, 130u}) {
        cases.push_back({"ZerosWithTwoOthersApart" + std::to_string(gap), [gap] {
                             return concatenated({ByteVector(200, 0), ByteVector{5}, ByteVector(gap, 0), ByteVector{5},
                                                  ByteVector(300, 0)});
                         }});
    }
    for (std::size_t size : {63u, 64u, 65u, 66u, 127u, 128u, 129u, 130u, 131u}) {
        cases.push_back({"Equal" + std::to_string(size), [size] { return ByteVector(size, 9); }});
        cases.push_back(
            {"RandomThenEqual" + std::to_string(size),
             [size] { return concatenated({random_bytes(70, 13), ByteVector(size, 0)}); }});
    }
    for (std::size_t period = 1; period <= 70; ++period) {
        cases.push_back({"Period" + std::to_string(period),
                         [period] { return periodic(4 * period + 300, period, static_cast<unsigned>(period), 100); }});
    }
    return cases;
}

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

class CopySearchTest : public ::testing::TestWithParam<InputCase> {};

// Every variant of the search this build and CPU run.
std::span<const SearchVariant> fast_searches() { return search_variants(); }

// Each loop a pass can be made to take in every block.
const std::pair<TableLoop, const char*> TABLE_LOOPS[] = {
    {TableLoop::adaptive, "adaptive"}, {TableLoop::branch_free, "branch-free"}, {TableLoop::branching, "branching"}};
const std::pair<SinglesLoop, const char*> SINGLES_LOOPS[] = {
    {SinglesLoop::adaptive, "adaptive"}, {SinglesLoop::stretches, "stretches"}, {SinglesLoop::groups, "groups"}};

// The input's bytes taken as deltas, and the deltas the packer makes of
// them, each with its name.
struct DeltaView {
    ByteVector deltas;
    const char* name;
};
std::vector<DeltaView> delta_views(const ByteVector& bytes) {
    ByteVector deltas = bytes;
    make_deltas(deltas);
    return {{bytes, "bytes as deltas"}, {deltas, "deltas of the bytes"}};
}

DeltaCounts counts_of(Bytes deltas) {
    DeltaCounts counts{};
    for (const std::uint8_t delta : deltas) ++counts[delta];
    return counts;
}

// The first position where two tables of one kind differ, for the report.
std::string first_difference(const std::vector<std::uint8_t>& found, const std::vector<std::uint8_t>& expected) {
    if (found.size() != expected.size()) {
        return "size " + std::to_string(found.size()) + ", expected " + std::to_string(expected.size());
    }
    for (std::size_t p = 0; p < found.size(); ++p) {
        if (found[p] != expected[p]) {
            return "at " + std::to_string(p) + ": " + std::to_string(found[p]) + ", expected " + std::to_string(expected[p]);
        }
    }
    return "";
}

// The copy table of the optimal parse against the exhaustive
// search's: for every end the earliest start of a copy that reaches it (so
// the longest copy at every position), and at every start of a copy, among
// the slots that give its longest length, the one farthest back.
TEST_P(CopySearchTest, SameCopyTable) {
    for (const DeltaView& view : delta_views(GetParam().make())) {
        const ByteVector& deltas = view.deltas;
        const CopyTable expected = oracle::copy_table(deltas);
        for (const SearchVariant& variant : fast_searches()) {
            const auto expect_same = [&](const CopyTable& copies, const char* loop) {
                EXPECT_EQ(first_difference(copies.earliest_back, expected.earliest_back), "")
                    << variant.name << ", " << loop << ", on the " << view.name << ": earliest starts";
                EXPECT_EQ(first_difference(copies.slot, expected.slot), "")
                    << variant.name << ", " << loop << ", on the " << view.name << ": slots";
            };
            expect_same(variant.copy_table(deltas), "the programs' pass");
            for (const auto& [loop, loop_name] : TABLE_LOOPS) expect_same(copy_table_with(variant, loop)(deltas), loop_name);
        }
    }
}

TEST_P(CopySearchTest, SameBitstring) {
    for (const DeltaView& view : delta_views(GetParam().make())) {
        const ByteVector& deltas = view.deltas;
        const DeltaCounts counts = counts_of(deltas);
        for (const bool allow_zero : {false, true}) {
            const std::uint8_t cache = choose_cache_value(counts, allow_zero).value;
            const ByteVector expected = oracle::pack_bitstring(deltas, cache);
            for (const SearchVariant& variant : fast_searches()) {
                EXPECT_EQ(pack_bitstring(deltas, cache, variant.greedy_pass), expected)
                    << variant.name << " on the " << view.name << (allow_zero ? " with -0" : "");
                for (const auto& [loop, loop_name] : SINGLES_LOOPS) {
                    EXPECT_EQ(pack_bitstring(deltas, cache, greedy_pass_with(variant, loop)), expected)
                        << variant.name << ", " << loop_name << ", on the " << view.name << (allow_zero ? " with -0" : "");
                }
            }
        }
    }
}

// The encoder's own pass (the fastest variant's) against the oracle's, which
// puts a token at a time straight into the bit writer.
TEST_P(CopySearchTest, SameBitstringAsTokenAtATime) {
    ByteVector deltas = GetParam().make();
    const std::uint8_t cache = choose_cache_value(make_deltas(deltas), false).value;
    EXPECT_EQ(pack_bitstring(deltas, cache), oracle::pack_bitstring(deltas, cache));
}

// A greedy pass that starts on a writer already holding bits (none to a
// full byte) carries them on as the token-at-a-time writer does, and tells
// as it does whether its last token is a copy (which decides the rewrite of
// a last cache token).
TEST_P(CopySearchTest, SameBitstringAfterPendingBits) {
    ByteVector deltas = GetParam().make();
    const std::uint8_t cache = choose_cache_value(make_deltas(deltas), false).value;
    for (const int before : {0, 1, 7, 8, 9}) {
        const auto pack_after_bits = [&](GreedyPass pass) {
            ByteVector out;
            BitWriter writer(out);
            put_bits(writer, 0x155, before);
            const bool ends_on_copy = pass(deltas, cache, writer);
            writer.finish();
            out.push_back(ends_on_copy ? 0xC0 : 0x5E);  // compared with the bytes
            return out;
        };
        const ByteVector expected = pack_after_bits(oracle::greedy_pass);
        for (const SearchVariant& variant : fast_searches()) {
            EXPECT_EQ(pack_after_bits(variant.greedy_pass), expected) << variant.name << " after " << before << " bits";
            for (const auto& [loop, loop_name] : SINGLES_LOOPS) {
                EXPECT_EQ(pack_after_bits(greedy_pass_with(variant, loop)), expected)
                    << variant.name << ", " << loop_name << ", after " << before << " bits";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, CopySearchTest, ::testing::ValuesIn(input_cases()),
                         [](const ::testing::TestParamInfo<InputCase>& case_info) {
                             return case_info.param.name;
                         });

TEST(CopySearchVariants, PortableFirstAndEveryNameOnce) {
    const auto variants = search_variants();
    ASSERT_FALSE(variants.empty());
    EXPECT_STREQ(variants.front().name, "portable");
    for (std::size_t i = 0; i < variants.size(); ++i) {
        for (std::size_t k = i + 1; k < variants.size(); ++k) {
            EXPECT_STRNE(variants[i].name, variants[k].name);
        }
    }
}

// The copy search and the lanes take their variants from the one list of
// instruction sets this CPU runs: the search has one for each of them, the
// lanes one for each but AVX-512BW (whose CPUs run the AVX2 lanes).
TEST(CpuVariants, SearchAndLanesFollowTheOneList) {
    std::vector<std::string> runnable;
    for (const InstructionSet set : runnable_instruction_sets()) runnable.emplace_back(instruction_set_name(set));
    std::vector<std::string> searches;
    for (const SearchVariant& variant : search_variants()) searches.emplace_back(variant.name);
    EXPECT_EQ(searches, runnable);
    std::vector<std::string> lanes;
    for (const LaneVariant& variant : lane_variants()) lanes.emplace_back(variant.name);
    std::erase(runnable, "avx512bw");
    EXPECT_EQ(lanes, runnable);
}

// Ties go to the higher slot: at the start every slot holds zero, so for
// zero deltas every slot ties, and the greedy pass's first token is a copy
// of all ten from slot 63 (with a cache value that makes copies pay).
TEST(CopySearchTies, HigherSlotWins) {
    const ByteVector zeros(10, 0);
    for (const SearchVariant& variant : fast_searches()) {
        for (const auto& [loop, loop_name] : SINGLES_LOOPS) {
            const ByteVector bitstring = pack_bitstring(zeros, 0xEE, greedy_pass_with(variant, loop));
            struct {
                bool seen = false;
                TokenKind kind = TokenKind::cache;
                unsigned slot = 0;
                std::size_t length = 0;
            } first;
            unpack(bitstring, static_cast<std::int64_t>(bitstring.size()), nullptr, [&first](const Token& token) {
                if (!first.seen) first = {true, token.kind, token.slot, token.deltas.size()};
            });
            ASSERT_TRUE(first.seen) << variant.name << ", " << loop_name;
            EXPECT_EQ(first.kind, TokenKind::copy) << variant.name << ", " << loop_name;
            EXPECT_EQ(first.slot, 63u) << variant.name << ", " << loop_name;
            EXPECT_EQ(first.length, 10u) << variant.name << ", " << loop_name;
        }
    }
}

}  // namespace

namespace {

// The bit writer against a one-bit-at-a-time model of it: the same bytes
// handed out, the same count and the same flushed byte after every call,
// and the same bitstring at the end.
class BitModel {
public:
    void put_bits(unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            --free_bits;
            pending = static_cast<std::uint8_t>(pending | (((value >> i) & 1u) << free_bits));
            if (free_bits == 0) {
                out.push_back(pending);
                pending = 0;
                free_bits = 8;
            }
        }
    }
    std::uint8_t flush() const { return static_cast<std::uint8_t>(pending | (0xFFu >> (8 - free_bits))); }
    // The last byte: the bits that wait and their fill, or all fill when no
    // bits were put; none when the last byte out is full.
    bool needs_last_byte() const { return free_bits < 8 || out.empty(); }
    std::int64_t length() const { return 1 + static_cast<std::int64_t>(out.size()) + int{needs_last_byte()}; }

    ByteVector out;
    std::uint8_t pending = 0;
    int free_bits = 8;
};

TEST(BitWriterModel, SameBytesAfterEveryCall) {
    std::mt19937 generator(77);
    std::uniform_int_distribution<int> width(0, 32);
    ByteVector out;
    BitWriter writer(out);
    BitModel model;
    for (int call = 0; call < 5000; ++call) {
        const int count = width(generator);
        const auto value = static_cast<unsigned>(generator());
        put_bits(writer, value, count);
        model.put_bits(value, count);
        ASSERT_EQ(out, model.out) << "after call " << call << " of " << count << " bits";
        ASSERT_EQ(writer.byte_count(), model.length());
        ASSERT_EQ(writer.flush_bits(), model.flush());
    }
    if (model.needs_last_byte()) model.out.push_back(model.flush());
    writer.finish();
    EXPECT_EQ(out, model.out);
    EXPECT_EQ(writer.byte_count(), static_cast<std::int64_t>(out.size()) + 1);
}

// An oversized bitstring is kept only up to the limit, with its full length.
TEST(BitstringPrefix, KeepsTheFirstBytesAndTheWholeLength) {
    ByteVector deltas = random_bytes(10000, 21);  // over several blocks of the greedy pass
    const DeltaCounts counts = make_deltas(deltas);
    const std::uint8_t cache = choose_cache_value(counts, false).value;
    const ByteVector whole = pack_bitstring(deltas, cache);
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100},
                                    std::size_t{5119}, std::size_t{5121},
                                    whole.size() - 1, whole.size(), whole.size() + 1}) {
        const BitstringPrefix prefix = pack_bitstring_prefix(deltas, cache, limit);
        EXPECT_EQ(prefix.length, static_cast<std::int64_t>(whole.size())) << "limit " << limit;
        const std::size_t kept = std::min(limit, whole.size());
        EXPECT_EQ(prefix.bytes, ByteVector(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept)))
            << "limit " << limit;
    }
}

}  // namespace

namespace {

// The delta pass against one byte at a time, for lengths around its lanes
// and stretches, on data with few values and on runs (stretches of one
// delta, counted at once), and with a count that wraps past 0xFFFF.
TEST(DeltaPass, SameAsOneByteAtATime) {
    for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 9u, 63u, 64u, 65u, 1001u, 4095u, 4097u, 70003u})
    for (const bool runs : {false, true}) {
        ByteVector data = runs ? random_runs(size, 300, static_cast<unsigned>(size) + 41)
                               : random_bytes(size, static_cast<unsigned>(size) + 40, 4);
        ByteVector expected_deltas(size);
        DeltaCounts expected_counts{};
        std::uint8_t previous = 0;
        for (std::size_t i = 0; i < size; ++i) {
            expected_deltas[i] = static_cast<std::uint8_t>(data[i] - previous);
            previous = data[i];
            ++expected_counts[expected_deltas[i]];
        }
        const DeltaCounts counts = make_deltas(data);
        EXPECT_EQ(data, expected_deltas) << "size " << size << (runs ? " runs" : "");
        EXPECT_EQ(counts, expected_counts) << "size " << size << (runs ? " runs" : "");
    }
    ByteVector zeros(70000, 0);  // 70000 zero deltas: the count wraps to 70000 - 65536
    EXPECT_EQ(make_deltas(zeros)[0], 70000 - 65536);
}

}  // namespace
