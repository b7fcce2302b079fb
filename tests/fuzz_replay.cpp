// Replays a fuzz target's seed corpus without libFuzzer: every file in the
// given directories (or the given files) goes through the target's
// LLVMFuzzerTestOneInput once, in name order.  A broken property aborts, as
// under libFuzzer; the input that broke it is named on stderr first.
//
// Usage: fuzz_replay_<target> CORPUS-DIRECTORY-OR-FILE...
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The input being run, for the abort handler; made before the run, as the
// handler may only write it out.
std::string current_input_line;

void name_current_input(int signal_number) {
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, current_input_line.data(), current_input_line.size());
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::vector<fs::path> inputs_of(const fs::path& argument) {
    if (!fs::is_directory(argument)) return {argument};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argument)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY-OR-FILE...\n", argv[0]);
        return 2;
    }
    std::signal(SIGABRT, name_current_input);
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        if (!fs::exists(argv[i])) {
            std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 2;
        }
        for (const fs::path& input : inputs_of(argv[i])) {
            const bitstring::testing::ByteVector bytes = bitstring::testing::read_bytes(input);
            current_input_line = "while running the input " + input.string() + "\n";
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 2;
    }
    std::printf("%zu inputs ran without a broken property\n", count);
    return 0;
}
