// The smallest bitstring (-optimal) and the packer's own verification.  The
// -optimal and -max= flags as users run them are in the command-line suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "encoder.hpp"
#include "lanes.hpp"
#include "optimal.hpp"
#include "put_bits.hpp"
#include "reference_checks.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "support/exhaustive_search.hpp"

namespace {

using namespace bitstring;
using bitstring::testing::ByteVector;
using bitstring::testing::generate;

ByteVector deltas_of(ByteVector data) {
    make_deltas(data);
    return data;
}

ByteVector decode_whole(const ByteVector& bitstring) {
    return unpack(bitstring, static_cast<std::int64_t>(bitstring.size()));
}

// ---------------------------------------------------------------------------
// The reference: every parse and every cache value, tried one by one.

using Window = std::array<std::uint8_t, WINDOW_SIZE>;

// Runs a copy on a window of its own, read before store as the decoder does;
// true when it yields deltas[position .. position + length - 1].
bool copy_reproduces(Window window, const ByteVector& deltas, std::size_t position, int slot,
                     int length) {
    for (int j = 0; j < length; ++j) {
        const std::uint8_t value = window[static_cast<std::size_t>(slot + j) % WINDOW_SIZE];
        const std::size_t index = position + static_cast<std::size_t>(j);
        window[index % WINDOW_SIZE] = value;
        if (value != deltas[index]) return false;
    }
    return true;
}

// The window as it stands before the delta at `position`.
Window window_before(const ByteVector& deltas, std::size_t position) {
    Window window{};
    for (std::size_t i = 0; i < position; ++i) window[i % WINDOW_SIZE] = deltas[i];
    return window;
}

// Every parse of the deltas with one cache value: at each position a
// literal, a cache token when the delta is the cache value, or a copy of any
// length whose output matches (the slot does not change the size).  Each
// complete parse is written out and decoded as the unpacker decodes it; the
// smallest bitstring that gives the data back whole is the minimum.  A branch
// that can no longer go below the best found is cut.
class ExhaustiveSearch {
public:
    ExhaustiveSearch(const ByteVector& data, std::uint8_t cache_value)
        : data_(data), deltas_(deltas_of(data)), cache_value_(cache_value) {}

    std::size_t smallest() {
        search(0, 0);
        return best_;
    }

private:
    struct Token {
        int slot;    // -1 for a single delta
        int length;  // 1 for a single delta
        bool cache;
    };

    static std::size_t bytes_at_least(int bits) {
        return 1 + std::max<std::size_t>(1, static_cast<std::size_t>((bits + 7) / 8));
    }

    void search(std::size_t position, int bits) {
        if (bytes_at_least(bits) >= best_) return;
        if (position == deltas_.size()) {
            const ByteVector bitstring = write();
            if (decode_whole(bitstring) == data_) best_ = bitstring.size();
            return;
        }
        const Window window = window_before(deltas_, position);
        const int longest = static_cast<int>(
            std::min<std::size_t>(MAX_COPY_LENGTH, deltas_.size() - position));
        for (int length = longest; length >= MIN_COPY_LENGTH; --length) {
            for (int slot = 0; slot < WINDOW_SIZE; ++slot) {
                if (!copy_reproduces(window, deltas_, position, slot, length)) continue;
                tokens_.push_back({slot, length, false});
                search(position + static_cast<std::size_t>(length), bits + COPY_TOKEN_BITS);
                tokens_.pop_back();
                break;
            }
        }
        if (deltas_[position] == cache_value_) {
            tokens_.push_back({-1, 1, true});
            search(position + 1, bits + CACHE_TOKEN_BITS);
            tokens_.pop_back();
        }
        tokens_.push_back({-1, 1, false});
        search(position + 1, bits + LITERAL_TOKEN_BITS);
        tokens_.pop_back();
    }

    ByteVector write() const {
        ByteVector bitstring{cache_value_};
        BitWriter writer(bitstring);
        std::size_t position = 0;
        for (const Token& token : tokens_) {
            if (token.slot >= 0) {
                // 01, 6 bits of slot, 6 bits of length - 2.
                put_bits(writer, (1u << 12) | (static_cast<unsigned>(token.slot) << 6) |
                                    static_cast<unsigned>(token.length - MIN_COPY_LENGTH),
                                COPY_TOKEN_BITS);
            } else if (token.cache) {
                put_bits(writer, 1, 1);
            } else {
                put_bits(writer, 0, 2);
                put_bits(writer, deltas_[position], 8);
            }
            position += static_cast<std::size_t>(token.length);
        }
        writer.finish();
        return bitstring;
    }

    const ByteVector& data_;
    ByteVector deltas_;
    std::uint8_t cache_value_;
    std::vector<Token> tokens_;
    std::size_t best_ = std::numeric_limits<std::size_t>::max();
};

// Checks one input against the reference: the size for every cache value
// that matters, and the cache value and size that pack_optimal chooses.
void expect_minimal(const ByteVector& data) {
    SCOPED_TRACE(::testing::PrintToString(data));
    const ByteVector deltas = deltas_of(data);
    const CopyTable copies = fastest_search().copy_table(deltas);

    std::array<bool, 256> occurs{};
    for (const std::uint8_t delta : deltas) occurs[delta] = true;
    // All values that do not occur code alike (no cache tokens); one stands
    // for them all.
    const auto absent = static_cast<std::uint8_t>(
        std::find(occurs.begin() + 1, occurs.end(), false) - occurs.begin());
    std::array<std::size_t, 256> smallest{};
    for (int v = 0; v < 256; ++v) {
        const auto value = static_cast<std::uint8_t>(v);
        if (!occurs[value] && value != absent && value != 0) continue;
        smallest[value] = ExhaustiveSearch(data, value).smallest();
        EXPECT_EQ(reference_optimal_length(deltas, copies, value), static_cast<std::int64_t>(smallest[value]))
            << "cache value " << v;
        const ByteVector bitstring = reference_optimal_bitstring(deltas, copies, value).value_or(ByteVector{});
        EXPECT_EQ(bitstring.size(), smallest[value]) << "cache value " << v;
        EXPECT_EQ(decode_whole(bitstring), data) << "cache value " << v;
    }

    for (const bool allow_zero : {false, true}) {
        SCOPED_TRACE(allow_zero ? "with -0" : "without -0");
        std::optional<int> expected_value;
        for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
            if (occurs[static_cast<std::size_t>(v)] &&
                (!expected_value ||
                 smallest[static_cast<std::size_t>(v)] < smallest[static_cast<std::size_t>(*expected_value)])) {
                expected_value = v;
            }
        }
        const std::uint8_t value = expected_value ? static_cast<std::uint8_t>(*expected_value) : 0;
        // A value that does not occur never does better than the best one
        // that does, so the minimum over every candidate is reached.
        EXPECT_LE(smallest[value], smallest[absent]);
        const OptimalBitstring result = pack_optimal(deltas, allow_zero).value();
        EXPECT_EQ(result.cache_value, value);
        EXPECT_EQ(result.bitstring.size(), smallest[value]);
        // The same tokens as the trace back over the value's whole table.
        EXPECT_EQ(result.bitstring, reference_optimal_bitstring(deltas, copies, value).value_or(ByteVector{}));
        EXPECT_EQ(result.bitstring.front(), value);
        EXPECT_EQ(decode_whole(result.bitstring), data);
    }
}

TEST(OptimalMinimum, EveryShortInputOverSmallAlphabet) {
    const std::uint8_t alphabet[] = {0x00, 0x01, 0x03};
    for (std::size_t size = 1; size <= 5; ++size) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < size; ++i) combinations *= std::size(alphabet);
        for (std::size_t code = 0; code < combinations; ++code) {
            ByteVector data;
            for (std::size_t rest = code, i = 0; i < size; ++i, rest /= std::size(alphabet)) {
                data.push_back(alphabet[rest % std::size(alphabet)]);
            }
            expect_minimal(data);
        }
    }
}

TEST(OptimalMinimum, RandomInputsUpToTwelveDeltas) {
    std::mt19937 random(20261220);
    // Small alphabets give repeats and copies; the last one gives literals.
    const std::vector<ByteVector> alphabets = {{7}, {0, 1}, {5, 6, 9}, {0, 0x80, 0x81, 0xFF}, {}};
    for (int round = 0; round < 160; ++round) {
        const ByteVector& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
        const std::size_t size = 6 + static_cast<std::size_t>(random() % 7);
        ByteVector data(size);
        for (auto& byte : data) {
            byte = alphabet.empty() ? static_cast<std::uint8_t>(random())
                                    : alphabet[random() % alphabet.size()];
        }
        expect_minimal(data);
    }
    // Deltas mostly 1 with a few others: many parses of nearly equal size,
    // where the end of the bitstring decides.
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = 8 + static_cast<std::size_t>(random() % 5);
        ByteVector data(size);
        std::uint8_t sum = 0;
        for (auto& byte : data) {
            const std::uint32_t roll = random() % 8;
            sum = static_cast<std::uint8_t>(sum + (roll < 5 ? 1 : roll - 4));
            byte = sum;
        }
        expect_minimal(data);
    }
}

TEST(OptimalMinimum, WorkedCases) {
    // The default mode loses the second byte (10 FF decodes to 10 alone).
    expect_minimal({0x10, 0x20});
    expect_minimal({0x05, 0x05, 0x05, 0x05, 0x05, 0x05});
    expect_minimal({0x41, 0x42, 0x50});
    expect_minimal({1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
    expect_minimal({1, 2, 3, 4, 5, 6, 7, 8});  // eight cache tokens fill one byte
    expect_minimal({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Deltas 2 2 1 0 1 1 0 1 1 1 1 1 with cache value 1: a last cache token
    // must be the first bit of a byte, so the tokens before it must take a
    // multiple of 8 bits, which here only a parse a few bits above the
    // fewest reaches.  The same for the second.
    expect_minimal({2, 4, 5, 5, 6, 7, 7, 8, 9, 10, 11, 12});
    expect_minimal({1, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16});
}

TEST(OptimalMinimum, EmptyInputAsInTheDefaultMode) {
    for (const bool allow_zero : {false, true}) {
        const OptimalBitstring result = pack_optimal({}, allow_zero).value();
        EXPECT_EQ(result.cache_value, 0);
        EXPECT_EQ(result.bitstring, (ByteVector{0x00, 0xFF}));
    }
}

// ---------------------------------------------------------------------------
// A fault of the encoder's own: no bitstring rather than a made-up one.

// The only way in from outside is a copy table that breaks its own rules:
// here it claims that all of the first 131 deltas are one copy, from farther
// back than any copy (65) and than the ring of last positions that the
// recurrence keeps for the end (RING).  The whole fewest-bits table takes
// that copy, 14 bits for 131 deltas, which no token of the format codes:
// the trace back finds no parse through it.
TEST(OptimalFault, TraceBackThatFindsNoParseGivesNoBitstring) {
    ByteVector deltas(132);
    for (std::size_t i = 0; i < deltas.size(); ++i) deltas[i] = i % 2 == 0 ? 2 : 1;
    constexpr std::uint8_t cache_value = 1;
    CopyTable copies = fastest_search().copy_table(deltas);
    ASSERT_GT(131u, RING);

    // With its own table the same block packs and comes back whole.
    const ByteVector bitstring = reference_optimal_bitstring(deltas, copies, cache_value).value_or(ByteVector{});
    ASSERT_FALSE(bitstring.empty());
    EXPECT_TRUE(verify(bitstring, 0xFF, {deltas, {}}));

    copies.earliest_back[130] = 131;
    EXPECT_EQ(reference_optimal_bitstring(deltas, copies, cache_value), std::nullopt);
}

// ---------------------------------------------------------------------------
// Larger inputs: exact round trip, never worse than the default mode.

const char* const KINDS[] = {"random", "zeros", "ramp", "runs", "pattern", "text", "tail-cache"};
const std::size_t SIZES[] = {1, 2, 3, 7, 8, 9, 63, 64, 65, 66, 129, 200, 1000, 4097};

TEST(OptimalRoundTrip, ExactAndNeverWorseThanDefault) {
    std::uint32_t seed = 1;
    for (const char* kind : KINDS) {
        for (const std::size_t size : SIZES) {
            for (const bool allow_zero : {false, true}) {
                SCOPED_TRACE(std::string(kind) + " of " + std::to_string(size) +
                             (allow_zero ? " with -0" : ""));
                const ByteVector data = generate(kind, size, seed++);
                const ByteVector deltas = deltas_of(data);
                const OptimalBitstring optimal = pack_optimal(deltas, allow_zero).value();
                EXPECT_EQ(decode_whole(optimal.bitstring), data);
                EXPECT_TRUE(verify(optimal.bitstring, 0xFF, to_deltas(data)));

                ByteVector work = data;
                const DeltaCounts counts = make_deltas(work);
                const ByteVector greedy = pack_bitstring(deltas, choose_cache_value(counts, allow_zero).value);
                EXPECT_EQ(decode_whole(greedy), data);
                EXPECT_LE(optimal.bitstring.size(), greedy.size());
            }
        }
    }
}

// Every vector variant of the side-by-side recurrences, lane by lane,
// against the plain reference for the lane's cache value: the fewest bits of
// the last RING positions (above the lane's base) and the step bit of every
// position, over inputs that end before, at and past a move of the base,
// with lanes of every kind of single-delta cost.  Each variant is held to
// the reference on its own, so one variant alone is checked too.
TEST(OptimalRoundTrip, EveryLaneVariantMatchesTheReference) {
    // Lane 0 without a cache token, lane k with the cache value k - 1.
    std::array<int, LANES> values{};
    values[0] = NO_CACHE_VALUE;
    for (std::size_t lane = 1; lane < LANES; ++lane) values[lane] = static_cast<int>(lane) - 1;
    LaneRecurrence start;
    for (std::size_t delta = 0; delta < 256; ++delta) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            start.single_bits[delta][lane] = static_cast<std::int16_t>(
                static_cast<int>(delta) == values[lane] ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS);
        }
    }
    std::uint32_t seed = 300;
    for (const std::size_t size : {std::size_t{1}, std::size_t{700}, REBASE, 2 * REBASE + 1, 5000 + RING}) {
        for (const char* kind : KINDS) {
            SCOPED_TRACE(std::string(kind) + " of " + std::to_string(size));
            const ByteVector deltas = deltas_of(generate(kind, size, seed++));
            const CopyTable copies = fastest_search().copy_table(deltas);
            std::vector<FewestBitsTable> expected;
            for (const int value : values) expected.push_back(reference_fewest_bits(deltas, copies, value));
            const std::size_t first_kept = size + 1 > RING ? size + 1 - RING : 0;
            for (const LaneVariant& variant : lane_variants()) {
                SCOPED_TRACE(variant.name);
                LaneRecurrence lanes = start;
                std::vector<std::uint16_t> steps(size + 1, 0);
                variant.run(deltas, copies.earliest_back, lanes, steps.data());
                for (std::size_t lane = 0; lane < LANES; ++lane) {
                    SCOPED_TRACE("lane " + std::to_string(lane));
                    std::vector<std::int64_t> kept;
                    for (std::size_t q = first_kept; q <= size; ++q) {
                        kept.push_back(lanes.base[lane] + lanes.ring[q % RING][lane]);
                    }
                    EXPECT_EQ(kept, std::vector<std::int64_t>(expected[lane].fewest.begin() +
                                                                  static_cast<std::ptrdiff_t>(first_kept),
                                                              expected[lane].fewest.end()));
                    std::vector<bool> by_copy(size + 1, false);
                    for (std::size_t q = 1; q <= size; ++q) by_copy[q] = ((steps[q] >> lane) & 1) != 0;
                    EXPECT_EQ(by_copy, expected[lane].by_copy);
                }
            }
        }
    }
}

TEST(OptimalRoundTrip, CopyTableMatchesTheExhaustiveSearch) {
    std::uint32_t seed = 100;
    for (const char* kind : KINDS) {
        SCOPED_TRACE(kind);
        const ByteVector deltas = deltas_of(generate(kind, 700, seed++));
        const CopyTable copies = fastest_search().copy_table(deltas);
        ASSERT_EQ(copies.earliest_back, oracle::earliest_copy_starts(deltas));
        for (std::size_t p = 0; p < deltas.size(); ++p) {
            const Match match = oracle::find_match_exhaustive(deltas, p);
            if (match.length < MIN_COPY_LENGTH) continue;
            EXPECT_TRUE(copy_reproduces(window_before(deltas, p), deltas, p, copies.slot[p], match.length))
                << "position " << p;
        }
    }
}

// ---------------------------------------------------------------------------
// The packer's verification.

TEST(Verification, AcceptsWhatDecodesBackAndRefusesTheRest) {
    const ByteVector data = generate("text", 300, 7);
    const ByteVector deltas = deltas_of(data);
    ByteVector work = data;
    const ByteVector greedy = pack_bitstring(deltas, choose_cache_value(make_deltas(work), false).value);
    ByteVector corrupted = greedy;
    corrupted[greedy.size() / 2] ^= 0x10;
    // 10 FF decodes to one cache token, 10: the data 10 20 (deltas 10 10)
    // lacks one delta of the cache value, the data 10 30 one of another value.
    const ByteVector lost_cache_delta = deltas_of({0x10, 0x20});
    const ByteVector lost_other_delta = deltas_of({0x10, 0x30});
    // 05 00 is a literal whose last two bits are the top bits of the byte
    // after the bitstring: 03 when that byte is FF or C0, 00 when it is 00.
    const ByteVector reads_on{0x05, 0x00};
    const ByteVector literal_three{0x03};

    struct Case {
        const char* name;
        ByteVector bitstring;
        std::uint8_t byte_after;
        ByteVector deltas;
        bool accepted;
    };
    const Case cases[] = {
        {"greedy result", greedy, 0xFF, deltas, true},
        {"greedy result, 00 after it", greedy, 0x00, deltas, true},
        {"optimal result", pack_optimal(deltas, false).value().bitstring, 0x00, deltas, true},
        {"a flipped bit", corrupted, 0xFF, deltas, false},
        // What earlier versions accepted: data short of cache-value deltas
        // that the fill hides.
        {"a lost cache-value delta", {0x10, 0xFF}, 0xFF, lost_cache_delta, false},
        {"a lost delta of another value", {0x10, 0xFF}, 0xFF, lost_other_delta, false},
        {"more bytes than the data", {0x10, 0xFF, 0xFF}, 0xFF, lost_cache_delta, false},
        {"last token reads FF after it", reads_on, 0xFF, literal_three, true},
        {"last token reads C0 after it", reads_on, 0xC0, literal_three, true},
        {"last token reads 00 after it", reads_on, 0x00, literal_three, false},
        {"last token reads 7F after it", reads_on, 0x7F, literal_three, false},
        {"empty data", {0x00, 0xFF}, 0x00, {}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verify(c.bitstring, c.byte_after, {c.deltas, {}}), c.accepted) << c.name;
    }
}

// Both encoders end their last token inside the final byte, so what follows
// a bitstring never changes what it decodes to, and the packer's check never
// refuses one of them for the byte after it.
TEST(Verification, PackedBitstringsNeverReadTheByteAfter) {
    std::uint32_t seed = 500;
    for (const char* kind : KINDS) {
        for (std::size_t size = 0; size <= 80; size += size < 20 ? 1 : 7) {
            for (const bool optimal : {false, true}) {
                SCOPED_TRACE(std::string(kind) + " of " + std::to_string(size) + (optimal ? ", optimal" : ""));
                const DeltaBlock block = to_deltas(generate(kind, size, seed++));
                const Packed packed = pack(block, {.allow_zero = false, .optimal = optimal});
                ASSERT_TRUE(packed.ok);
                ByteVector with_zero = packed.bitstring;
                with_zero.push_back(0x00);
                EXPECT_EQ(unpack(with_zero, packed.length), unpack(packed.bitstring, packed.length));
                for (const std::uint8_t byte_after : ByteVector{0x00, 0x55, 0xFF}) {
                    EXPECT_TRUE(verify(packed.bitstring, byte_after, block));
                }
            }
        }
    }
}

// `optimal` and its earlier name `smallest` ask for the same bitstring, and
// five zeros give the one of the tie rule (a last literal over a copy of
// equal bits).
TEST(OptimalOption, OptimalAndSmallestAreOneMode) {
    const DeltaBlock block = to_deltas(generate("text", 3000, 9));
    const Packed by_new_name = pack(block, {.optimal = true});
    const Packed by_old_name = pack(block, {.smallest = true});
    EXPECT_EQ(by_new_name.bitstring, by_old_name.bitstring);
    EXPECT_LT(by_new_name.bitstring.size(), pack(block).bitstring.size());
    EXPECT_EQ(pack(to_deltas(ByteVector(5, 0x00)), {.optimal = true}).bitstring, (ByteVector{0x00, 0xF0, 0x03}));
}

}  // namespace

namespace {

// Deltas where a value outside the most frequent ones wins: twenty values
// that occur often, but only in a repeated piece that copies code, and then
// noise in which one other value occurs every fifth delta.
ByteVector rare_value_wins_deltas() {
    ByteVector deltas;
    for (int repeat = 0; repeat < 120; ++repeat) {
        for (std::uint8_t value = 100; value < 120; ++value) deltas.push_back(value);
    }
    std::mt19937 random(77);
    for (int i = 0; i < 500; ++i) deltas.push_back(i % 5 == 0 ? 7 : static_cast<std::uint8_t>(10 + random() % 80));
    return deltas;
}

}  // namespace

// The cache value pack_optimal picks, against the fewest bytes of every
// occurring value worked out one at a time: over more candidates than are
// worked out side by side, and past the point where their bit counts are
// rebased.  Its bitstring is the one traced back from the value's whole
// fewest-bits table, byte for byte.
TEST(OptimalChoice, SameAsEveryCacheValueOneAtATime) {
    std::uint32_t seed = 300;
    std::vector<std::pair<std::string, ByteVector>> inputs;
    for (const char* kind : {"random", "runs", "text", "tail-cache"}) {
        inputs.emplace_back(kind, deltas_of(generate(kind, 70000, seed++)));
    }
    inputs.emplace_back("rare value wins", rare_value_wins_deltas());
    for (const auto& [kind, deltas] : inputs) {
        const CopyTable copies = fastest_search().copy_table(deltas);
        std::array<bool, 256> occurs{};
        for (const std::uint8_t delta : deltas) occurs[delta] = true;
        for (const bool allow_zero : {false, true}) {
            SCOPED_TRACE(kind + (allow_zero ? " with -0" : ""));
            int expected_value = 0;
            std::int64_t expected_length = std::numeric_limits<std::int64_t>::max();
            for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
                if (!occurs[static_cast<std::size_t>(v)]) continue;
                const std::int64_t length = reference_optimal_length(deltas, copies, static_cast<std::uint8_t>(v));
                if (length < expected_length) {
                    expected_length = length;
                    expected_value = v;
                }
            }
            const OptimalBitstring result = pack_optimal(deltas, allow_zero).value();
            EXPECT_EQ(result.cache_value, expected_value);
            EXPECT_EQ(static_cast<std::int64_t>(result.bitstring.size()), expected_length);
            EXPECT_EQ(result.bitstring, reference_optimal_bitstring(deltas, copies, result.cache_value).value_or(ByteVector{}));
        }
    }
}
