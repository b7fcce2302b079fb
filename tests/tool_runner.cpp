/*
 * Starts the command-line tools as child processes, captures what they print and compares it with
 * expected text built here. A test's call goes through the fixture, which puts together the
 * command from environment settings and its own directories, then through the fork and exec code,
 * and the result comes back for checking. Expected texts are written with "\n" and converted to
 * the build's line ends at the moment of comparison. The fixture's directories must exist before a
 * run, and switching to the unprivileged user changes fixture state that later runs read, so it
 * has to come before the runs it is meant for.
 */
#include "tool_runner.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace bitstring::cli_testing {

// ---------------------------------------------------------------- processes

namespace {

// Binary mode keeps "\r\n" as two bytes, which the exact comparison of outputs relies on. A file
// that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reports a failed step of the child through the pipe and ends it.  Only
// async-signal-safe calls between fork and exec.
[[noreturn]] void child_failed(int pipe_fd, int step) {
    // errno is saved here before write can change it. Both numbers go out in one small write, so
    // the parent gets the whole report or none.
    const int report[2] = {step, errno};
    [[maybe_unused]] const ssize_t written = ::write(pipe_fd, report, sizeof report);
    ::_exit(127);
}

// Indexed by the step number given to child_failed, so the order must match the numbers used in
// run_program. Both resource limits share step 5.
const char* const child_steps[] = {"open /dev/null", "open stdout file", "open stderr file",
                                   "redirect",       "chdir",            "setrlimit",
                                   "drop groups",    "setgid",           "setuid",
                                   "exec"};

}  // namespace

// Forks, prepares the child's files, limits and user, and execs the program. The strings the child
// needs are built before the fork, so that it does not have to allocate memory between fork and
// exec. A failure to start is told apart from a program that started and failed: the first fills
// launch_error and leaves status at -1.
RunResult run_program(const std::vector<std::string>& command, const RunOptions& options) {
    RunResult result;
    std::vector<std::string> words = command;
    // Only the name shown to the program changes; the file to execute is still taken from command
    // below.
    if (options.argv0) words.front() = *options.argv0;
    std::vector<char*> argv;
    // argv holds pointers into the strings of words, so words must stay untouched until the exec.
    // The closing null pointer marks the end of the list for execvp.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string program = command.front();
    const std::string cwd = options.cwd.string();
    // Without a stdout_path the output lands in the capture directory, where it is read back after
    // the run.
    const std::string out_path = (options.stdout_path ? *options.stdout_path : options.capture_dir / "stdout").string();
    const std::string err_path = (options.capture_dir / "stderr").string();

    int report_pipe[2];
    // O_CLOEXEC makes the pipe report success without a message: a successful exec closes the
    // child's write end, and the parent then reads end of file.
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        result.launch_error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.launch_error = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        const int fd = report_pipe[1];
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0) child_failed(fd, 0);
        // The output files are opened before the change of directory and of user. A relative path
        // therefore counts from the test's own directory, and the unprivileged user needs no
        // access to the capture directory.
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) child_failed(fd, 1);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0) child_failed(fd, 2);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) child_failed(fd, 3);
        if (::chdir(cwd.c_str()) != 0) child_failed(fd, 4);
        if (options.file_size_limit) {
            // Writes at or past the limit then fail with EFBIG instead of
            // killing the process.
            ::signal(SIGXFSZ, SIG_IGN);
            // Ignoring the signal survives the exec. The limit holds for every regular file the
            // program writes, captured stdout and stderr included.
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) child_failed(fd, 5);
        }
        if (options.address_space_limit) {
            const rlimit limit{*options.address_space_limit, *options.address_space_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) child_failed(fd, 5);
        }
        if (options.drop_privileges) {
            // The order matters: groups, then group id, then user id. After setuid the process
            // would no longer have the right to change the other two.
            if (::setgroups(0, nullptr) != 0) child_failed(fd, 6);
            if (::setgid(UNPRIVILEGED_ID) != 0) child_failed(fd, 7);
            if (::setuid(UNPRIVILEGED_ID) != 0) child_failed(fd, 8);
        }
        ::execvp(program.c_str(), argv.data());
        // Reached only when execvp returns, which it does only on failure.
        child_failed(fd, 9);
    }
    ::close(report_pipe[1]);
    int report[2] = {0, 0};
    // The parent has closed its own write end, since otherwise this read would wait forever after
    // a successful exec. Zero bytes mean that the program was started; a full report of two ints
    // means that a step failed.
    const ssize_t reported = ::read(report_pipe[0], report, sizeof report);
    ::close(report_pipe[0]);
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. The child is collected even when it
    // failed to start, so that no zombie process stays behind.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (reported == static_cast<ssize_t>(sizeof report)) {
        // report[0] selects the step's name and report[1] is the child's errno, so a missing
        // program gives "exec: No such file or directory" and its path.
        result.launch_error = std::string(child_steps[report[0]]) + ": " + std::strerror(report[1]) +
                              " (" + program + ")";
        return result;
    }
    // An exit with 1 gives 1; a death by SIGKILL, signal 9, gives 128 + 9 = 137, as a shell would
    // show it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A redirected stdout is not read back: it may be a device, and reading /dev/full, for one,
    // would never end.
    if (!options.stdout_path) result.out = read_text(out_path);
    result.err = read_text(err_path);
    return result;
}

// ---------------------------------------------------------------- environment

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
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

// The setting is split at white space and quotes have no meaning, so "wine start" gives two words.
// An empty result means that the tools are started directly.
std::vector<std::string> runner_prefix() {
    std::istringstream words(environment("BITSTRING_RUNNER", ""));
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

bool under_runner() { return !runner_prefix().empty(); }

std::string text(std::string_view lf_text) {
    // Read once, at the first call; a later change of the variable has no effect in this process.
    static const bool crlf = environment("BITSTRING_TEXT_EOL", "lf") == "crlf";
    std::string converted;
    for (const char c : lf_text) {
        // With "crlf", the 6 bytes of "Done!\n" become the 7 bytes of "Done!\r\n".
        if (c == '\n' && crlf) converted += '\r';
        converted += c;
    }
    return converted;
}

// ---------------------------------------------------------------- texts

namespace {

// The value types must match the conversions in the pattern, because they pass through C varargs.
// The result must stay below 256 characters, since the length returned by snprintf becomes the
// length of the string.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    char line[256];
    const int size = std::snprintf(line, sizeof line, pattern, values...);
    return std::string(line, static_cast<std::size_t>(size));
}

}  // namespace

std::string banner(Tool tool) {
    return tool == Tool::repacker ? "\nKordavex Bitstring Repacker v1.0, by Almerund\n\n"
                                  : "\nKordavex Bitstring Unpacker v1.0, by Almerund\n\n";
}

// The name is a parameter because a test can start the tool under another argv0. The text is
// compared byte for byte, blanks and spelling included, so it has to follow exactly what the tools
// print.
std::string usage(Tool tool, std::string_view shown_name) {
    const std::string name(shown_name);
    if (tool == Tool::repacker) {
        return "Usage: " + name + " <infile> <outfile> <dest> [-0] [-debug]\n\n"
               "  infile:   Filename of input binary\n"
               "  outfile:  Filename of ROM for output\n"
               "  dest:     Desination address (hex) for bitstring\n"
               "  -0:       Allow using 0x00 as a cache value [optional]\n"
               "            (May result in larger bitstring)\n\n"
               "  -debug:   Enable debug output [optional]\n"
               "  -optimal: Find the smallest bitstring (slower) [optional]\n"
               "  -max=N:   Refuse a bitstring longer than N bytes (hex) [optional]\n";
    }
    return "Usage: " + name + " <infile> <outfile> <source> <length> -debug\n\n"
           "  infile:   Filename of ROM for input\n"
           "  outfile:  Filename of output binary\n"
           "  source:   Source address (hex) of bitstring\n"
           "  length:   Data length (hex) of bitstring\n\n"
           "  -debug:   Enable debug output [optional]\n";
}

// %04X pads to four digits but does not cut longer values: 0x40 shows as 0x0040 and 0x12345 as
// 0x12345.
std::string repack_start(std::uint32_t dest) {
    return format("Starting repack\\encrypt process...\n Destination: 0x%04X\n", dest);
}

std::string cache_line(unsigned value, unsigned count) {
    return format(" Best possible cache value: 0x%02X (%u entries)\n\n", value, count);
}

// The closing "Done!" line is part of this text, so DONE must not be added after it.
std::string size_line(std::uint32_t length) {
    return format(" Repacked data size: 0x%04X bytes\n\nDone!\n", length);
}

std::string does_not_fit(std::uint32_t length, std::uint32_t room) {
    return format("Bitstring does not fit: 0x%04X bytes, room is 0x%04X bytes\n", length, room);
}

std::string unpack_start(std::uint32_t source, std::uint32_t length) {
    return format("Starting unpack\\decrypt process...\n Source: 0x%04X\n Length: 0x%04X\n\n", source,
                  length);
}

// ---------------------------------------------------------------- files

ByteVector read_bytes(const fs::path& path) {
    // A file that cannot be opened reads as empty; a test that must tell a missing file from an
    // empty one has to ask exists() as well.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const ByteVector& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up here, since it leaves the stream in a failed state through the
    // write. The exception stops the test before it runs a tool on incomplete input.
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

ByteVector sample_image(std::size_t size) {
    // The fixed seed gives the same image in every run. The C++ standard defines the sequence of
    // mt19937, and no distribution is used, so the bytes do not depend on the library. A smaller
    // image is the beginning of a larger one.
    std::mt19937 generator(20160);
    ByteVector image(size);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(generator());
    return image;
}

std::uint64_t hash_bytes(const ByteVector& bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    // The product wraps modulo 2^64, as unsigned arithmetic does. Empty input returns the start
    // value unchanged.
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// No prefix and no padding, the form in which addresses can be put on a command line: 0x2000 gives
// "2000" and 0 gives "0".
std::string hex(std::uint32_t value) { return format("%X", value); }

// Overwrites and never enlarges: offset + bytes.size() must not exceed the image size. The image
// is taken by value, so the caller's copy stays as it was and can serve as the reference.
ByteVector patched(ByteVector image, std::uint32_t offset, const ByteVector& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    return image;
}

// ---------------------------------------------------------------- fixture

namespace {

// Gives the owner full access again, so that the tree can be removed.
void restore_access(const fs::path& path) {
    std::error_code error;
    // Changing permissions follows links, so a link is left alone; otherwise its target, perhaps
    // outside the tree, would be changed.
    if (fs::is_symlink(fs::symlink_status(path, error))) return;
    // The bits are added before the directory is listed, because one with mode 000 could not be
    // read. Errors are ignored here, as this is only preparation for the removal.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    if (!fs::is_directory(path, error)) return;
    for (const auto& entry : fs::directory_iterator(path, error)) restore_access(entry.path());
}

// Gives the whole tree to the unprivileged user. lchown changes a link itself and not the file it
// points to.
void hand_over(const fs::path& path) {
    ::lchown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID);
    std::error_code error;
    // symlink_status keeps the walk from entering a directory through a link and so from leaving
    // the tree.
    if (fs::is_directory(fs::symlink_status(path, error))) {
        for (const auto& entry : fs::directory_iterator(path, error)) hand_over(entry.path());
    }
}

}  // namespace

void ToolTest::SetUp() {
    const fs::path base = environment("TMPDIR", "/tmp");
    std::string pattern = (base / "bitstring-cli-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards. When
    // it fails, the assertion returns with root_ still empty, which TearDown checks. The new
    // directory is open to its owner only.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = pattern;
    work_ = root_ / "work";
    // The captured output lies beside the working directory, not in it, so that it does not show
    // up in entries() or in a snapshot.
    capture_ = root_ / "capture";
    fs::create_directory(work_);
    fs::create_directory(capture_);
}

void ToolTest::TearDown() {
    if (root_.empty()) return;
    // A test may have taken permissions away with set_mode, and remove_all could then fail inside
    // such a directory.
    restore_access(root_);
    std::error_code error;
    fs::remove_all(root_, error);
}

// Looks at the name itself without following it, so a link whose target is missing still exists.
// An error counts as absent.
bool ToolTest::exists(std::string_view name) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(path(name), error));
}

// The target is stored as written; a relative one is resolved from the directory that holds the
// link.
void ToolTest::symlink(std::string_view target, std::string_view name) const {
    fs::create_symlink(fs::path(target), path(name));
}

// Replaces all permission bits, so those left out of mode are taken away.
void ToolTest::set_mode(std::string_view name, fs::perms mode) const {
    fs::permissions(path(name), mode, fs::perm_options::replace);
}

ByteVector ToolTest::put_image(std::string_view name, std::size_t size) const {
    ByteVector image = sample_image(size);
    write(name, image);
    return image;
}

std::vector<std::string> ToolTest::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets a test compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Wine now and then breaks a run that says nothing of the program:
// - its own Unix loader fails as the process ends, after the program has done
//   all its work and printed all its text: status 127 and "Inconsistency
//   detected by ld.so: dl-fini.c: ... _dl_fini: Assertion ..." on stderr;
// - the program is not started at all: a failure status and no output, where
//   both tools print their banner before anything else.
// Such a run is made again.
bool runner_failed(const RunResult& result) {
    // The text on stderr is required as well, because status 127 alone can have other causes.
    const bool loader_failed_at_exit =
        result.status == 127 && result.err.find("Inconsistency detected by ld.so") != std::string::npos;
    // A tool that rejects its input has already printed its banner and is not counted here. A
    // launch error is counted, since its status is still -1 and its output empty.
    const bool not_started = result.status != 0 && result.out.empty();
    return loader_failed_at_exit || not_started;
}

// The target is removed first, so that files made by a broken run do not survive the copy. Links
// are copied as links.
void replace_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

}  // namespace

// Builds the command as runner words, tool, arguments. The working directory, capture directory
// and user in options are overwritten with the fixture's own, so a caller's values for them have
// no effect.
RunResult ToolTest::run(Tool tool, const std::vector<std::string>& arguments, RunOptions options) const {
    std::vector<std::string> command = runner_prefix();
    const bool direct = command.empty();
    const fs::path path = tool_path(tool);
    // After run_unprivileged has made copies, they are used under the same file name, so the usage
    // line stays the same.
    command.push_back(tools_copy_.empty() ? path.string() : (tools_copy_ / path.filename()).string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (options.argv0 && !direct) options.argv0.reset();  // the runner shows its own name
    options.cwd = work_;
    options.capture_dir = capture_;
    options.drop_privileges = drop_privileges_;
    if (direct) return run_program(command, options);

    // Under a runner the working directory is kept as it was, so that a run
    // the runner broke is made again from the same files.
    const fs::path before_run = root_ / "before-run";
    replace_tree(work_, before_run);
    for (int attempt = 1;; ++attempt) {
        RunResult result = run_program(command, options);
        // At most three attempts are made. The third result is returned even if it looks broken,
        // and the test then judges it like any other.
        if (!runner_failed(result) || attempt == 3) return result;
        std::fprintf(stderr, "note: the runner broke a run (%s: status %d, %zu bytes of output); running it again\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(), result.status,
                     result.out.size());
        // The copy was made once, before the first attempt, so each new attempt starts from the
        // same files.
        replace_tree(before_run, work_);
    }
}

// Call this after the input files are in place: ownership is handed over only for what exists now,
// and files the test writes later belong to root. Without root it changes nothing and returns
// true.
bool ToolTest::run_unprivileged(std::string& reason) {
    if (under_runner()) {
        reason = "permission cases run only on native builds";
        return false;
    }
    if (::geteuid() != 0) return true;  // permission bits already count
    drop_privileges_ = true;
    hand_over(work_);
    // Other users get the execute bit only: they can pass through to the working directory and the
    // tools but cannot list the root.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The build tree may lie where that user cannot reach; copies can be run.
    tools_copy_ = root_ / "tools";
    fs::create_directory(tools_copy_);
    fs::permissions(tools_copy_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const Tool tool : {Tool::repacker, Tool::unpacker}) {
        const fs::path path = tool_path(tool);
        fs::copy_file(path, tools_copy_ / path.filename(), fs::copy_options::overwrite_existing);
        fs::permissions(tools_copy_ / path.filename(), fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
    }
    // Trial run without arguments. It already uses the new user and the copies, and status 1 shows
    // that the tool was reached and refused the empty command line.
    const RunResult probe = repacker({});
    if (!probe.launch_error.empty() || probe.status != 1) {
        reason = "cannot run the tools as uid 65534: " +
                 (probe.launch_error.empty() ? "status " + std::to_string(probe.status) : probe.launch_error);
        return false;
    }
    return true;
}

Snapshot snapshot(const ToolTest& test) {
    Snapshot files;
    const fs::path top = test.path("");
    std::error_code error;
    // Directories reached through links are not entered. An error while stepping ends the walk
    // with what was gathered so far.
    for (fs::recursive_directory_iterator entry(top, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = fs::relative(entry->path(), top).string();
        const fs::file_status status = entry->symlink_status(error);
        // The status is that of the entry itself, so a link is recorded as "other" and not as the
        // file it points to.
        if (fs::is_regular_file(status)) {
            const ByteVector bytes = read_bytes(entry->path());
            // An empty file, for example, gives "0 bytes, hash CBF29CE484222325", the start value
            // of the hash.
            files[name] = format("%zu bytes, hash %016llX", bytes.size(),
                                 static_cast<unsigned long long>(hash_bytes(bytes)));
        } else {
            files[name] = fs::is_directory(status) ? "directory" : "other";
        }
    }
    return files;
}

::testing::AssertionResult unchanged_but_created_empty(const ToolTest& test, const Snapshot& before,
                                                       const std::vector<std::string>& created) {
    Snapshot after = snapshot(test);
    for (const std::string& name : created) {
        // Existence is tested first, because a missing file would also read as empty below.
        if (!test.exists(name)) return ::testing::AssertionFailure() << name << " was not created";
        if (!test.read(name).empty()) return ::testing::AssertionFailure() << name << " is not empty";
        // Taken out of the new snapshot only. A name that was already in the old one therefore
        // shows up as a difference: the listed files must be new.
        after.erase(name);
    }
    if (after != before) {
        return ::testing::AssertionFailure() << "the working directory changed:\n  before "
                                             << ::testing::PrintToString(before) << "\n  after  "
                                             << ::testing::PrintToString(after);
    }
    return ::testing::AssertionSuccess();
}

namespace {

std::string escaped(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\\') {
            // Doubled, so that a real backslash followed by "n" cannot be mistaken for a line end
            // in the message.
            shown += "\\\\";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            // The longest code has four characters and a terminator, such as \xE9. The cast to
            // unsigned char keeps bytes from 0x80 up from turning into negative numbers.
            char code[8];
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
    // Checked first, since status and output mean nothing for a program that did not start.
    if (!result.launch_error.empty()) return ::testing::AssertionFailure() << "not started: " << result.launch_error;
    const std::string expected = text(expected_lf);
    ::testing::AssertionResult outcome = ::testing::AssertionSuccess();
    // Under a runner, stderr is not held against the tool, because the runner may write its own
    // messages there; a failure message still shows it.
    if (result.out != expected || result.status != status || (!under_runner() && !result.err.empty())) {
        outcome = ::testing::AssertionFailure()
                  << "\n  status " << result.status << ", expected " << status
                  << "\n  stdout   \"" << escaped(result.out) << "\"\n  expected \"" << escaped(expected)
                  << "\"" << (result.err.empty() ? "" : "\n  stderr   \"" + escaped(result.err) + "\"");
    }
    return outcome;
}

}  // namespace bitstring::cli_testing
