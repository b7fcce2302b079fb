// Size and time of the default (greedy) mode against -optimal, per corpus
// file and in total, at two block sizes.  Every corpus file is generated from
// a fixed seed, so the figures are the same on every run but the times.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "encoder.hpp"
#include "optimal.hpp"

namespace {

using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;

// A small deterministic generator (64-bit LCG, high bits out).
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 8); }

private:
    std::uint64_t state_;
};

ByteVector text(std::size_t size) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with",
        "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
        "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
        "castle", "sword", "dragon", "village", "treasure", "journey", "ancient", "king",
        "shadow", "forest", "mountain", "river", "crystal", "warrior", "magic", "quest"};
    Generator random(1);
    std::string out;
    while (out.size() < size) {
        out += words[random.below(sizeof words / sizeof words[0])];
        const std::uint32_t mark = random.below(16);
        out += mark == 0 ? ". " : mark == 1 ? ", " : mark == 2 ? "\n" : " ";
    }
    return ByteVector(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

ByteVector random_bytes(std::size_t size) {
    Generator random(2);
    ByteVector out(size);
    for (auto& byte : out) byte = random.byte();
    return out;
}

ByteVector runs(std::size_t size) {
    Generator random(3);
    ByteVector out;
    while (out.size() < size) out.insert(out.end(), 1 + random.below(200), random.byte());
    out.resize(size);
    return out;
}

// 16-byte 8x8 two-bit tiles: a small set of base tiles, each used with a
// few pixels changed, as a tile sheet with repeated and edited tiles looks.
ByteVector tiles(std::size_t size) {
    Generator random(4);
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
ByteVector short_repeats(std::size_t size) {
    Generator random(5);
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

// Quarters of the others, one after the other.
ByteVector mixed(std::size_t size) {
    ByteVector out;
    const std::size_t quarter = size / 4;
    for (const auto& make : {text, tiles, runs, random_bytes}) {
        const ByteVector part = make(quarter);
        out.insert(out.end(), part.begin(), part.end());
    }
    const ByteVector rest = short_repeats(size - out.size());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct Corpus {
    const char* name;
    ByteVector (*make)(std::size_t);
};

const Corpus CORPUS[] = {{"text", text},   {"random", random_bytes},
                         {"runs", runs},   {"tiles", tiles},
                         {"mixed", mixed}, {"short-repeats", short_repeats}};

// Best of a few runs, in milliseconds, and the bitstring's length.
struct Measure {
    std::size_t length = 0;
    double milliseconds = 0;
};

Measure measure(const std::function<std::size_t()>& pack, int rounds) {
    Measure result;
    result.milliseconds = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        result.length = pack();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        result.milliseconds = std::min(result.milliseconds, took.count());
    }
    return result;
}

void report(std::size_t block_size, int rounds) {
    std::printf("\nBlock of %zu bytes (times: best of %d runs)\n", block_size, rounds);
    std::printf("%-14s %9s %9s %8s %11s %11s %7s\n", "file", "default", "optimal", "saving",
                "default ms", "optimal ms", "ratio");
    Measure total_default;
    Measure total_optimal;
    for (const Corpus& file : CORPUS) {
        const ByteVector data = file.make(block_size);
        // Both modes start from the data, as the packer does.
        const Measure greedy = measure(
            [&] {
                ByteVector work = data;
                const DeltaCounts counts = make_deltas(work);
                return pack_bitstring(work, choose_cache_value(counts, false).value).size();
            },
            rounds);
        const Measure optimal = measure(
            [&] {
                ByteVector work = data;
                make_deltas(work);
                return pack_optimal(work, false).bitstring.size();
            },
            rounds);
        total_default.length += greedy.length;
        total_default.milliseconds += greedy.milliseconds;
        total_optimal.length += optimal.length;
        total_optimal.milliseconds += optimal.milliseconds;
        std::printf("%-14s %9zu %9zu %7.2f%% %11.2f %11.2f %6.1fx\n", file.name, greedy.length,
                    optimal.length,
                    100.0 * (static_cast<double>(greedy.length) - static_cast<double>(optimal.length)) /
                        static_cast<double>(greedy.length),
                    greedy.milliseconds, optimal.milliseconds,
                    optimal.milliseconds / greedy.milliseconds);
    }
    std::printf("%-14s %9zu %9zu %7.2f%% %11.2f %11.2f %6.1fx\n", "total", total_default.length,
                total_optimal.length,
                100.0 * (static_cast<double>(total_default.length) -
                         static_cast<double>(total_optimal.length)) /
                    static_cast<double>(total_default.length),
                total_default.milliseconds, total_optimal.milliseconds,
                total_optimal.milliseconds / total_default.milliseconds);
}

}  // namespace

int main() {
    std::printf("In process; the target for -optimal is at most 4x the default mode's time.\n");
    report(1024 * 1024, 3);
    report(64 * 1024, 5);
    report(8 * 1024, 20);
    return 0;
}
