// Runs the built tools as a user does: a fresh working directory, real files,
// stdout captured byte for byte, the exit status.  The tools under test and
// the way they are started come from the environment, so that the same tests
// run against other builds:
//   BITSTRING_REPACKER, BITSTRING_UNPACKER  full paths of the tools
//   BITSTRING_RUNNER                        command put before the tool (e.g. "wine")
//   BITSTRING_TEXT_EOL                      "lf" (default) or "crlf": line ends of the
//                                           tools' text output and debug.txt
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/data.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/texts.hpp"

namespace bitstring::cli_testing {

namespace fs = std::filesystem;

// What the tests of the tools work with, from the shared test support.
using testing::ByteVector;
using testing::hash_bytes;
using testing::patched;
using testing::read_bytes;
using testing::RunOptions;
using testing::RunResult;
using testing::sample_image;
using testing::Snapshot;
using testing::write_bytes;

inline constexpr std::uint32_t IMAGE_SIZE = 262160;

// The blocks most cases work with: six bytes 05, which pack into 05 BD 87
// (cache value 05 with 1 entry), an image holding that bitstring at 0x100,
// and the content of an output file that a run may replace.
inline const ByteVector six_fives(6, 0x05);
inline ByteVector six_fives_image() { return patched(sample_image(), 0x100, {0x05, 0xBD, 0x87}); }
inline const ByteVector old_bytes{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', '\n'};

// ---------------------------------------------------------------- the build under test

std::string tool_path(Tool tool);
// The name the usage line shows: the file name of the tool's path.
std::string tool_shown_name(Tool tool);
std::vector<std::string> runner_prefix();
bool under_runner();
// strace's path on PATH, or "" when it is not installed.
std::string strace_path();

// ---------------------------------------------------------------- fixture

// Each test gets a fresh temporary directory; the tools run with it as the
// working directory.
class ToolTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    fs::path path(std::string_view name) const { return work_ / name; }
    bool exists(std::string_view name) const;
    ByteVector read(std::string_view name) const { return read_bytes(path(name)); }
    void write(std::string_view name, const ByteVector& bytes) const { write_bytes(path(name), bytes); }
    void make_directory(std::string_view name) const { fs::create_directories(path(name)); }
    void symlink(std::string_view target, std::string_view name) const;
    void set_mode(std::string_view name, fs::perms mode) const;
    // Writes a sample image and returns its bytes.
    ByteVector put_image(std::string_view name = "image.bin", std::size_t size = IMAGE_SIZE) const;
    // Names in the working directory, sorted.
    std::vector<std::string> entries() const;

    // Runs a tool in the working directory, its output captured; under a
    // runner, with the runner's retry rule.
    RunResult run(Tool tool, const std::vector<std::string>& arguments, RunOptions options = {}) const;
    // Runs the program file (a copy of a tool, say) as run() runs a tool.
    // options.cwd, when given, is relative to the working directory.
    RunResult run_file(const fs::path& program, const std::vector<std::string>& arguments,
                       RunOptions options = {}) const;
    RunResult repacker(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        return run(Tool::repacker, arguments, std::move(options));
    }
    RunResult unpacker(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        return run(Tool::unpacker, arguments, std::move(options));
    }
    // Runs a bash command line in the working directory as run() runs a tool
    // (its output captured, as the same user); R and U, as words of their
    // own, stand for the repacker and the unpacker.  Native runs only: the
    // line starts the tools itself, through no runner.
    RunResult shell(std::string line, RunOptions options = {}) const;

    // Prepares runs in which permission bits count: as root, later runs drop
    // to the unprivileged user and the directory is handed to it.  Returns
    // false, with the reason, when that cannot be done.
    bool run_unprivileged(std::string& reason);

    // Mounts a tmpfs with `options` ("size=128k") on the new directory
    // `name`, unmounted at the test's end; false, with the reason, when it
    // cannot be mounted (as root only).
    bool mount_tmpfs(std::string_view name, const char* options, std::string& reason);
    // Unmounts `name` at the test's end: a mount the test made itself.
    void unmount_at_end(std::string name) { mounts_.push_back(std::move(name)); }

protected:
    // The program file that runs a tool: the tool itself or the copy the
    // unprivileged user can run.
    fs::path program(Tool tool) const;
    // options as run_file() hands them to the process runner.
    RunOptions prepared(RunOptions options, bool direct) const;

    std::optional<testing::TemporaryDirectory> root_;
    fs::path work_;
    fs::path capture_;
    bool drop_privileges_ = false;
    fs::path tools_copy_;  // copies of the tools the unprivileged user can run
    std::vector<std::string> mounts_;  // unmounted at the test's end
};

// Everything in a test's working directory and below (see testing::snapshot).
Snapshot snapshot(const ToolTest& test);

// Compares the working directory with an earlier snapshot; the files named in
// `created` must exist and be empty, and are not compared.
::testing::AssertionResult unchanged_but_created_empty(const ToolTest& test, const Snapshot& before,
                                                       const std::vector<std::string>& created);

// Compares a run's stdout (expected written with "\n"), its status, and that
// nothing went to stderr.
::testing::AssertionResult printed(const RunResult& result, std::string_view expected_lf, int status);

}  // namespace bitstring::cli_testing
