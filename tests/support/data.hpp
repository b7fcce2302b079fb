// Deterministic data for the tests, the benchmarks and fuzz seeds: every kind
// of data is made here, once, from a seed.  No test framework is needed, so
// that the benchmarks and the fuzz targets can use it too.
//
// Arguments come in one order: the size, the parameters of the shape, the
// seed, then parameters that have a default.  The makers keep the bytes they
// have always made: tests and benchmark figures depend on them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace bitstring::testing {

using ByteVector = std::vector<std::uint8_t>;

inline std::uint8_t low_byte(std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// ---------------------------------------------------------------- engines

// The engine of the throughput benchmark's corpus (SplitMix64): 64 bits a
// draw, a byte from the low bits.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() & 0xFF); }

private:
    std::uint64_t state_;
};

// The engine of the optimal-parse benchmark's corpus (a 64-bit LCG): 32 high
// bits a draw, a byte from bits 8 to 15 of them.
class Lcg64 {
public:
    explicit Lcg64(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 8); }

private:
    std::uint64_t state_;
};

// The tests draw from std::mt19937, whose output the standard fixes.

// ---------------------------------------------------------------- shapes

// The low byte of each of size draws of std::mt19937: the same bytes with
// every standard library (random_bytes goes through a distribution, which
// each library implements its own way).
inline ByteVector engine_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    ByteVector bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// size pseudo-random bytes, each below alphabet.
inline ByteVector random_bytes(std::size_t size, unsigned seed, unsigned alphabet = 256) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
    ByteVector data(size);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(pick(generator));
    return data;
}

// size bytes, each one of values.
inline ByteVector bytes_from(const ByteVector& values, std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    ByteVector data(size);
    for (auto& byte : data) byte = values[generator() % values.size()];
    return data;
}

// A random pattern of `period` bytes, repeated to size bytes; with
// one_edit_in = N, about one byte in N is changed.
inline ByteVector periodic(std::size_t size, std::size_t period, unsigned seed, unsigned one_edit_in = 0) {
    const ByteVector pattern = random_bytes(period, seed);
    std::mt19937 generator(seed + 1);
    std::uniform_int_distribution<unsigned> chance(0, one_edit_in == 0 ? 0 : one_edit_in - 1);
    ByteVector data(size);
    for (std::size_t i = 0; i < size; ++i) {
        const bool edited = one_edit_in != 0 && chance(generator) == 0;
        data[i] = edited ? low_byte(i * 7 + 1) : pattern[i % period];
    }
    return data;
}

// Runs of random value and of random length from 1 to longest.
inline ByteVector random_runs(std::size_t size, unsigned longest, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> run_length(1, longest);
    std::uniform_int_distribution<unsigned> value(0, 255);
    ByteVector bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), run_length(generator), low_byte(value(generator)));
    bytes.resize(size);
    return bytes;
}

// Random bytes with pieces copied from 1 to 70 bytes back, 1 to 80 long.
inline ByteVector planted_copies(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> value(0, 255);
    std::uniform_int_distribution<std::size_t> distance(1, 70);
    std::uniform_int_distribution<std::size_t> length(1, 80);
    ByteVector bytes(80);
    for (auto& byte : bytes) byte = low_byte(value(generator));
    while (bytes.size() < size) {
        const std::size_t back = distance(generator);
        for (std::size_t n = length(generator); n > 0; --n) bytes.push_back(bytes[bytes.size() - back]);
        bytes.push_back(low_byte(value(generator)));
    }
    bytes.resize(size);
    return bytes;
}

// Mostly `common`, with a random byte at about one place in `spacing`.
inline ByteVector mostly(std::size_t size, std::uint8_t common, unsigned spacing, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<unsigned> chance(0, spacing - 1);
    std::uniform_int_distribution<unsigned> value(0, 255);
    ByteVector bytes(size, common);
    for (auto& byte : bytes) {
        if (chance(generator) == 0) byte = low_byte(value(generator));
    }
    return bytes;
}

// 0, step, 2 step, ... (modulo 256), each value held `slowness` bytes.
inline ByteVector ramp(std::size_t size, std::size_t step, std::size_t slowness = 1) {
    ByteVector bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = low_byte(i / slowness * step);
    return bytes;
}

// first, first + 1, ..., last.
inline ByteVector counting(unsigned first, unsigned last) {
    ByteVector bytes;
    for (unsigned value = first; value <= last; ++value) bytes.push_back(low_byte(value));
    return bytes;
}

// The data, then `count` bytes of `filler`: a block as an image holds it,
// padded to its room or closed by a terminator.
inline ByteVector padded(ByteVector data, std::size_t count, std::uint8_t filler) {
    data.insert(data.end(), count, filler);
    return data;
}

inline ByteVector concatenated(const std::vector<ByteVector>& parts) {
    ByteVector bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Data whose deltas are the given ones (the running sum modulo 256).
inline ByteVector from_deltas(const ByteVector& deltas) {
    ByteVector data;
    std::uint8_t sum = 0;
    for (const std::uint8_t delta : deltas) data.push_back(sum = static_cast<std::uint8_t>(sum + delta));
    return data;
}

// Deterministic data of one kind: "random" (engine_bytes), "zeros", "ramp",
// "runs", "pattern" (a short pattern repeated with edits), "text" (words) or
// "tail-cache" (every delta 2: it ends in deltas equal to the cache value).
inline ByteVector generate(const std::string& kind, std::size_t size, std::uint32_t seed) {
    if (kind == "random") return engine_bytes(size, seed);
    if (kind == "zeros") return ByteVector(size, 0);
    if (kind == "ramp") return ramp(size, 1);
    if (kind == "tail-cache") return ramp(size, 2);
    std::mt19937 random(seed);
    ByteVector data;
    const auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
    while (data.size() < size) {
        if (kind == "runs") {  // the value drawn first, then the length
            const std::uint8_t value = byte();
            data.insert(data.end(), 1 + random() % 90, value);
        } else if (kind == "pattern") {
            static const ByteVector piece = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
            data.insert(data.end(), piece.begin(), piece.end());
            if (random() % 3 == 0) data.back() = byte();
        } else if (kind == "text") {
            static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta ", "the ", "a "};
            const std::string word = words[random() % std::size(words)];
            data.insert(data.end(), word.begin(), word.end());
        } else {
            return {};  // not a kind
        }
    }
    data.resize(size);
    return data;
}

// The image the command-line tests start from: 262160 (or size) engine bytes.
inline ByteVector sample_image(std::size_t size = 262160) { return engine_bytes(size, 20160); }

// ---------------------------------------------------------------- the throughput benchmark's corpus

namespace throughput_corpus {

inline ByteVector text(std::size_t size, SplitMix64& random) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
        "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
        "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we", "can",
        "her", "has", "there", "been", "if", "more", "when", "will", "would", "who", "so",
        "castle", "sword", "dungeon", "village", "merchant", "dragon", "treasure", "gate",
        "north", "travel", "return", "again", "quickly", "ancient", "hidden", "bridge"};
    ByteVector text;
    text.reserve(size + 16);
    std::size_t line_length = 0;
    while (text.size() < size) {
        const std::string word = words[random.below(std::size(words))];
        text.insert(text.end(), word.begin(), word.end());
        line_length += word.size() + 1;
        if (random.below(12) == 0) text.push_back(random.below(2) ? ',' : '.');
        if (line_length > 60) {
            text.push_back('\n');
            line_length = 0;
        } else {
            text.push_back(' ');
        }
    }
    text.resize(size);
    return text;
}

inline ByteVector random(std::size_t size, SplitMix64& random) {
    ByteVector bytes(size);
    for (auto& byte : bytes) byte = random.byte();
    return bytes;
}

// Runs of one value, mostly short, some long.
inline ByteVector runs(std::size_t size, SplitMix64& random) {
    ByteVector bytes;
    bytes.reserve(size + 512);
    while (bytes.size() < size) {
        const std::size_t length = random.below(4) == 0 ? 32 + random.below(480) : 1 + random.below(24);
        bytes.insert(bytes.end(), length, random.byte());
    }
    bytes.resize(size);
    return bytes;
}

// 8x8 tiles of one byte per pixel from a 4-colour palette: rows repeat
// within a tile, and many tiles repeat earlier ones.
inline ByteVector tiles(std::size_t size, SplitMix64& random) {
    const std::uint8_t palette[4] = {0x00, 0x11, 0x2A, 0x3F};
    ByteVector bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        const std::size_t tiles_so_far = bytes.size() / 64;
        if (tiles_so_far > 0 && random.below(3) == 0) {
            const std::size_t earlier = tiles_so_far - 1 - random.below(std::min<std::size_t>(tiles_so_far, 32));
            for (std::size_t i = 0; i < 64; ++i) bytes.push_back(bytes[earlier * 64 + i]);
            continue;
        }
        std::uint8_t row[8];
        for (std::size_t line = 0; line < 8; ++line) {
            if (line == 0 || random.below(3) == 0) {
                for (auto& pixel : row) pixel = palette[random.below(4)];
            }
            bytes.insert(bytes.end(), row, row + 8);
        }
    }
    bytes.resize(size);
    return bytes;
}

// 4 KiB pieces of the four other kinds in turn.
inline ByteVector mixed(std::size_t size, SplitMix64& random) {
    constexpr std::size_t piece_size = 4096;
    ByteVector (*const makers[])(std::size_t, SplitMix64&) = {text, tiles, runs, throughput_corpus::random};
    ByteVector bytes;
    bytes.reserve(size + piece_size);
    for (std::size_t piece = 0; bytes.size() < size; ++piece) {
        const ByteVector part = makers[piece % 4](piece_size, random);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    bytes.resize(size);
    return bytes;
}

struct Kind {
    const char* name;
    ByteVector (*make)(std::size_t, SplitMix64&);
};
inline constexpr Kind KINDS[] = {
    {"text", text}, {"random", throughput_corpus::random}, {"runs", runs}, {"tiles", tiles}, {"mixed", mixed}};

// The corpus file of one kind and size: its own seed for each size.
inline ByteVector file(const Kind& kind, std::size_t size) {
    SplitMix64 random(0xB175 + size);
    return kind.make(size, random);
}

}  // namespace throughput_corpus

// ---------------------------------------------------------------- the optimal-parse benchmark's corpus

// Each kind has a fixed seed of its own.
namespace optimal_corpus {

inline ByteVector text(std::size_t size) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with",
        "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
        "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
        "castle", "sword", "dragon", "village", "treasure", "journey", "ancient", "king",
        "shadow", "forest", "mountain", "river", "crystal", "warrior", "magic", "quest"};
    Lcg64 random(1);
    std::string out;
    while (out.size() < size) {
        out += words[random.below(static_cast<std::uint32_t>(std::size(words)))];
        const std::uint32_t mark = random.below(16);
        out += mark == 0 ? ". " : mark == 1 ? ", " : mark == 2 ? "\n" : " ";
    }
    return ByteVector(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

inline ByteVector random(std::size_t size) {
    Lcg64 random(2);
    ByteVector out(size);
    for (auto& byte : out) byte = random.byte();
    return out;
}

inline ByteVector runs(std::size_t size) {
    Lcg64 random(3);
    ByteVector out;
    while (out.size() < size) out.insert(out.end(), 1 + random.below(200), random.byte());
    out.resize(size);
    return out;
}

// 16-byte 8x8 two-bit tiles: a small set of base tiles, each used with a
// few pixels changed, as a tile sheet with repeated and edited tiles looks.
inline ByteVector tiles(std::size_t size) {
    Lcg64 random(4);
    std::vector<ByteVector> base(24, ByteVector(16));
    for (auto& tile : base) {
        for (std::size_t row = 0; row < 16; row += 2) {
            const std::uint8_t plane = random.below(3) == 0 ? random.byte() : std::uint8_t{0};
            tile[row] = plane;
            tile[row + 1] = random.below(2) == 0 ? plane : std::uint8_t{0xFF};
        }
    }
    ByteVector out;
    while (out.size() < size) {
        ByteVector tile = base[random.below(static_cast<std::uint32_t>(base.size()))];
        if (random.below(3) == 0) tile[random.below(16)] ^= static_cast<std::uint8_t>(1u << random.below(8));
        out.insert(out.end(), tile.begin(), tile.end());
    }
    out.resize(size);
    return out;
}

// Many short repeats: 2- to 4-byte pieces from a small dictionary, the way
// script text with control codes and table data looks.
inline ByteVector short_repeats(std::size_t size) {
    Lcg64 random(5);
    std::vector<ByteVector> pieces(12);
    for (auto& piece : pieces) {
        piece.resize(2 + random.below(3));
        for (auto& byte : piece) byte = static_cast<std::uint8_t>(0x40 + random.below(48));
    }
    ByteVector out;
    while (out.size() < size) {
        const ByteVector& piece = pieces[random.below(static_cast<std::uint32_t>(pieces.size()))];
        out.insert(out.end(), piece.begin(), piece.end());
        if (random.below(4) == 0) out.push_back(random.byte());
    }
    out.resize(size);
    return out;
}

// Quarters of text, tiles, runs and random bytes, the rest short repeats.
inline ByteVector mixed(std::size_t size) {
    ByteVector out;
    const std::size_t quarter = size / 4;
    for (const auto& make : {text, tiles, runs, optimal_corpus::random}) {
        const ByteVector part = make(quarter);
        out.insert(out.end(), part.begin(), part.end());
    }
    const ByteVector rest = short_repeats(size - out.size());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct Kind {
    const char* name;
    ByteVector (*make)(std::size_t);
};
inline constexpr Kind KINDS[] = {{"text", text},   {"random", optimal_corpus::random},
                                 {"runs", runs},   {"tiles", tiles},
                                 {"mixed", mixed}, {"short-repeats", short_repeats}};

}  // namespace optimal_corpus

}  // namespace bitstring::testing
