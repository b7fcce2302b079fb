// A failed write to a terminal is no success: the repacker with its stdout
// on a pseudo-terminal whose first write fails with EIO (made to fail by
// strace) must not exit 0.  Native builds only, beside the other runs under
// strace (fault_injection_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;

struct TerminalRun {
    int status = -1;    // the exit status, 128 + the signal's number for a signal, -1 when it did not run
    std::string shown;  // what the terminal received
};

// Runs the command in `directory` with its stdout on a new pseudo-terminal
// (stdin and stderr as they are) and reads the terminal until it closes.
TerminalRun run_on_terminal(const std::vector<std::string>& command, const fs::path& directory) {
    TerminalRun run;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return run;
    const std::string side = ::ptsname(terminal);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string place = directory.string();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after fork in a process with threads.
        ::setsid();
        const int out = ::open(side.c_str(), O_RDWR);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(place.c_str()) != 0) ::_exit(126);
        ::close(out);
        ::close(terminal);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child > 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got > 0) {
                run.shown.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // EIO once the other side is closed
            }
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(terminal);
    return run;
}

// Which write call of a strace trace (1 for the first) is the first to
// stdout; 0 when none is.
int first_write_to_stdout(const fs::path& trace) {
    std::ifstream lines(trace);
    int writes = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("write(");
        if (at == std::string::npos) continue;
        ++writes;
        if (line.compare(at, 8, "write(1,") == 0) return writes;
    }
    return 0;
}

using TerminalWrite = ToolTest;

TEST_F(TerminalWrite, FailedFirstWriteToTheTerminalIsNoSuccess) {
    if (under_runner()) GTEST_SKIP() << "strace traces native builds only";
    const std::string strace = strace_path();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (the Debian package strace)";
    const std::vector<std::string> repack{tool_path(Tool::repacker), "data.bin", "image.bin", "100"};
    write("data.bin", six_fives);

    // A clean run on the terminal, traced: it succeeds and shows its lines.
    put_image();
    std::vector<std::string> traced{strace, "-qq", "-f", "-o", path("trace").string(), "-e", "trace=write", "--"};
    traced.insert(traced.end(), repack.begin(), repack.end());
    const TerminalRun clean = run_on_terminal(traced, path(""));
    if (first_write_to_stdout(path("trace")) == 0 && clean.status != 0) {
        GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?): status " << clean.status;
    }
    ASSERT_EQ(clean.status, 0) << clean.shown;
    EXPECT_NE(clean.shown.find("Done!"), std::string::npos) << clean.shown;
    const int first = first_write_to_stdout(path("trace"));
    ASSERT_GT(first, 0) << "no write to stdout in the trace";

    // The same run with that write failing: the text did not reach the
    // terminal, so the run did not succeed.
    put_image();
    std::vector<std::string> failing{strace, "-qq", "-f", "-o", "/dev/null", "-e", "trace=write",
                                     "-e", "inject=write:error=EIO:when=" + std::to_string(first), "--"};
    failing.insert(failing.end(), repack.begin(), repack.end());
    EXPECT_NE(run_on_terminal(failing, path("")).status, 0);
}

}  // namespace
