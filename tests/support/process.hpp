// Runs a program as a child process and waits for it, up to a time limit.
// Shared by the command-line tests and the benchmark driver; no test
// framework needed.
#pragma once

#include <sys/resource.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bitstring::testing {

inline constexpr std::chrono::seconds DEFAULT_TIME_LIMIT{120};
inline constexpr unsigned UNPRIVILEGED_ID = 65534;

struct RunOptions {
    std::filesystem::path cwd;          // empty: this process's
    std::filesystem::path stdout_file;  // empty: /dev/null
    std::filesystem::path stderr_file;  // empty: /dev/null; the stdout file: both go there
    bool read_output = false;           // keep both files' contents in the result
    std::optional<std::string> argv0;   // shown to the program instead of its path
    bool drop_privileges = false;       // run as the unprivileged user
    std::optional<rlim_t> file_size_limit;
    std::optional<rlim_t> address_space_limit;
    // SIGINT and SIGTERM as a shell's foreground job has them, also when this
    // process was started with them ignored (a background job's SIGINT).
    bool default_signals = false;
    // A run still going after this is killed, with every process it
    // started, and reported as a failure.
    std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT;
};

struct RunResult {
    int status = -1;    // exit status; 128 + signal when killed
    std::string error;  // why the run failed as a run (not started, over time); empty if it did not
    bool timed_out = false;
    double seconds = 0;  // from the start to the end of the child
    long peak_kib = 0;   // the child's peak resident memory
    std::string out;     // stdout and stderr, when read_output
    std::string err;
};

// Starts command[0] (searched in PATH when it holds no '/') with the other
// words as its arguments, stdin from /dev/null, in a process group of its
// own, and waits for it.
RunResult run_program(const std::vector<std::string>& command, const RunOptions& options);

class Watchdog;

// A program started by start_program and not yet waited for: runs made at
// the same time, or one to be stopped or sent a signal while it works.  Its
// time limit runs from the start.
class StartedProgram {
public:
    StartedProgram(StartedProgram&&) noexcept;
    ~StartedProgram();
    pid_t pid() const { return pid_; }  // -1 when it was not started

private:
    friend StartedProgram start_program(const std::vector<std::string>&, const RunOptions&);
    friend RunResult wait_for(StartedProgram&);
    StartedProgram() = default;

    pid_t pid_ = -1;
    std::string program_;
    RunOptions options_;
    int report_fd_ = -1;  // the child's report of a failed step before exec
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<Watchdog> watchdog_;
    std::string error_;  // why it was not started
};

StartedProgram start_program(const std::vector<std::string>& command, const RunOptions& options);
// Waits for a started program (once) and gives its result as run_program does.
RunResult wait_for(StartedProgram& program);

}  // namespace bitstring::testing
