// Other programs at work on the same files while a run goes on: a name saved
// over or removed, a directory renamed and made anew, another run that has
// replaced a file this run would put back, another run on the same image,
// and an old file far larger than the memory a run may take.  Real
// processes on real files in a fresh directory; a run is caught at a known
// moment by strace, which stops it (SIGSTOP) as one of its calls returns,
// and it goes on when the test sends SIGCONT.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "cli/files.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {

using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;
using bitstring::testing::StartedProgram;

const std::string replaced_message = "Output file was replaced during the run\n";

// ---------------------------------------------------------------- processes

// The state letter of /proc/PID/stat ('S', 'T', 't', 'Z', ...); 0 when the
// process is gone.
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= line.size() ? '\0' : line[end_of_name + 2];
}

// Looks again and again until `ready` holds; false when it never does while
// `still_running` holds (the run ended first) or within a minute.
bool wait_until(const std::function<bool()>& ready, const std::function<bool()>& still_running) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (!still_running() || std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The process that strace saw stop (its line "PID --- stopped by SIGSTOP
// ---"), or -1 while it has not.
pid_t stopped_in_trace(const fs::path& trace) {
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) return std::stoi(line);
    }
    return -1;
}

// The command with the sanitizer build's leak check left out: it cannot run
// under ptrace, so the tools under strace would end with its fatal error
// (the sanitizers' other checks stay on).
std::vector<std::string> without_leak_check(std::vector<std::string> command) {
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
    command.insert(command.begin(), {"env", "ASAN_OPTIONS=" + options + "detect_leaks=0"});
    return command;
}

class Caught : public ToolTest {
protected:
    // Starts a command with the test's working directory, stdout and stderr
    // captured, without waiting for it.
    StartedProgram start(const std::vector<std::string>& given) const {
        const std::vector<std::string> command = without_leak_check(given);
        RunOptions options;
        options.cwd = work_;
        options.stdout_file = capture_ / "stdout";
        options.stderr_file = capture_ / "stderr";
        options.read_output = true;
        options.default_signals = true;
        return bitstring::testing::start_program(command, options);
    }

    // The tool under strace, stopped as the `ordinal`-th call `call` returns;
    // `failed` makes a call of another kind fail ("renameat:error=EBUSY:when=2").
    // `tool_process` is the tool's process, or -1 (with the reason in
    // `problem`) when it was not caught.
    StartedProgram start_stopped(Tool tool, const std::vector<std::string>& arguments, const std::string& call,
                                 int ordinal, pid_t& tool_process, std::string& problem,
                                 const std::string& failed = "") const {
        const fs::path trace = capture_ / "trace";
        const std::string failed_kind = failed.substr(0, failed.find(':'));
        std::vector<std::string> command{strace_, "-qq", "-f", "-o", trace.string(),
                                         "-e", "trace=" + call + (failed.empty() ? "" : "," + failed_kind),
                                         "-e", "inject=" + call + ":signal=SIGSTOP:when=" + std::to_string(ordinal)};
        if (!failed.empty()) command.insert(command.end(), {"-e", "inject=" + failed});
        command.push_back("--");
        command.push_back(tool_path(tool));
        command.insert(command.end(), arguments.begin(), arguments.end());
        StartedProgram strace_run = start(command);
        tool_process = -1;
        const bool stopped = wait_until(
            [&] { return (tool_process = stopped_in_trace(trace)) > 0; },
            [&] { return state_of(strace_run.pid()) != 'Z'; });
        if (!stopped) {
            problem = "the run ended before it was stopped at " + call + " #" + std::to_string(ordinal);
            tool_process = -1;
        }
        return strace_run;
    }

    void SetUp() override {
        ToolTest::SetUp();
        if (under_runner()) GTEST_SKIP() << "other processes are set to work on the files on native runs only";
        strace_ = strace_path();
        if (strace_.empty()) GTEST_SKIP() << "strace is not installed (the Debian package strace)";
        if (bitstring::testing::run_program({strace_, "-qq", "-o", "/dev/null", "true"}, {}).status != 0) {
            GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?)";
        }
    }

    std::string strace_;
};

// The names of a snapshot less the run's temporary files.
Snapshot without_temporaries(Snapshot files) {
    std::erase_if(files, [](const auto& item) {
        const std::string name = fs::path(item.first).filename().string();
        return name.starts_with(".") && name.ends_with(".tmp");
    });
    return files;
}

// ---------------------------------------------------------------- a name that leads elsewhere at the commit

struct ReplacedCase {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;
    const char* stop_at;  // the run is stopped as the first such call returns
    std::string meanwhile;  // a bash line run while the run is stopped
    std::string expected;   // after the banner
};

class ReplacedUnderTheRun : public Caught, public ::testing::WithParamInterface<ReplacedCase> {};

// The run refuses at its commit with the new message and status 1; it
// changes nothing after the other program's change: the file now at the
// name, the one moved away (kept.bin, a second link to the old image) and
// the old directory all stay as they were then, and no temporary file is
// left in either directory.
TEST_P(ReplacedUnderTheRun, ChangesNothingAndSaysSo) {
    const ReplacedCase& c = GetParam();
    const ByteVector image = six_fives_image();
    write("image.bin", image);
    fs::create_hard_link(path("image.bin"), path("kept.bin"));
    write("fresh.bin", sample_image());
    write("data.bin", six_fives);
    make_directory("out");
    write("out/out.bin", old_bytes);
    write("out/image.bin", image);

    pid_t tool = -1;
    std::string problem;
    StartedProgram strace_run = start_stopped(c.tool, c.arguments, c.stop_at, 1, tool, problem);
    ASSERT_GT(tool, 0) << problem;
    RunOptions in_work;
    in_work.cwd = work_;
    ASSERT_EQ(bitstring::testing::run_program({"bash", "-c", c.meanwhile}, in_work).status, 0) << c.meanwhile;
    const Snapshot meanwhile = without_temporaries(snapshot(*this));
    ::kill(tool, SIGCONT);
    const RunResult result = bitstring::testing::wait_for(strace_run);

    EXPECT_TRUE(printed(result, banner(c.tool) + c.expected, 1));
    EXPECT_EQ(snapshot(*this), meanwhile);
    EXPECT_EQ(read("kept.bin"), image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedUnderTheRun,
    ::testing::Values(
        // The repacker is stopped once it has opened and locked the image
        // (its first flock); another program saves a new file over the name,
        // as editors and build tools do, or removes it.
        ReplacedCase{"RepackerImageSavedOver", Tool::repacker, {"data.bin", "image.bin", "100"}, "flock",
                     "mv fresh.bin image.bin", repack_start(0x100) + cache_line(5, 1) + replaced_message},
        ReplacedCase{"RepackerImageRemoved", Tool::repacker, {"data.bin", "image.bin", "100"}, "flock",
                     "rm image.bin", repack_start(0x100) + cache_line(5, 1) + replaced_message},
        ReplacedCase{"RepackerImageDirectoryReplaced", Tool::repacker, {"data.bin", "out/image.bin", "100"},
                     "flock", "mv out old-out && mkdir out && cp fresh.bin out/image.bin",
                     repack_start(0x100) + cache_line(5, 1) + replaced_message},
        // The unpacker is stopped once its output's temporary file is
        // written (its first fsync): the output's directory is renamed and
        // a new one made under its name.
        ReplacedCase{"UnpackerOutputDirectoryReplaced", Tool::unpacker, {"image.bin", "out/out.bin", "100", "3"},
                     "fsync", "mv out old-out && mkdir out", unpack_start(0x100, 3) + replaced_message}),
    NameOfCase{});

// ---------------------------------------------------------------- the undo and another run's file

// The unpacker has replaced debug.txt and is stopped before its output's
// rename, which then fails; meanwhile another run has replaced debug.txt.
// The undo leaves that run's debug.txt alone and says where the old one is.
TEST_F(Caught, UndoKeepsAnotherRunsDebugTxt) {
    write("image.bin", six_fives_image());
    write("out.bin", old_bytes);
    write("debug.txt", old_bytes);
    const ByteVector other_run{'a', 'n', 'o', 't', 'h', 'e', 'r', '\n'};

    // The third fsync is the directory's after debug.txt's rename (the two
    // temporary files' come first); the second rename, the output's, fails.
    pid_t tool = -1;
    std::string problem;
    StartedProgram strace_run = start_stopped(Tool::unpacker, {"image.bin", "out.bin", "100", "3", "-debug"}, "fsync",
                                              3, tool, problem, "renameat:error=EBUSY:when=2");
    ASSERT_GT(tool, 0) << problem;
    ASSERT_NE(read("debug.txt"), old_bytes) << "not stopped between the two renames";
    write("other.txt", other_run);
    fs::rename(path("other.txt"), path("debug.txt"));
    ::kill(tool, SIGCONT);
    const RunResult result = bitstring::testing::wait_for(strace_run);

    const std::string kept = ".debug.txt." + std::to_string(tool) + "-2.tmp";  // its second temporary name
    EXPECT_TRUE(printed(result,
                        banner(Tool::unpacker) + unpack_start(0x100, 3) + "Error writing output file\n" +
                            "Could not restore debug.txt: it may hold the new content; the old file is " + kept + "\n",
                        1));
    EXPECT_EQ(read("debug.txt"), other_run);
    EXPECT_EQ(read("out.bin"), old_bytes);
    ASSERT_TRUE(exists(kept));
    EXPECT_EQ(read(kept), old_bytes);
    EXPECT_EQ(entries(), (std::vector<std::string>{kept, "debug.txt", "image.bin", "out.bin"}));
}

// ---------------------------------------------------------------- a file system without hard links

// The runs of a file system that makes no hard link, as the web build's:
// every linkat fails (with EPERM, as where links are not allowed).
struct NoLinksCase {
    const char* name;
    std::uintmax_t old_size;     // of the old debug.txt, sparse
    const char* also_failed;     // a further failed call, or ""
    std::string expected;        // after the banner
};

class WithoutHardLinks : public Caught, public ::testing::WithParamInterface<NoLinksCase> {};

// The old debug.txt's bytes are kept in memory instead, up to 16 MiB, and
// put back from there when the output's rename fails; a larger one is not
// replaced at all.  Either way every file ends as it was.
TEST_P(WithoutHardLinks, EveryFileEndsAsItWas) {
    const NoLinksCase& c = GetParam();
    write("image.bin", six_fives_image());
    write("out.bin", old_bytes);
    write("debug.txt", {});
    fs::resize_file(path("debug.txt"), c.old_size);
    const Snapshot before = snapshot(*this);

    std::vector<std::string> command{strace_, "-qq", "-f", "-o", "/dev/null", "-e", "trace=linkat,renameat",
                                     "-e", "inject=linkat:error=EPERM"};
    if (*c.also_failed != '\0') command.insert(command.end(), {"-e", std::string("inject=") + c.also_failed});
    command.insert(command.end(), {tool_path(Tool::unpacker), "image.bin", "out.bin", "100", "3", "-debug"});
    StartedProgram run = start(command);
    const RunResult result = bitstring::testing::wait_for(run);

    EXPECT_TRUE(printed(result, banner(Tool::unpacker) + unpack_start(0x100, 3) + c.expected, 1));
    EXPECT_EQ(snapshot(*this), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutHardLinks,
    ::testing::Values(NoLinksCase{"OldDebugTxtPutBackFromMemory", 4096, "renameat:error=EBUSY:when=2",
                                  "Error writing output file\n"},
                      NoLinksCase{"OldDebugTxtPast16MiBRefused", bitstring::MAX_OLD_FILE_IN_MEMORY + 1, "",
                                  "Error writing debug file\n"}),
    NameOfCase{});

// ---------------------------------------------------------------- runs on one image take turns

struct LockCase {
    const char* name;
    int held;  // the lock the test holds on the image
};

class ImageLock : public ToolTest, public ::testing::WithParamInterface<LockCase> {};

// True when /proc/locks shows the process waiting for a lock.
bool waits_for_a_lock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, arrow, kind, advisory, mode, owner;
        words >> number >> arrow >> kind >> advisory >> mode >> owner;
        if (arrow == "->" && owner == std::to_string(pid)) return true;
    }
    return false;
}

// While another run holds the image locked (exclusive: a repacker patching
// it; shared: an unpacker reading it), a repacker waits before it patches,
// and patches once the lock is given up.
TEST_P(ImageLock, RepackerWaitsForIt) {
    if (under_runner()) GTEST_SKIP() << "locks between processes are tried on native runs";
    const ByteVector image = six_fives_image();
    write("image.bin", image);
    write("data.bin", six_fives);
    const int held = ::open(path("image.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, GetParam().held), 0);

    RunOptions options;
    options.cwd = work_;
    options.stdout_file = capture_ / "stdout";
    options.read_output = true;
    StartedProgram run = bitstring::testing::start_program({tool_path(Tool::repacker), "data.bin", "image.bin", "2000"}, options);
    const bool waits = wait_until([&] { return waits_for_a_lock(run.pid()); },
                                  [&] { return state_of(run.pid()) != 'Z'; });
    EXPECT_TRUE(waits) << "the repacker did not wait for the lock";
    EXPECT_NE(state_of(run.pid()), 'Z') << "the repacker ended while the lock was held";
    EXPECT_EQ(read("image.bin"), image);
    ::close(held);
    const RunResult result = bitstring::testing::wait_for(run);

    EXPECT_TRUE(printed(result, banner(Tool::repacker) + repack_start(0x2000) + cache_line(5, 1) + size_line(3), 0));
    EXPECT_EQ(read("image.bin"), patched(image, 0x2000, {0x05, 0xBD, 0x87}));
}

INSTANTIATE_TEST_SUITE_P(Locks, ImageLock,
                         ::testing::Values(LockCase{"Exclusive", LOCK_EX}, LockCase{"Shared", LOCK_SH}),
                         NameOfCase{});

// ---------------------------------------------------------------- an old file larger than the memory

constexpr long MIB = 1024;  // in KiB, as RunResult.peak_kib counts

// A 3 GiB (sparse) old debug.txt is replaced in a few megabytes: nothing of
// it is read to be put back.
TEST_F(ToolTest, UnpackerReplacesAHugeDebugTxtInLittleMemory) {
    if (under_runner()) GTEST_SKIP() << "the memory of a run is measured on native runs";
    write("image.bin", six_fives_image());
    write("debug.txt", {});
    std::error_code error;
    fs::resize_file(path("debug.txt"), std::uintmax_t{3} << 30, error);
    if (error) GTEST_SKIP() << "cannot make a 3 GiB sparse file here: " << error.message();

    const RunResult result = unpacker({"image.bin", "out.bin", "100", "3", "-debug"});
    EXPECT_TRUE(printed(result, banner(Tool::unpacker) + unpack_start(0x100, 3) + std::string(DONE), 0));
    rusage own{};
    ::getrusage(RUSAGE_SELF, &own);  // a child's peak counts this process's at its start
    EXPECT_LT(result.peak_kib, std::max(50 * MIB, own.ru_maxrss + 1)) << "KiB at the peak";
    std::string listing;
    bitstring::unpack(ByteVector{0x05, 0xBD, 0x87}, 3, &listing);
    EXPECT_EQ(read("debug.txt"), ByteVector(listing.begin(), listing.end()));
    EXPECT_EQ(read("out.bin"), six_fives);
    EXPECT_EQ(entries(), (std::vector<std::string>{"debug.txt", "image.bin", "out.bin"}));
}

}  // namespace
