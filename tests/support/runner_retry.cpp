/*
 * Repeats a command whose run the runner spoiled. run_retrying copies the working directory aside,
 * then after each run asks runner_broke, which judges by status and captured text. A broken run
 * has the directory restored before the next.
 */
#include "support/runner_retry.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/files.hpp"

namespace bitstring::testing {

namespace fs = std::filesystem;

bool runner_broke(const RunResult& result) {
    if (result.timed_out) return false;
    const bool loader_failed_at_exit =
        result.status == 127 && result.err.find("Inconsistency detected by ld.so") != std::string::npos;
    // A program that run_program could not start has status -1 and no output, so it counts here;
    // status 0 without output does not.
    const bool not_started = result.status != 0 && result.out.empty();
    return loader_failed_at_exit || not_started;
}

RunResult run_retrying(const std::vector<std::string>& command, RunOptions options, std::string_view label) {
    options.read_output = true;  // the rule looks at both
    const fs::path directory = options.cwd.empty() ? fs::current_path() : options.cwd;
    const TemporaryDirectory before_run("bitstring-before-run");
    copy_entries(directory, before_run.path());
    for (int attempt = 1;; ++attempt) {
        RunResult result = run_program(command, options);
        // The last attempt is returned even when broken, with its files left as they are.
        if (!runner_broke(result) || attempt == RUNNER_ATTEMPTS) return result;
        std::fprintf(stderr, "note: the runner broke a run (%.*s: status %d, %zu bytes of output); running it again\n",
                     static_cast<int>(label.size()), label.data(), result.status, result.out.size());
        // Copying back alone would leave behind the files that the broken run made.
        remove_entries(directory);
        copy_entries(before_run.path(), directory);
    }
}

}  // namespace bitstring::testing
