/*
 * Runs the built tools in a fresh directory for each test and checks what they print and leave
 * behind. A tool run goes from run() through run_file(), which puts the runner's words in front,
 * and prepared(), which fills in directories and capture files; shell() joins at prepared() with a
 * bash line. run_unprivileged() changes state that program() and prepared() read, so it has to
 * come before the runs that depend on permission bits. Captured output lies beside the working
 * directory, not in it, so entries() and snapshot() do not see it.
 */
#include "tool_test.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "support/runner_retry.hpp"

namespace bitstring::cli_testing {

// ---------------------------------------------------------------- the build under test

namespace {

// A variable that is set but empty counts as unset, so the fallback applies.
std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::string tool_path(Tool tool) {
    return tool == Tool::repacker ? environment("BITSTRING_REPACKER", BITSTRING_DEFAULT_REPACKER)
                                  : environment("BITSTRING_UNPACKER", BITSTRING_DEFAULT_UNPACKER);
}

std::string tool_shown_name(Tool tool) { return fs::path(tool_path(tool)).filename().string(); }

// Splits at white space, so "wine -x" gives two words. There is no quoting: a runner path with a
// blank in it would be split. No words at all means a native build.
std::vector<std::string> runner_prefix() {
    std::istringstream words(environment("BITSTRING_RUNNER", ""));
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

bool under_runner() { return !runner_prefix().empty(); }

// Looks through PATH in order and returns the first match, or an empty string when there is none,
// which callers take as the sign to skip.
std::string strace_path() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        // An empty element of PATH stands for the current directory.
        const fs::path candidate = fs::path(directory.empty() ? "." : directory) / "strace";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// ---------------------------------------------------------------- fixture

void ToolTest::SetUp() {
    root_.emplace("bitstring-cli");
    work_ = root_->path() / "work";
    capture_ = root_->path() / "capture";
    fs::create_directory(work_);
    fs::create_directory(capture_);
}

void ToolTest::TearDown() {
    // Mounts come off before the directory tree goes, since a mount point cannot be removed while
    // something is mounted on it. MNT_DETACH takes effect even when the mount is still busy.
    for (const std::string& name : mounts_) ::umount2(path(name).c_str(), MNT_DETACH);
    root_.reset();
}

// On failure the system's message goes to `reason` and the directory stays as a plain one; only a
// mount that succeeded is noted for unmounting.
bool ToolTest::mount_tmpfs(std::string_view name, const char* options, std::string& reason) {
    make_directory(name);
    if (::mount("tmpfs", path(name).c_str(), "tmpfs", 0, options) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    unmount_at_end(std::string(name));
    return true;
}

bool ToolTest::exists(std::string_view name) const {
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling symbolic link exists. An error
    // gives false instead of an exception.
    return fs::exists(fs::symlink_status(path(name), error));
}

// The target is stored as written and need not exist; a relative one is resolved from the
// directory that holds the link.
void ToolTest::symlink(std::string_view target, std::string_view name) const {
    fs::create_symlink(fs::path(target), path(name));
}

// Sets exactly these bits; those not named in `mode` are cleared.
void ToolTest::set_mode(std::string_view name, fs::perms mode) const {
    fs::permissions(path(name), mode, fs::perm_options::replace);
}

ByteVector ToolTest::put_image(std::string_view name, std::size_t size) const {
    ByteVector image = sample_image(size);
    write(name, image);
    return image;
}

// Directory iteration has no fixed order, hence the sort. Subdirectories are named but not
// entered.
std::vector<std::string> ToolTest::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// tools_copy_ is empty until run_unprivileged() fills it; the copies keep their file names, so the
// name in the usage line stays the same.
fs::path ToolTest::program(Tool tool) const {
    const fs::path path = tool_path(tool);
    return tools_copy_.empty() ? path : tools_copy_ / path.filename();
}

RunOptions ToolTest::prepared(RunOptions options, bool direct) const {
    if (options.argv0 && !direct) options.argv0.reset();  // the runner shows its own name
    // An empty cwd gives the working directory itself, "sub" a directory below it, and an absolute
    // path replaces it.
    options.cwd = work_ / options.cwd;
    // A test may send stdout elsewhere (a device such as /dev/full); only
    // captured output is read back.
    const bool captured = options.stdout_file.empty();
    // The names are fixed, so each captured run of a test writes over the files of the one before.
    if (captured) options.stdout_file = capture_ / "stdout";
    options.stderr_file = capture_ / "stderr";
    options.read_output = captured;
    // The fixture's setting replaces whatever the caller put in the options.
    options.drop_privileges = drop_privileges_;
    return options;
}

RunResult ToolTest::run(Tool tool, const std::vector<std::string>& arguments, RunOptions options) const {
    return run_file(program(tool), arguments, std::move(options));
}

// With the runner "wine" the command becomes wine, the program's path, then the arguments; without
// one it starts with the program.
RunResult ToolTest::run_file(const fs::path& program, const std::vector<std::string>& arguments,
                             RunOptions options) const {
    std::vector<std::string> command = runner_prefix();
    const bool direct = command.empty();
    command.push_back(program.string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    options = prepared(std::move(options), direct);
    // Native runs are made once, so that a failure of the tool itself shows. Only runs under a
    // runner are repeated, labelled with the test's name, which requires a test to be running.
    if (direct) return testing::run_program(command, options);
    return testing::run_retrying(command, options, ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Replaces the marks "R " and "U " with the quoted path of the tool: "R a b 100" becomes
// "'/dir/repacker' a b 100" for a repacker at that path. The path must hold no single quote. No
// runner is put in front and the run is not repeated.
RunResult ToolTest::shell(std::string line, RunOptions options) const {
    // A mark counts where a command word can start: at the start of the
    // line or after a blank or an operator.
    const auto starts_a_word = [&line](std::size_t at) {
        // "(R x" and "a;R x" match, "FOR x" does not. The test for 0 comes first because line[at -
        // 1] needs a character before the mark.
        return at == 0 || std::string_view(" \t;&|({!").find(line[at - 1]) != std::string_view::npos;
    };
    for (const auto& [mark, tool] : {std::pair{"R ", Tool::repacker}, std::pair{"U ", Tool::unpacker}}) {
        const std::string quoted = std::string(1, '\'').append(program(tool).string()).append("' ");
        for (std::size_t at = 0; (at = line.find(mark, at)) != std::string::npos;) {
            if (!starts_a_word(at)) {
                // Without this step find() would return the same place for ever.
                ++at;
                continue;
            }
            line.replace(at, 2, quoted);
            // Goes on after the inserted path, so that a mark inside it is not replaced in turn.
            at += quoted.size();
        }
    }
    return testing::run_program({"bash", "-c", line}, prepared(std::move(options), true));
}

// Returns true at once when not root. When it returns false after the probe, the fixture is still
// set to drop privileges, so the test should skip rather than go on.
bool ToolTest::run_unprivileged(std::string& reason) {
    if (under_runner()) {
        reason = "permission cases run only on native builds";
        return false;
    }
    if (::geteuid() != 0) return true;  // permission bits already count
    drop_privileges_ = true;
    testing::hand_over(work_, testing::UNPRIVILEGED_ID);
    // Others may pass through the directory but not list it, which is enough to reach the working
    // directory and the copies.
    fs::permissions(root_->path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The build tree may lie where that user cannot reach; copies can be run.
    tools_copy_ = root_->path() / "tools";
    fs::create_directory(tools_copy_);
    fs::permissions(tools_copy_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const Tool tool : {Tool::repacker, Tool::unpacker}) {
        const fs::path path = tool_path(tool);
        fs::copy_file(path, tools_copy_ / path.filename(), fs::copy_options::overwrite_existing);
        fs::permissions(tools_copy_ / path.filename(), fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
    }
    // Started without arguments, a tool that can run is expected to exit with 1; any other status
    // means that it did not run properly as that user.
    const RunResult probe = repacker({});
    if (!probe.error.empty() || probe.status != 1) {
        reason = "cannot run the tools as uid 65534: " +
                 (probe.error.empty() ? "status " + std::to_string(probe.status) : probe.error);
        return false;
    }
    return true;
}

Snapshot snapshot(const ToolTest& test) { return testing::snapshot(test.path("")); }

::testing::AssertionResult unchanged_but_created_empty(const ToolTest& test, const Snapshot& before,
                                                       const std::vector<std::string>& created) {
    Snapshot after = snapshot(test);
    for (const std::string& name : created) {
        if (!test.exists(name)) return ::testing::AssertionFailure() << name << " was not created";
        if (!test.read(name).empty()) return ::testing::AssertionFailure() << name << " is not empty";
        // Removed from the later snapshot only, so a file that was already there before counts as
        // a change.
        after.erase(name);
    }
    if (after != before) {
        return ::testing::AssertionFailure() << "the working directory changed:\n  before "
                                             << ::testing::PrintToString(before) << "\n  after  "
                                             << ::testing::PrintToString(after);
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- output

namespace {

// Makes line ends and control bytes visible in failure messages: a tab is shown as \x09. A
// backslash is doubled, so that printed text "\n" differs from a real line end.
std::string escaped(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char code[8];
            // Going through unsigned char first keeps 0xE9 as E9; a signed char would widen to
            // FFFFFFE9.
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

::testing::AssertionResult printed(const RunResult& result, std::string_view expected_lf, int status) {
    if (!result.error.empty()) return ::testing::AssertionFailure() << "the run failed: " << result.error;
    const std::string expected = text(expected_lf);
    ::testing::AssertionResult outcome = ::testing::AssertionSuccess();
    // Under a runner, stderr may hold the runner's own messages, so it does not fail the check
    // there, but it is still shown when something else does.
    if (result.out != expected || result.status != status || (!under_runner() && !result.err.empty())) {
        outcome = ::testing::AssertionFailure()
                  << "\n  status " << result.status << ", expected " << status
                  << "\n  stdout   \"" << escaped(result.out) << "\"\n  expected \"" << escaped(expected)
                  << "\"" << (result.err.empty() ? "" : "\n  stderr   \"" + escaped(result.err) + "\"");
    }
    return outcome;
}

}  // namespace bitstring::cli_testing
