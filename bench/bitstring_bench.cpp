// Benchmark driver: makes its own corpus, times the exhaustive and the fast
// encoder in process, the repacker and unpacker as whole processes, and
// common compressors on the same files, and prints the results as tables.
//
// Usage: bitstring_bench [repacker-path unpacker-path]
//        bitstring_bench --write-corpus directory
//        bitstring_bench --peak-memory output-file command... (used by itself)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "copy_search.hpp"
#include "bitstring/format.hpp"
#include "encoder.hpp"
#include "support/data.hpp"
#include "support/exhaustive_search.hpp"
#include "support/files.hpp"
#include "support/process.hpp"

namespace {

using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;
constexpr std::size_t SIZES[] = {8 * KIB, MIB, 16 * MIB};
constexpr std::size_t EXHAUSTIVE_MAX_SIZE = MIB;  // the exhaustive encoder is too slow beyond

// The corpus: text, random, runs, tiles and mixed files, each made from its
// own seed (support/data.hpp).
using testing::throughput_corpus::Kind;
using testing::throughput_corpus::KINDS;

// ---------------------------------------------------------------- timing

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best time of repeated runs, each of which times itself: at least
// `min_runs`, then until `budget` seconds have gone by.
template <class TimedRun>
double best_time(TimedRun timed_run, int min_runs, double budget) {
    double best = 1e30;
    const auto started = Clock::now();
    for (int run = 0; run < min_runs || seconds_since(started) < budget; ++run) {
        best = std::min(best, timed_run());
    }
    return best;
}

ByteVector encode(const ByteVector& data, GreedyPass pass) {
    ByteVector deltas = data;
    const DeltaCounts counts = make_deltas(deltas);
    return pack_bitstring(deltas, choose_cache_value(counts, false).value, pass);
}

// The whole in-process encode, delta pass included; the copy of the input
// it works on is made outside the timed part.
double time_encoder(const ByteVector& data, GreedyPass pass, int min_runs, double budget) {
    ByteVector deltas(data.size());
    return best_time(
        [&] {
            std::copy(data.begin(), data.end(), deltas.begin());
            const auto start = Clock::now();
            const DeltaCounts counts = make_deltas(deltas);
            const ByteVector bitstring =
                pack_bitstring(deltas, choose_cache_value(counts, false).value, pass);
            const double seconds = seconds_since(start);
            if (bitstring.empty()) std::abort();  // keeps the work from being dropped
            return seconds;
        },
        min_runs, budget);
}

// ---------------------------------------------------------------- processes

// Runs a program with its standard output and error going to `output`.
testing::RunResult run_process(const std::vector<std::string>& command, const std::string& output) {
    testing::RunOptions options;
    options.stdout_file = output;
    options.stderr_file = output;
    testing::RunResult result = testing::run_program(command, options);
    if (!result.error.empty()) std::fprintf(stderr, "note: %s\n", result.error.c_str());
    return result;
}

// A child's peak memory also counts the memory of the process it was started
// from, so the peak is measured through a fresh copy of this small program
// (see peak_memory_main), which starts the command itself.
long peak_memory_kib(const std::vector<std::string>& command, const std::string& output,
                     const fs::path& scratch) {
    std::vector<std::string> measured = {"/proc/self/exe", "--peak-memory", output};
    measured.insert(measured.end(), command.begin(), command.end());
    const fs::path report = scratch / "peak.txt";
    run_process(measured, report.string());
    std::ifstream file(report);
    long peak_kib = -1;
    file >> peak_kib;
    return peak_kib;
}

int peak_memory_main(int argc, char** argv) {
    const std::vector<std::string> command(argv + 3, argv + argc);
    std::printf("%ld\n", run_process(command, argv[2]).peak_kib);
    return 0;
}

// A command and the file its standard output goes to.
struct Run {
    std::vector<std::string> command;
    std::string output;
};

// Best wall time of each run over several rounds, the runs in turn so that a
// busy spell of the machine falls on all of them alike; the status is that
// of the last round.
std::vector<testing::RunResult> best_process_runs(const std::vector<Run>& runs, int rounds) {
    std::vector<testing::RunResult> best(runs.size());
    for (auto& result : best) result.seconds = 1e30;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const testing::RunResult result = run_process(runs[i].command, runs[i].output);
            best[i].status = result.status;
            best[i].seconds = std::min(best[i].seconds, result.seconds);
        }
    }
    return best;
}

// Median wall times of several commands, run in turn so that a busy spell
// of the machine falls on all of them alike.
std::vector<double> median_process_times(const std::vector<std::vector<std::string>>& commands,
                                         const std::string& output, int runs) {
    std::vector<std::vector<double>> times(commands.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            times[i].push_back(run_process(commands[i], output).seconds);
        }
    }
    std::vector<double> medians;
    for (auto& samples : times) {
        std::sort(samples.begin(), samples.end());
        medians.push_back(samples[samples.size() / 2]);
    }
    return medians;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "";
    std::size_t begin = 0;
    while (begin <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', begin), directories.size());
        const fs::path candidate = fs::path(directories.substr(begin, end - begin)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

void write_blank_image(const fs::path& path) {
    testing::write_bytes(path, ByteVector(static_cast<std::size_t>(ROM_IMAGE_SIZE), 0));
}

// ---------------------------------------------------------------- measuring

struct Compressor {
    const char* label;
    std::vector<std::string> command;  // the input file name is appended
};

const std::vector<Compressor> COMPRESSORS = {
    {"zstd -1", {"zstd", "-1", "-T1", "-q", "-c"}},  // single-threaded, as our tools are
    {"lz4 -1", {"lz4", "-1", "-q", "-c"}},
    {"gzip -6", {"gzip", "-6", "-c"}},
};

struct ToolFigures {
    double seconds = 0;
    std::uintmax_t output_size = 0;
};

struct FileFigures {
    const char* kind = "";
    std::size_t size = 0;
    std::size_t bitstring_size = 0;
    bool exact = true;                   // fast and exhaustive bitstrings identical
    std::optional<double> exhaustive;    // seconds
    double fast = 0;                     // seconds
    testing::RunResult repacker;
    long optimal_peak_kib = 0;  // the repacker with -optimal
    std::vector<std::optional<ToolFigures>> compressors;  // one per COMPRESSORS entry
};

struct Paths {
    std::string repacker;
    std::string unpacker;
    fs::path scratch;
};

// The machine may be shared: the best of several runs is the figure kept.
int process_runs(std::size_t size) { return size <= 8 * KIB ? 30 : size <= MIB ? 7 : 5; }
// In process: the same number of runs for 1 MiB and 16 MiB, so that their
// best times compare (more runs would find a quieter moment more often); the
// small files run for a while instead.
int encoder_runs(std::size_t size) { return size <= 8 * KIB ? 1 : 7; }
double encoder_budget(std::size_t size) { return size <= 8 * KIB ? 0.3 : 0.0; }  // seconds

FileFigures measure_file(const Kind& kind, std::size_t size, const Paths& paths,
                         const std::vector<bool>& installed) {
    FileFigures figures;
    figures.kind = kind.name;
    figures.size = size;
    const ByteVector data = testing::throughput_corpus::file(kind, size);

    const ByteVector bitstring = encode(data, nullptr);
    figures.bitstring_size = bitstring.size();
    figures.fast = time_encoder(data, nullptr, encoder_runs(size), encoder_budget(size));
    if (size <= EXHAUSTIVE_MAX_SIZE) {
        figures.exact = encode(data, oracle::greedy_pass) == bitstring;
        figures.exhaustive =
            time_encoder(data, oracle::greedy_pass, encoder_runs(size), encoder_budget(size));
    }

    const fs::path input = paths.scratch / "input.bin";
    const fs::path image = paths.scratch / "image.bin";
    const std::string discard = (paths.scratch / "stdout.txt").string();
    testing::write_bytes(input, data);
    write_blank_image(image);
    const std::vector<std::string> pack = {paths.repacker, input.string(), image.string(), "0"};
    const std::string packed = (paths.scratch / "packed.out").string();
    std::vector<Run> runs = {{pack, discard}};
    for (std::size_t tool = 0; tool < COMPRESSORS.size(); ++tool) {
        if (!installed[tool]) continue;
        // Each tool writes its own output file, so that its size can be read.
        runs.push_back({COMPRESSORS[tool].command, packed + std::to_string(tool)});
        runs.back().command.push_back(input.string());
    }
    const std::vector<testing::RunResult> results = best_process_runs(runs, process_runs(size));
    figures.repacker = results[0];
    figures.repacker.peak_kib = peak_memory_kib(pack, discard, paths.scratch);
    std::vector<std::string> pack_optimal = pack;
    pack_optimal.push_back("-optimal");
    figures.optimal_peak_kib = peak_memory_kib(pack_optimal, discard, paths.scratch);
    std::size_t next = 1;
    for (std::size_t tool = 0; tool < COMPRESSORS.size(); ++tool) {
        if (!installed[tool]) {
            figures.compressors.emplace_back();
            continue;
        }
        figures.compressors.push_back(
            ToolFigures{results[next++].seconds, fs::file_size(packed + std::to_string(tool))});
    }
    return figures;
}

// ---------------------------------------------------------------- printing

double megabytes_per_second(std::size_t size, double seconds) {
    return static_cast<double>(size) / 1e6 / seconds;
}

std::string size_label(std::size_t size) {
    return size >= MIB ? std::to_string(size / MIB) + " MiB" : std::to_string(size / KIB) + " KiB";
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void print_speed_table(const std::vector<FileFigures>& files) {
    std::printf("\nThroughput in MB/s (10^6 bytes of input per second, best of several runs).\n"
                "x ours = that tool's MB/s divided by the repacker process's MB/s.\n\n");
    std::printf("%-7s %7s %10s %9s %8s %9s %-8s", "file", "size", "exhaust.", "fast", "fast/exh",
                "repacker", "status");
    for (const auto& tool : COMPRESSORS) std::printf(" %9s %7s", tool.label, "x ours");
    std::printf("\n");
    for (const FileFigures& file : files) {
        const double repacker_speed = megabytes_per_second(file.size, file.repacker.seconds);
        std::printf("%-7s %7s %10s %9.1f %8s %9.1f %-8s", file.kind, size_label(file.size).c_str(),
                    file.exhaustive ? fixed(megabytes_per_second(file.size, *file.exhaustive), 2).c_str() : "-",
                    megabytes_per_second(file.size, file.fast),
                    file.exhaustive ? fixed(*file.exhaustive / file.fast, 0).c_str() : "-",
                    repacker_speed,
                    file.repacker.status == 0 ? "written" : file.repacker.status == 1 ? "refused" : "FAILED");
        for (const auto& tool : file.compressors) {
            if (!tool) {
                std::printf(" %9s %7s", "n/a", "");
                continue;
            }
            const double speed = megabytes_per_second(file.size, tool->seconds);
            std::printf(" %9.1f %7s", speed, (fixed(speed / repacker_speed, 2) + "x").c_str());
        }
        std::printf("%s\n", file.exact ? "" : "  BITSTRINGS DIFFER");
    }
}

void print_size_table(const std::vector<FileFigures>& files) {
    std::printf("\nOutput size as %% of input, and the repacker's peak memory: default mode (limit:\n"
                "input + 16 MiB) and -optimal (with its bytes per input byte).\n\n");
    std::printf("%-7s %7s %10s %10s", "file", "size", "bitstring", "bitstr. %");
    for (const auto& tool : COMPRESSORS) std::printf(" %8s", tool.label);
    std::printf(" %10s %10s %12s %8s\n", "peak MiB", "limit MiB", "optimal MiB", "B/byte");
    for (const FileFigures& file : files) {
        const double size = static_cast<double>(file.size);
        std::printf("%-7s %7s %10zu %9.1f%%", file.kind, size_label(file.size).c_str(),
                    file.bitstring_size, 100.0 * static_cast<double>(file.bitstring_size) / size);
        for (const auto& tool : file.compressors) {
            if (tool) {
                std::printf(" %7.1f%%", 100.0 * static_cast<double>(tool->output_size) / size);
            } else {
                std::printf(" %8s", "n/a");
            }
        }
        const double peak = static_cast<double>(file.repacker.peak_kib) / 1024.0;
        const double limit = size / static_cast<double>(MIB) + 16.0;
        const double optimal_peak = static_cast<double>(file.optimal_peak_kib) / 1024.0;
        std::printf(" %10.1f %10.1f %12.1f %8.1f%s\n", peak, limit, optimal_peak,
                    optimal_peak * static_cast<double>(MIB) / size, peak > limit ? "  OVER" : "");
    }
}

void print_growth_table(const std::vector<FileFigures>& files) {
    std::printf("\nTime for 16 MiB divided by time for 1 MiB (16 is linear; the target is at most 20).\n\n");
    std::printf("%-7s %9s %9s", "file", "fast", "repacker");
    for (const auto& tool : COMPRESSORS) std::printf(" %8s", tool.label);
    std::printf("\n");
    std::map<std::string, std::map<std::size_t, const FileFigures*>> by_kind;
    for (const FileFigures& file : files) by_kind[file.kind][file.size] = &file;
    for (const Kind& kind : KINDS) {
        const FileFigures& small = *by_kind[kind.name][MIB];
        const FileFigures& large = *by_kind[kind.name][16 * MIB];
        std::printf("%-7s %9.1f %9.1f", kind.name, large.fast / small.fast,
                    large.repacker.seconds / small.repacker.seconds);
        for (std::size_t tool = 0; tool < COMPRESSORS.size(); ++tool) {
            if (small.compressors[tool] && large.compressors[tool]) {
                std::printf(" %8.1f", large.compressors[tool]->seconds / small.compressors[tool]->seconds);
            } else {
                std::printf(" %8s", "n/a");
            }
        }
        std::printf("\n");
    }
}

// Every search variant's greedy pass in process, on the 1 MiB files.
void print_variant_table() {
    std::printf("\nIn-process MB/s of each search variant's greedy pass (delta pass included), 1 MiB files.\n\n");
    std::printf("%-7s", "file");
    for (const SearchVariant& variant : search_variants()) std::printf(" %9s", variant.name);
    std::printf("\n");
    for (const Kind& kind : KINDS) {
        const ByteVector data = testing::throughput_corpus::file(kind, MIB);
        std::printf("%-7s", kind.name);
        for (const SearchVariant& variant : search_variants()) {
            std::printf(" %9.1f", megabytes_per_second(MIB, time_encoder(data, variant.greedy_pass, 5, 0.0)));
        }
        std::printf("\n");
    }
}

// Whole-process cost of both tools on one typical 8 KiB block, next to cat.
void print_startup_table(const Paths& paths) {
    constexpr int runs = 101;
    const ByteVector block = testing::throughput_corpus::file({"tiles", testing::throughput_corpus::tiles}, 8 * KIB);
    const fs::path input = paths.scratch / "block.bin";
    const fs::path image = paths.scratch / "image.bin";
    const std::string output = (paths.scratch / "stdout.txt").string();
    const std::string unpacked = (paths.scratch / "unpacked.bin").string();
    testing::write_bytes(input, block);
    write_blank_image(image);
    char length_hex[16];  // the unpacker takes the length in hex
    std::snprintf(length_hex, sizeof length_hex, "%zx", encode(block, nullptr).size());
    const std::vector<std::string> pack = {paths.repacker, input.string(), image.string(), "0"};
    const std::vector<std::string> unpack = {paths.unpacker, image.string(), unpacked, "0",
                                             length_hex};
    const bool packed = run_process(pack, output).status == 0;
    const bool unpacked_ok = run_process(unpack, output).status == 0;

    std::printf("\nWhole-process cost on an 8 KiB tiles block (median of %d runs in turn, milliseconds).\n\n",
                runs);
    std::printf("%-10s %8s %7s\n", "program", "ms", "x cat");
    const std::vector<double> medians =
        median_process_times({{"cat", input.string()}, pack, unpack}, output, runs);
    std::printf("%-10s %8.3f\n", "cat", 1e3 * medians[0]);
    std::printf("%-10s %8.3f %6.2fx%s\n", "repacker", 1e3 * medians[1], medians[1] / medians[0],
                packed ? "" : "  (FAILED)");
    std::printf("%-10s %8.3f %6.2fx%s\n", "unpacker", 1e3 * medians[2], medians[2] / medians[0],
                unpacked_ok ? "" : "  (FAILED)");
}

}  // namespace

// Writes every corpus file into a directory, for profiling by hand.
int write_corpus_main(const fs::path& directory) {
    fs::create_directories(directory);
    for (std::size_t size : SIZES) {
        for (const Kind& kind : KINDS) {
            testing::write_bytes(directory / (std::string(kind.name) + "-" + std::to_string(size) + ".bin"),
                                 testing::throughput_corpus::file(kind, size));
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--peak-memory") return peak_memory_main(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--write-corpus") return write_corpus_main(argv[2]);
    Paths paths{BITSTRING_REPACKER_PATH, BITSTRING_UNPACKER_PATH, {}};
    if (argc == 3) {
        paths.repacker = argv[1];
        paths.unpacker = argv[2];
    }
    // On a tmpfs where there is one, so that writing the image costs no
    // flush to a disk, for the repacker and the other tools alike.
    char shm_template[] = "/dev/shm/bitstring-bench-XXXXXX";
    char tmp_template[] = "/tmp/bitstring-bench-XXXXXX";
    char* scratch_template = fs::is_directory("/dev/shm") ? shm_template : tmp_template;
    if (!mkdtemp(scratch_template)) return 1;
    paths.scratch = scratch_template;

    std::printf("Bitstring benchmark: %u hardware threads, fast search variant \"%s\".\n",
                std::thread::hardware_concurrency(), search_variants().back().name);
    std::vector<bool> installed;
    for (const auto& tool : COMPRESSORS) {
        installed.push_back(on_path(tool.command.front()));
        if (!installed.back()) std::printf("Note: %s is not installed; its columns show n/a.\n", tool.label);
    }
    std::fflush(stdout);

    std::vector<FileFigures> files;
    for (std::size_t size : SIZES) {
        for (const Kind& kind : KINDS) {
            files.push_back(measure_file(kind, size, paths, installed));
        }
    }
    print_speed_table(files);
    print_size_table(files);
    print_growth_table(files);
    print_variant_table();
    print_startup_table(paths);
    std::printf("\nThe repacker writes at offset 0 of a blank 262160-byte image; \"refused\" means the\n"
                "bitstring did not fit the image, which the repacker tells only after encoding all\n"
                "of it, so its time still covers the whole encode.  Files are written in %s.\n",
                paths.scratch.parent_path().c_str());
    fs::remove_all(paths.scratch);
    return 0;
}
