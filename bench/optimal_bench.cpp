// Size and time of the default (greedy) mode against -optimal, per corpus
// file and in total, at two block sizes, and -optimal's peak memory per input
// byte.  Every corpus file is generated from a fixed seed, so the figures are
// the same on every run but the times.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "encoder.hpp"
#include "optimal.hpp"
#include "support/data.hpp"

namespace {

using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;

// The corpus: text, random, runs, tiles, mixed and short-repeats blocks,
// each kind from a fixed seed of its own (support/data.hpp).
using testing::optimal_corpus::KINDS;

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
    for (const auto& file : KINDS) {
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
                return pack_optimal(work, false).value().bitstring.size();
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

// ---------------------------------------------------------------- memory

// Peak resident memory of this process so far, in bytes.
long peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;  // Linux counts in KiB
}

// -optimal's peak memory per input byte on one block: a child process makes
// the data, notes its peak, packs, and reports how much the peak grew.  The
// data itself (one byte per input byte, held by the packer for the whole run)
// is counted in too.  Run while this process is still small, since a child
// starts with its parent's peak.
double optimal_bytes_per_input_byte(const testing::optimal_corpus::Kind& file, std::size_t block_size) {
    int report_pipe[2];
    if (pipe(report_pipe) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(report_pipe[0]);
        ByteVector work = file.make(block_size);
        work.shrink_to_fit();
        const long before = peak_resident_bytes();
        make_deltas(work);
        const std::size_t length = pack_optimal(work, false).value().bitstring.size();
        const double grown = static_cast<double>(peak_resident_bytes() - before);
        const double per_byte = grown / static_cast<double>(block_size) + 1.0;
        const bool written = write(report_pipe[1], &per_byte, sizeof per_byte) == sizeof per_byte;
        _exit(written && length > 0 ? 0 : 1);
    }
    close(report_pipe[1]);
    double per_byte = -1;
    if (child < 0 || read(report_pipe[0], &per_byte, sizeof per_byte) != sizeof per_byte) per_byte = -1;
    close(report_pipe[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return per_byte;
}

void report_memory(std::size_t block_size) {
    std::printf("\n-optimal's peak memory on a block of %zu MiB, in bytes per input byte\n"
                "(the data included; measured as the growth of a child process's peak RSS)\n",
                block_size >> 20);
    for (const auto& file : KINDS) {
        std::printf("%-14s %6.2f\n", file.name, optimal_bytes_per_input_byte(file, block_size));
    }
}

}  // namespace

int main() {
    report_memory(32 << 20);  // first, while this process is small
    std::printf("In process; the target for -optimal is at most 4x the default mode's time.\n");
    report(1024 * 1024, 3);
    report(64 * 1024, 5);
    report(8 * 1024, 20);
    return 0;
}
