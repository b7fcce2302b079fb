#include "support/process.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace bitstring::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string or_dev_null(const std::filesystem::path& path) { return path.empty() ? "/dev/null" : path.string(); }

// The steps of the child between fork and exec, named for the report of a
// failed one.
enum ChildStep { open_stdin, open_stdout, open_stderr, redirect, change_directory, limit, drop_groups,
                 drop_group, drop_user, exec };
const char* const child_step_names[] = {"open /dev/null", "open stdout file", "open stderr file", "redirect",
                                        "chdir",          "setrlimit",        "drop groups",      "setgid",
                                        "setuid",         "exec"};

// Reports a failed step of the child through the pipe and ends it.  Between
// vfork and exec the child shares this process's memory: it only reads what
// was made ready before, and makes system calls.
[[noreturn]] void child_failed(int pipe_fd, ChildStep step) {
    const int report[2] = {step, errno};
    [[maybe_unused]] const ssize_t written = ::write(pipe_fd, report, sizeof report);
    ::_exit(127);
}

struct ChildSetup {
    std::string program;
    std::vector<char*> argv;
    std::string cwd;
    std::string out_path;
    std::string err_path;
    sigset_t signal_mask;  // the caller's, for the program
};

[[noreturn]] void run_child(const ChildSetup& setup, const RunOptions& options, int report_fd) {
    ::setpgid(0, 0);  // so that a run over its time limit is killed with all it started
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0) child_failed(report_fd, open_stdin);
    const int out = ::open(setup.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) child_failed(report_fd, open_stdout);
    const int err = setup.err_path == setup.out_path
                        ? out
                        : ::open(setup.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0) child_failed(report_fd, open_stderr);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) child_failed(report_fd, redirect);
    if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) child_failed(report_fd, change_directory);
    if (options.file_size_limit) {
        // Writes at or past the limit then fail with EFBIG instead of
        // killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit file_size{*options.file_size_limit, *options.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0) child_failed(report_fd, limit);
    }
    if (options.address_space_limit) {
        const rlimit address_space{*options.address_space_limit, *options.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &address_space) != 0) child_failed(report_fd, limit);
    }
    if (options.drop_privileges) {
        // The system calls themselves: the C library's functions would also
        // change the other threads of the process this one shares memory with.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0) child_failed(report_fd, drop_groups);
        if (::syscall(SYS_setgid, UNPRIVILEGED_ID) != 0) child_failed(report_fd, drop_group);
        if (::syscall(SYS_setuid, UNPRIVILEGED_ID) != 0) child_failed(report_fd, drop_user);
    }
    if (options.default_signals) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    }
    ::sigprocmask(SIG_SETMASK, &setup.signal_mask, nullptr);
    ::execvp(setup.program.c_str(), setup.argv.data());
    child_failed(report_fd, exec);
}

}  // namespace

// Kills the child's process group unless the child ends first.
class Watchdog {
public:
    Watchdog(pid_t child, std::chrono::milliseconds limit)
        : thread_([this, child, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return child_ended_; })) {
                  fired_ = true;
                  ::kill(-child, SIGKILL);
              }
          }) {}
    // Called once the child has ended but before it is reaped, so that its
    // process group id cannot have been given to another process yet.
    bool stop() {
        {
            std::lock_guard lock(mutex_);
            child_ended_ = true;
        }
        ended_.notify_one();
        thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool child_ended_ = false;
    bool fired_ = false;
    std::thread thread_;
};

namespace {

std::string seconds_text(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

}  // namespace

StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      program_(std::move(other.program_)),
      options_(std::move(other.options_)),
      report_fd_(std::exchange(other.report_fd_, -1)),
      start_(other.start_),
      watchdog_(std::move(other.watchdog_)),
      error_(std::move(other.error_)) {}

StartedProgram::~StartedProgram() {
    if (report_fd_ >= 0) ::close(report_fd_);
    if (watchdog_) watchdog_->stop();
}

StartedProgram start_program(const std::vector<std::string>& command, const RunOptions& options) {
    StartedProgram started;
    started.program_ = command.front();
    started.options_ = options;
    std::vector<std::string> words = command;
    if (options.argv0) words.front() = *options.argv0;
    ChildSetup setup{command.front(), {}, options.cwd.string(), or_dev_null(options.stdout_file),
                     or_dev_null(options.stderr_file), {}};
    for (std::string& word : words) setup.argv.push_back(word.data());
    setup.argv.push_back(nullptr);

    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        started.error_ = std::string("pipe: ") + std::strerror(errno);
        return started;
    }
    // vfork, not fork: the child does not copy this process's memory, which
    // would cost time that the benchmark counts, more the larger this
    // process is.  No signal handler may run in the child meanwhile.
    sigset_t all_signals;
    ::sigfillset(&all_signals);
    ::sigprocmask(SIG_SETMASK, &all_signals, &setup.signal_mask);
    started.start_ = Clock::now();
    const pid_t pid = ::vfork();
    if (pid == 0) run_child(setup, options, report_pipe[1]);
    ::sigprocmask(SIG_SETMASK, &setup.signal_mask, nullptr);
    ::close(report_pipe[1]);
    if (pid < 0) {
        started.error_ = std::string("vfork: ") + std::strerror(errno);
        ::close(report_pipe[0]);
        return started;
    }
    ::setpgid(pid, pid);  // as the child does: whichever comes first
    started.pid_ = pid;
    started.report_fd_ = report_pipe[0];
    started.watchdog_ = std::make_unique<Watchdog>(pid, options.time_limit);
    return started;
}

RunResult wait_for(StartedProgram& program) {
    RunResult result;
    if (program.pid_ < 0) {
        result.error = program.error_;
        return result;
    }
    const pid_t pid = std::exchange(program.pid_, -1);
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    result.timed_out = program.watchdog_->stop();
    program.watchdog_.reset();
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - program.start_).count();
    result.peak_kib = usage.ru_maxrss;

    int report[2] = {0, 0};
    const ssize_t reported = ::read(program.report_fd_, report, sizeof report);
    ::close(std::exchange(program.report_fd_, -1));
    const RunOptions& options = program.options_;
    if (reported == static_cast<ssize_t>(sizeof report)) {
        result.error = std::string(child_step_names[report[0]]) + ": " + std::strerror(report[1]) + " (" +
                       program.program_ + ")";
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (result.timed_out) {
        result.error = "killed after its time limit of " + seconds_text(options.time_limit) + " (" +
                       program.program_ + ")";
    }
    if (options.read_output) {
        if (!options.stdout_file.empty()) result.out = read_text(options.stdout_file);
        if (!options.stderr_file.empty() && options.stderr_file != options.stdout_file) {
            result.err = read_text(options.stderr_file);
        }
    }
    return result;
}

RunResult run_program(const std::vector<std::string>& command, const RunOptions& options) {
    StartedProgram started = start_program(command, options);
    return wait_for(started);
}

}  // namespace bitstring::testing
