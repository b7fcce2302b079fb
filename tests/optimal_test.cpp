// The smallest bitstring (-optimal), the packer's own verification and the
// repacker's -optimal and -max= flags as users run them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bitstring/decoder.hpp"
#include "bitstring/encoder.hpp"
#include "bitstring/optimal.hpp"
#include "bitstring/verify.hpp"

namespace {

using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

ByteVector deltas_of(ByteVector data) {
    make_deltas(data);
    return data;
}

ByteVector decode_whole(const ByteVector& bitstring) {
    return decode_bitstring(bitstring, static_cast<std::int64_t>(bitstring.size()));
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
                put_copy(writer, token.slot, token.length);
            } else if (token.cache) {
                writer.put_bits(1, 1);
            } else {
                writer.put_bits(0, 2);
                writer.put_bits(deltas_[position], 8);
            }
            position += static_cast<std::size_t>(token.length);
        }
        bitstring.push_back(writer.flush_bits());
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
    const CopyTable copies = find_all_copies(deltas);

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
        EXPECT_EQ(optimal_length(deltas, copies, value), static_cast<std::int64_t>(smallest[value]))
            << "cache value " << v;
        const ByteVector bitstring = pack_optimal_with_cache(deltas, copies, value);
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
        const OptimalBitstring result = pack_optimal(deltas, allow_zero);
        EXPECT_EQ(result.cache_value, value);
        EXPECT_EQ(result.bitstring.size(), smallest[value]);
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
        const OptimalBitstring result = pack_optimal({}, allow_zero);
        EXPECT_EQ(result.cache_value, 0);
        EXPECT_EQ(result.bitstring, (ByteVector{0x00, 0xFF}));
    }
}

// ---------------------------------------------------------------------------
// Larger inputs: exact round trip, never worse than the default mode.

ByteVector generate(const std::string& kind, std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    ByteVector data;
    const auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
    while (data.size() < size) {
        if (kind == "random") {
            data.push_back(byte());
        } else if (kind == "zeros") {
            data.push_back(0);
        } else if (kind == "ramp") {
            data.push_back(static_cast<std::uint8_t>(data.size()));
        } else if (kind == "runs") {
            data.insert(data.end(), 1 + random() % 90, byte());
        } else if (kind == "pattern") {  // a short pattern repeated with edits
            static const ByteVector piece = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
            data.insert(data.end(), piece.begin(), piece.end());
            if (random() % 3 == 0) data.back() = byte();
        } else if (kind == "text") {
            static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta ", "the ", "a "};
            const std::string word = words[random() % std::size(words)];
            data.insert(data.end(), word.begin(), word.end());
        } else if (kind == "tail-cache") {  // ends in deltas equal to the cache value
            data.push_back(static_cast<std::uint8_t>(data.size() * 2));
        }
    }
    data.resize(size);
    return data;
}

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
                const OptimalBitstring optimal = pack_optimal(deltas, allow_zero);
                EXPECT_EQ(decode_whole(optimal.bitstring), data);
                EXPECT_TRUE(verify_bitstring(optimal.bitstring, deltas, true));

                ByteVector work = data;
                const DeltaCounts counts = make_deltas(work);
                const ByteVector greedy = pack_bitstring(deltas, choose_cache_value(counts, allow_zero).value);
                const bool greedy_exact = decode_whole(greedy).size() == data.size();
                EXPECT_LE(optimal.bitstring.size(), greedy.size() + (greedy_exact ? 0 : 2));
            }
        }
    }
}

TEST(OptimalRoundTrip, CopyTableMatchesTheExhaustiveSearch) {
    std::uint32_t seed = 100;
    for (const char* kind : KINDS) {
        SCOPED_TRACE(kind);
        const ByteVector deltas = deltas_of(generate(kind, 700, seed++));
        const CopyTable copies = find_all_copies(deltas);
        for (std::size_t p = 0; p < deltas.size(); ++p) {
            const Match match = find_match_exhaustive(deltas, p);
            const int expected = match.length >= MIN_COPY_LENGTH ? match.length : 0;
            ASSERT_EQ(copies.length[p], expected) << "position " << p;
            if (expected == 0) continue;
            EXPECT_TRUE(copy_reproduces(window_before(deltas, p), deltas, p, copies.slot[p],
                                        copies.length[p]))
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
    ByteVector lost_byte_deltas = deltas_of({0x10, 0x20});

    struct Case {
        const char* name;
        ByteVector bitstring;
        ByteVector deltas;
        bool exact;
        bool accepted;
    };
    const Case cases[] = {
        {"greedy result", greedy, deltas, false, true},
        {"optimal result, exact", pack_optimal(deltas, false).bitstring, deltas, true, true},
        {"a flipped bit", corrupted, deltas, false, false},
        {"one byte lost to the fill", {0x10, 0xFF}, lost_byte_deltas, false, true},
        {"one byte lost to the fill, exact", {0x10, 0xFF}, lost_byte_deltas, true, false},
        {"more bytes than the data", {0x10, 0xFF, 0xFF}, lost_byte_deltas, false, false},
        {"empty data", {0x00, 0xFF}, {}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verify_bitstring(c.bitstring, c.deltas, c.exact), c.accepted) << c.name;
    }
    // Eight lost bytes are more than the fill can hide.
    ByteVector ramp(16);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_FALSE(verify_bitstring(ByteVector{0x01, 0xFF}, deltas_of(ramp), false));
}

// ---------------------------------------------------------------------------
// The repacker as users run it.

struct RunResult {
    std::string output;
    int status = -1;
};

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& directory) {
    const fs::path output_path = directory / "stdout.txt";
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || chdir(directory.c_str()) != 0 || dup2(output, STDOUT_FILENO) < 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    std::ifstream in(output_path, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    fs::remove(output_path);
    return result;
}

std::string format(const char* pattern, unsigned first, unsigned second = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, first, second);
    return text;
}

const std::string BANNER = "\nKordavex Bitstring Repacker v1.0, by Almerund\n\n";

std::string start_text(unsigned dest) {
    return format("Starting repack\\encrypt process...\n Destination: 0x%04X\n", dest);
}
std::string cache_line(unsigned value, unsigned count) {
    return format(" Best possible cache value: 0x%02X (%d entries)\n\n", value, count);
}
std::string size_line(std::size_t length) {
    return format(" Repacked data size: 0x%04X bytes\n\nDone!\n", static_cast<unsigned>(length));
}
std::string does_not_fit(std::size_t length, unsigned room) {
    return format("Bitstring does not fit: 0x%04X bytes, room is 0x%04X bytes\n",
                  static_cast<unsigned>(length), room);
}

ByteVector read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A temporary directory with a real 262160-byte image (no byte of which is
// what the tools write by chance) and a data file.
class RepackerRun : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("optimal_test_" + std::to_string(getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        image_.resize(ROM_IMAGE_SIZE);
        for (std::size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<std::uint8_t>(i * 7 + 3);
        write_file(directory_ / "image.bin", image_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    void use_data(const ByteVector& data) {
        data_ = data;
        write_file(directory_ / "data.bin", data);
    }

    RunResult repack(const std::string& dest, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"data.bin", "image.bin", dest};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(REPACKER_PATH, arguments, directory_);
    }

    ByteVector image() const { return read_file(directory_ / "image.bin"); }

    // The image with `bitstring` at dest and every other byte as it was.
    ByteVector image_with(std::size_t dest, const ByteVector& bitstring) const {
        ByteVector expected = image_;
        std::copy(bitstring.begin(), bitstring.end(), expected.begin() + static_cast<std::ptrdiff_t>(dest));
        return expected;
    }

    fs::path directory_;
    ByteVector image_;
    ByteVector data_;
};

TEST_F(RepackerRun, DefaultModeUnchanged) {
    use_data(generate("text", 5000, 3));
    ByteVector deltas = data_;
    const DeltaCounts counts = make_deltas(deltas);
    const CacheChoice cache = choose_cache_value(counts, false);
    const ByteVector bitstring = pack_bitstring(deltas, cache.value);
    const RunResult run = repack("1000", {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, BANNER + start_text(0x1000) + cache_line(cache.value, cache.count) +
                              size_line(bitstring.size()));
    EXPECT_EQ(image(), image_with(0x1000, bitstring));

    // The format's own example, byte for byte.
    write_file(directory_ / "image.bin", image_);
    use_data({5, 5, 5, 5, 5, 5});
    const RunResult example = repack("100", {});
    EXPECT_EQ(example.status, 0);
    EXPECT_EQ(example.output, BANNER + start_text(0x100) + cache_line(5, 1) + size_line(3));
    EXPECT_EQ(image(), image_with(0x100, {0x05, 0xBD, 0x87}));
}

TEST_F(RepackerRun, OptimalWritesTheSmallestBitstringAndUnpacksWhole) {
    for (const char* kind : {"text", "runs", "pattern", "random", "tail-cache"}) {
        for (const bool allow_zero : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (allow_zero ? " with -0" : ""));
            write_file(directory_ / "image.bin", image_);
            use_data(generate(kind, 3001, 11));
            ByteVector deltas = data_;
            const DeltaCounts counts = make_deltas(deltas);
            const OptimalBitstring optimal = pack_optimal(deltas, allow_zero);
            std::vector<std::string> options = {"-optimal", "-debug"};
            if (allow_zero) options.push_back("-0");
            const RunResult run = repack("200", options);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.output, BANNER + start_text(0x200) +
                                      cache_line(optimal.cache_value, counts[optimal.cache_value]) +
                                      size_line(optimal.bitstring.size()));
            EXPECT_EQ(image(), image_with(0x200, optimal.bitstring));
            EXPECT_EQ(read_file(directory_ / "debug.bin"), optimal.bitstring);

            const RunResult unpack = run_program(
                UNPACKER_PATH,
                {"image.bin", "out.bin", "200", format("%X", static_cast<unsigned>(optimal.bitstring.size()))},
                directory_);
            EXPECT_EQ(unpack.status, 0);
            EXPECT_EQ(read_file(directory_ / "out.bin"), data_);
        }
    }
}

TEST_F(RepackerRun, OptimalKeepsTheLastBytes) {
    use_data({0x10, 0x20});  // the default mode writes 10 FF, which unpacks to 10 alone
    const RunResult run = repack("0", {"-optimal"});
    EXPECT_EQ(run.status, 0);
    const ByteVector written = image();
    const ByteVector stored(written.begin(), written.begin() + 3);
    EXPECT_EQ(decode_whole(stored), data_);
    EXPECT_EQ(run.output, BANNER + start_text(0) + cache_line(0x10, 2) + size_line(3));
}

TEST_F(RepackerRun, RoomCheck) {
    // Data where -optimal saves bytes, so that one room fits only it.
    use_data(generate("pattern", 4000, 5));
    ByteVector deltas = data_;
    const DeltaCounts counts = make_deltas(deltas);
    const CacheChoice greedy_cache = choose_cache_value(counts, false);
    const std::size_t greedy = pack_bitstring(deltas, greedy_cache.value).size();
    const OptimalBitstring optimal = pack_optimal(deltas, false);
    const std::size_t smallest = optimal.bitstring.size();
    ASSERT_LT(smallest, greedy);
    const std::string greedy_head = BANNER + start_text(0x300) + cache_line(greedy_cache.value, greedy_cache.count);
    const std::string optimal_head =
        BANNER + start_text(0x300) + cache_line(optimal.cache_value, counts[optimal.cache_value]);
    const auto hex = [](std::size_t value) { return format("%X", static_cast<unsigned>(value)); };

    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string output;  // a refusal when it holds no size line
        int status;
    };
    const std::vector<Case> cases = {
        {"room one short", {"-max=" + hex(greedy - 1)}, greedy_head + does_not_fit(greedy, unsigned(greedy - 1)), 1},
        {"room exactly", {"-max=" + hex(greedy)}, greedy_head + size_line(greedy), 0},
        {"0x prefix", {"-max=0x" + hex(greedy)}, greedy_head + size_line(greedy), 0},
        {"the optimal size is measured", {"-max=" + hex(smallest), "-optimal"}, optimal_head + size_line(smallest), 0},
        {"optimal one short", {"-optimal", "-max=" + hex(smallest - 1)}, optimal_head + does_not_fit(smallest, unsigned(smallest - 1)), 1},
        {"first -max= word counts", {"-max=1", "-max=FFFF"}, greedy_head + does_not_fit(greedy, 1), 1},
        {"later bad word ignored", {"-max=FFFF", "-max=zz"}, greedy_head + size_line(greedy), 0},
        {"leading zeros", {"-max=000000001"}, greedy_head + does_not_fit(greedy, 1), 1},
        {"0x with no digit is 0", {"-max=0x"}, greedy_head + does_not_fit(greedy, 0), 1},
        {"trailing text ignored", {"-max=3k"}, greedy_head + does_not_fit(greedy, 3), 1},
        {"all flags, eight words", {"-debug", "-max=FFFF", "-0", "-optimal"}, "", 0},
        {"unknown words at seven and eight", {"-max=FFFF", "-debug", "x", "-y"}, greedy_head + size_line(greedy), 0},
        {"no digit", {"-max="}, BANNER + "Room size error\n", 1},
        {"not hex", {"-max=zz"}, BANNER + "Room size error\n", 1},
        {"negative", {"-max=-1"}, BANNER + "Room size error\n", 1},
        {"top bit set", {"-max=80000000"}, BANNER + "Room size error\n", 1},
        {"nine digits", {"-max=123456789"}, BANNER + "Room size error\n", 1},
        {"needs the exact prefix", {"-max", "-MAX=1", "max=1"}, greedy_head + size_line(greedy), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(directory_ / "image.bin", image_);
        std::vector<std::string> options = c.options;
        if (c.status != 0) options.push_back("-debug");
        const RunResult run = repack("300", options);
        EXPECT_EQ(run.status, c.status);
        if (!c.output.empty()) {
            EXPECT_EQ(run.output, c.output);
        }
        if (c.status != 0) {
            EXPECT_EQ(image(), image_);
            if (run.output.find("Room size error") == std::string::npos) {
                // debug.bin was created before the check and stays empty.
                EXPECT_TRUE(fs::exists(directory_ / "debug.bin"));
                EXPECT_EQ(fs::file_size(directory_ / "debug.bin"), 0u);
            } else {
                EXPECT_FALSE(fs::exists(directory_ / "debug.bin"));  // refused before it
            }
        } else {
            EXPECT_NE(image(), image_);
        }
        fs::remove(directory_ / "debug.bin");
    }
}

TEST_F(RepackerRun, RoomCheckOrder) {
    use_data(generate("random", 1000, 9));
    ByteVector deltas = data_;
    const CacheChoice cache = choose_cache_value(make_deltas(deltas), false);
    const std::size_t length = pack_bitstring(deltas, cache.value).size();
    struct Case {
        const char* name;
        std::string dest;
        std::vector<std::string> options;
        std::string output_end;
    };
    const Case cases[] = {
        {"dest checked first", "-1", {"-max=zz"}, BANNER + "Destination address error\n"},
        {"room before the image end", "40000", {"-max=10"}, does_not_fit(length, 0x10)},
        {"image end without -max=", "40000", {}, "Data length error\n"},
        {"image end with room enough", "40000", {"-max=FFFFF"}, "Data length error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = repack(c.dest, c.options);
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.output.size(), c.output_end.size());
        EXPECT_EQ(run.output.substr(run.output.size() - c.output_end.size()), c.output_end);
        EXPECT_EQ(image(), image_);
    }
}

TEST_F(RepackerRun, UsageShowsTheNewFlags) {
    use_data({1, 2, 3});
    const std::string usage =
        "Usage: repacker <infile> <outfile> <dest> [-0] [-debug]\n\n"
        "  infile:   Filename of input binary\n"
        "  outfile:  Filename of ROM for output\n"
        "  dest:     Desination address (hex) for bitstring\n"
        "  -0:       Allow using 0x00 as a cache value [optional]\n"
        "            (May result in larger bitstring)\n\n"
        "  -debug:   Enable debug output [optional]\n"
        "  -optimal: Find the smallest bitstring (slower) [optional]\n"
        "  -max=N:   Refuse a bitstring longer than N bytes (hex) [optional]\n";
    for (const std::size_t extra : {std::size_t{0}, std::size_t{5}}) {  // 3 and 9 words
        const std::vector<std::string> options(extra, "-optimal");
        std::vector<std::string> arguments = {"data.bin", "image.bin"};
        if (extra > 0) arguments.push_back("0");
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult run = run_program(REPACKER_PATH, arguments, directory_);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, BANNER + usage);
    }
    EXPECT_EQ(image(), image_);
}

}  // namespace
