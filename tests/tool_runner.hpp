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
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bitstring::cli_testing {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- processes

struct RunOptions {
    fs::path cwd;
    fs::path capture_dir;                 // where stdout and stderr are kept
    std::optional<std::string> argv0;     // shown to the program instead of its path
    bool drop_privileges = false;         // run as the unprivileged user
    std::optional<rlim_t> file_size_limit;
    std::optional<rlim_t> address_space_limit;
    // Standard output goes to this file instead of being captured (a device
    // such as /dev/full, say); RunResult::out then stays empty.
    std::optional<fs::path> stdout_path;
};

struct RunResult {
    int status = -1;           // exit status; 128 + signal when killed
    std::string out;
    std::string err;
    std::string launch_error;  // empty when the program was started
};

// Starts command[0] (searched in PATH when it holds no '/') with the other
// words as its arguments, stdin from /dev/null, and waits for it.
RunResult run_program(const std::vector<std::string>& command, const RunOptions& options);

inline constexpr unsigned UNPRIVILEGED_ID = 65534;

// ---------------------------------------------------------------- environment

enum class Tool { repacker, unpacker };

std::string tool_path(Tool tool);
// The name the usage line shows: the file name of the tool's path.
std::string tool_shown_name(Tool tool);
std::vector<std::string> runner_prefix();
bool under_runner();
// A text with "\n" line ends as the tools print it on this build.
std::string text(std::string_view lf_text);

// ---------------------------------------------------------------- texts

std::string banner(Tool tool);
std::string usage(Tool tool, std::string_view shown_name);
std::string repack_start(std::uint32_t dest);
std::string cache_line(unsigned value, unsigned count);
std::string size_line(std::uint32_t length);
std::string does_not_fit(std::uint32_t length, std::uint32_t room);
std::string unpack_start(std::uint32_t source, std::uint32_t length);
inline constexpr std::string_view CUT_MESSAGE = "Max. data length is 0x2000; setting length to max.\n";
inline constexpr std::string_view DONE = "Done!\n";

// ---------------------------------------------------------------- files

ByteVector read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const ByteVector& bytes);
// 262160 (or size) deterministic pseudo-random bytes.
ByteVector sample_image(std::size_t size = 262160);
std::uint64_t hash_bytes(const ByteVector& bytes);

inline constexpr std::uint32_t IMAGE_SIZE = 262160;

std::string hex(std::uint32_t value);  // "%X"
// image with bytes copied in at offset.
ByteVector patched(ByteVector image, std::uint32_t offset, const ByteVector& bytes);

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
    ByteVector put_image(std::string_view name = "image.bin", std::size_t size = 262160) const;
    // Names in the working directory, sorted.
    std::vector<std::string> entries() const;

    RunResult run(Tool tool, const std::vector<std::string>& arguments, RunOptions options = {}) const;
    RunResult repacker(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        return run(Tool::repacker, arguments, std::move(options));
    }
    RunResult unpacker(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        return run(Tool::unpacker, arguments, std::move(options));
    }

    // Prepares runs in which permission bits count: as root, later runs drop
    // to the unprivileged user and the directory is handed to it.  Returns
    // false, with the reason, when that cannot be done.
    bool run_unprivileged(std::string& reason);

protected:
    fs::path root_;
    fs::path work_;
    fs::path capture_;
    bool drop_privileges_ = false;
    fs::path tools_copy_;  // copies of the tools the unprivileged user can run
};

// Everything in a test's working directory and below, by relative path:
// size and hash of each file, "directory" or "other" for the rest.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const ToolTest& test);

// Compares the working directory with an earlier snapshot; the files named in
// `created` must exist and be empty, and are not compared.
::testing::AssertionResult unchanged_but_created_empty(const ToolTest& test, const Snapshot& before,
                                                       const std::vector<std::string>& created);

// Compares a run's stdout (expected written with "\n"), its status, and that
// nothing went to stderr.
::testing::AssertionResult printed(const RunResult& result, std::string_view expected_lf, int status);

}  // namespace bitstring::cli_testing
