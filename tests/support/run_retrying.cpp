// Runs one command as the tests run a tool under a runner such as Wine: in
// the current directory, with the retry rule of runner_retry.hpp, so that
// scripts need not state that rule themselves.
//
// Usage: run_retrying STDOUT-FILE STDERR-FILE COMMAND [ARGUMENT...]
//
// Exits with the command's status; when the command could not be run as a
// run (not started, or over its time limit), says why on stderr and exits
// with 125.
#include <cstdio>
#include <string>
#include <vector>

#include "support/runner_retry.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: run_retrying STDOUT-FILE STDERR-FILE COMMAND [ARGUMENT...]\n");
        return 125;
    }
    const std::vector<std::string> command(argv + 3, argv + argc);
    bitstring::testing::RunOptions options;
    options.stdout_file = argv[1];
    options.stderr_file = argv[2];
    std::string label;
    for (const std::string& word : command) label += (label.empty() ? "" : " ") + word;
    const bitstring::testing::RunResult result = bitstring::testing::run_retrying(command, options, label);
    if (!result.error.empty()) {
        std::fprintf(stderr, "run_retrying: %s\n", result.error.c_str());
        return 125;
    }
    return result.status;
}
