// The test support's process runner and runner retry rule, with real child
// processes (POSIX sh).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/runner_retry.hpp"

namespace {

using namespace bitstring::testing;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
    const ByteVector bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// A process that has ended: no longer in /proc, or a zombie waiting for its
// parent.
bool ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The line reads "pid (name) state ...". For "123 (sleep) Z 1" the match is at index 10, so
    // the state letter is at 12.
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] == 'Z';
}

class ProcessRunner : public ::testing::Test {
protected:
    TemporaryDirectory directory{"bitstring-support"};
    // The output files lie in the fixture's directory whatever cwd is. A test that gives a
    // subdirectory as cwd thus keeps them out of the files that a retry puts back.
    RunOptions options_in(const fs::path& cwd) const {
        RunOptions options;
        options.cwd = cwd;
        options.stdout_file = directory.path() / "stdout";
        options.stderr_file = directory.path() / "stderr";
        options.read_output = true;
        return options;
    }
};

TEST_F(ProcessRunner, KeepsStatusAndBothStreams) {
    const RunResult result =
        run_program({"sh", "-c", "pwd; echo to stderr >&2; exit 3"}, options_in(directory.path()));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.status, 3);
    // canonical resolves symbolic links, so the comparison also holds when the temporary directory
    // is reached through one.
    EXPECT_EQ(result.out, fs::canonical(directory.path()).string() + "\n");
    EXPECT_EQ(result.err, "to stderr\n");
}

// With equal paths the child opens the file once and uses that descriptor for both streams. They
// share one file offset, so each write lands after the last; two separate opens would overwrite
// each other.
TEST_F(ProcessRunner, OneFileForBothStreamsKeepsTheirOrder) {
    RunOptions options = options_in(directory.path());
    options.stderr_file = options.stdout_file;
    EXPECT_EQ(run_program({"sh", "-c", "echo 1; echo 2 >&2; echo 3"}, options).status, 0);
    EXPECT_EQ(read_text(options.stdout_file), "1\n2\n3\n");
}

// The exec fails in the child, which sends the step and errno through the report pipe; wait_for
// builds this message from them.
TEST_F(ProcessRunner, SaysWhyAProgramDidNotStart) {
    const RunResult result = run_program({"./no-such-program"}, options_in(directory.path()));
    EXPECT_EQ(result.error, "exec: No such file or directory (./no-such-program)");
}

TEST_F(ProcessRunner, KillsARunOverItsTimeLimitWithWhatItStarted) {
    RunOptions options = options_in(directory.path());
    // Also fixes the text expected below: 300 ms is printed with %g as "0.3 s".
    options.time_limit = 300ms;
    // The shell starts a second process and waits for it: both must go.
    const RunResult result = run_program({"sh", "-c", "sleep 60 & echo $! > child.pid; wait"}, options);
    EXPECT_TRUE(result.timed_out);
    // SIGKILL is signal 9, and wait_for reports a killed program as 128 plus the signal, here 137.
    EXPECT_EQ(result.status, 128 + 9);
    EXPECT_EQ(result.error, "killed after its time limit of 0.3 s (sh)");
    // Far below the 60 s of the sleep, so the run cannot have ended by the sleep finishing; the
    // wide margin allows for a slow machine.
    EXPECT_LT(result.seconds, 30.0);
    const std::string child = read_text(directory.path() / "child.pid");
    ASSERT_FALSE(child.empty());
    bool child_ended = false;
    // Polls up to 100 times, 50 ms apart, about 5 s in all. The second process is not this test's
    // child, so it cannot be waited for directly.
    for (int wait = 0; wait < 100 && !child_ended; ++wait) {  // a killed process takes a moment to go
        // echo ended the number with a newline, which must go before the number becomes part of a
        // /proc path.
        child_ended = ended(child.substr(0, child.size() - 1));
        if (!child_ended) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(child_ended) << "process " << child;
}

// Makes a result without running anything; error stays empty and timed_out false, so a case that
// needs either sets it afterwards.
RunResult ended_with(int status, std::string out = "", std::string err = "") {
    RunResult result;
    result.status = status;
    result.out = std::move(out);
    result.err = std::move(err);
    return result;
}

TEST(RunnerRetryRule, TellsRunsTheRunnerBrokeFromFailuresOfTheProgram) {
    // Status 137 with no output would match the not-started rule; only the timed_out check, made
    // first, keeps this run from being repeated.
    RunResult over_time = ended_with(128 + 9);
    over_time.timed_out = true;
    struct Case {
        const char* name;
        RunResult result;
        bool broke;
    };
    // The cases come in near pairs that differ in one input: status 127 with and without the
    // loader's message, status 1 with and without output, and no output with status 0 or a
    // failure.
    const Case cases[] = {
        {"loader failed at exit", ended_with(127, "banner", "Inconsistency detected by ld.so: dl-fini.c"), true},
        {"not started", ended_with(1), true},
        {"not started, killed", ended_with(128 + 11), true},
        {"refusal with its text", ended_with(1, "banner and message"), false},
        {"success without output", ended_with(0), false},
        {"127 from the program", ended_with(127, "banner", "other"), false},
        {"over its time limit", over_time, false},
    };
    for (const Case& c : cases) EXPECT_EQ(runner_broke(c.result), c.broke) << c.name;
}

// count.txt lies outside the working directory, so it survives each restore and counts all three
// attempts. made.txt lies inside and is cleared before each repeat, so it holds only the last
// attempt's line.
TEST_F(ProcessRunner, RetriedRunsStartFromTheSameFiles) {
    const fs::path work = directory.path() / "work";
    fs::create_directory(work);
    write_bytes(work / "kept.txt", {'a'});
    // Every run adds to a file in the working directory and to a count
    // outside it, then fails without output, as a run Wine did not start.
    const RunResult result = run_retrying(
        {"sh", "-c", "echo run >> made.txt; rm kept.txt; echo run >> ../count.txt; exit 1"}, options_in(work),
        "retry test");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_text(directory.path() / "count.txt"), "run\nrun\nrun\n");
    EXPECT_EQ(read_text(work / "made.txt"), "run\n");
    EXPECT_FALSE(fs::exists(work / "kept.txt"));  // the last run's own effects stay
}

// Status 0 ends the loop after the first attempt, which the single line in count.txt shows.
TEST_F(ProcessRunner, ARunThatWorkedIsNotRepeated) {
    const fs::path work = directory.path() / "work";
    fs::create_directory(work);
    const RunResult result =
        run_retrying({"sh", "-c", "echo run >> ../count.txt; echo done"}, options_in(work), "retry test");
    EXPECT_EQ(result.out, "done\n");
    EXPECT_EQ(read_text(directory.path() / "count.txt"), "run\n");
}

}  // namespace
