// The native side of the module benchmark (bench/module_bench.mjs): times
// the C interface's pack and unpack in process on one file, in every mode,
// and writes each mode's bitstring for the module's to be compared with.
//
// Usage: c_interface_bench FILE OUTPUT-DIRECTORY
// Prints one line per mode: "FLAGS PACK-SECONDS UNPACK-SECONDS", each the
// best of at least three runs and of as many as fit in half a second, and
// writes the bitstring of flags F to OUTPUT-DIRECTORY/F.bin.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitstring/bitstring.h"
#include "support/files.hpp"

namespace {

using ByteVector = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr unsigned MODES[] = {0, BITSTRING_ALLOW_ZERO, BITSTRING_OPTIMAL, BITSTRING_ALLOW_ZERO | BITSTRING_OPTIMAL};
constexpr int MIN_RUNS = 3;
constexpr double BUDGET_SECONDS = 0.5;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best time of `call`, which returns false when it fails.
template <class Call>
double best_time(Call call) {
    double best = 1e30;
    const auto started = Clock::now();
    for (int run = 0; run < MIN_RUNS || seconds_since(started) < BUDGET_SECONDS; ++run) {
        const auto start = Clock::now();
        if (!call()) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: c_interface_bench FILE OUTPUT-DIRECTORY\n");
        return 2;
    }
    const ByteVector data = bitstring::testing::read_bytes(argv[1]);
    const std::filesystem::path output_directory = argv[2];
    for (const unsigned flags : MODES) {
        ByteVector bitstring(bitstring_pack_bound(data.size(), flags));
        bitstring_info info{};
        const double pack_seconds = best_time([&] {
            return bitstring_pack(data.data(), data.size(), flags, bitstring.data(), bitstring.size(), &info) ==
                   BITSTRING_OK;
        });
        bitstring.resize(info.length);
        ByteVector unpacked(data.size());
        std::size_t produced = 0;
        const double unpack_seconds = best_time([&] {
            return bitstring_unpack(bitstring.data(), bitstring.size(), bitstring.size(), unpacked.data(),
                                    unpacked.size(), &produced) == BITSTRING_OK;
        });
        if (pack_seconds < 0 || unpack_seconds < 0 || unpacked != data) {
            std::fprintf(stderr, "c_interface_bench: %s does not pack and unpack with flags %u\n", argv[1], flags);
            return 1;
        }
        bitstring::testing::write_bytes(output_directory / (std::to_string(flags) + ".bin"), bitstring);
        std::printf("%u %.9f %.9f\n", flags, pack_seconds, unpack_seconds);
    }
    return 0;
}
