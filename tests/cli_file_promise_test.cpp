// What the tools promise about the files of a run, at the faults that broke
// it before: a file that standard output goes to, signals and limits on the
// process, the second of two renames failing, names the system refuses or
// cannot resolve, data that is no regular file, and data too large for the
// memory.  One table: each case is a bash line (R and U stand for the
// tools) or a tool's arguments, run on real files in a fresh directory, with
// the exact text, the status and what must hold of the files afterwards.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::Packed;
using bitstring::testing::NameOfCase;
using bitstring::testing::pack;
using bitstring::testing::PrintTo;
using bitstring::testing::random_bytes;
using bitstring::testing::UNPRIVILEGED_ID;
using std::chrono::milliseconds;

// ---------------------------------------------------------------- the files of every case

// Every case starts with image.bin, holding the bitstring of data.bin at 0x100.
const ByteVector precious{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'};

// 60 KiB of random data, packed at 0x1F000: the bitstring runs past the
// file-size limit of 128 KiB (0x20000), so the image write fails part way.
const ByteVector& random_60k() {
    static const ByteVector data = random_bytes(60 * 1024, 60);
    return data;
}
const Packed& random_60k_packed() {
    static const Packed packed = pack(random_60k());
    return packed;
}
constexpr std::uint32_t PAST_128K = 0x1F000;

// 200 random bytes: a listing of far more than 1 KiB, data of less.
const Packed& listed() {
    static const Packed packed = pack(random_bytes(200, 7));
    return packed;
}
std::uint32_t listed_length() { return static_cast<std::uint32_t>(listed().length); }

// 4 MB of random data, long enough to pack with -optimal that a run can be
// caught while it works.
const ByteVector& big_data() {
    static const ByteVector data = random_bytes(4000000, 17);
    return data;
}

// ---------------------------------------------------------------- the table

// The console text after the banner: fixed, or made from the files the
// setup wrote.
class Expected {
public:
    Expected(std::string text) : text_(std::move(text)) {}
    Expected(const char* text) : text_(text) {}
    Expected(std::string (*from_files)(const ToolTest&)) : from_files_(from_files) {}
    std::string operator()(const ToolTest& test) const { return from_files_ != nullptr ? from_files_(test) : text_; }

private:
    std::string text_;
    std::string (*from_files_)(const ToolTest&) = nullptr;
};

// Where the console text goes.
struct Console {
    enum Kind {
        captured,   // the run's standard output
        appended,   // `file`, after what it held before the run
        nowhere,    // a closed pipe: no text at all
        unchecked,  // a killed run: whatever it had written so far
    } kind = captured;
    const char* file = nullptr;
};
constexpr Console captured{};
constexpr Console appended_to(const char* file) { return {Console::appended, file}; }
constexpr Console nowhere{Console::nowhere};
constexpr Console killed{Console::unchecked};

class Promise;

struct PromiseCase {
    const char* name;
    Tool tool;
    void (*setup)(Promise&) = nullptr;  // files beyond image.bin and data.bin; may skip the case
    std::string line = {};              // a bash line; when empty, `tool` runs with `arguments`
    std::vector<std::string> arguments = {};
    Expected expected = "";
    int status = 1;
    Console console = captured;
    // Checks the files; null: every file as before (the console's file aside).
    void (*after)(const Promise&, const Snapshot& before, const Snapshot& after) = nullptr;
    long peak_kib_below = 0;  // 0: not measured
    milliseconds time_limit = bitstring::testing::DEFAULT_TIME_LIMIT;
};

class Promise : public ToolTest, public ::testing::WithParamInterface<PromiseCase> {
public:
    void skip(std::string reason) { skip_reason_ = std::move(reason); }
    // A file beside the working directory, out of its snapshots.
    fs::path beside(std::string_view name) const { return root_->path() / name; }

protected:
    std::string skip_reason_;
};

// The system counts the peak of this process into the peak of a child it
// starts (the child begins as a vfork of it, and its memory at the exec is
// this process's): a child's peak below this one cannot be told apart.
long own_peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The file holds `kept` and then `text`.
::testing::AssertionResult holds(const ByteVector& file, const ByteVector& kept, const std::string& text) {
    if (file.size() < kept.size() || !std::equal(kept.begin(), kept.end(), file.begin())) {
        return ::testing::AssertionFailure() << "its first " << kept.size() << " bytes changed";
    }
    const std::string rest(file.begin() + static_cast<std::ptrdiff_t>(kept.size()), file.end());
    if (rest != text) {
        return ::testing::AssertionFailure() << "after its first " << kept.size() << " bytes it holds "
                                             << ::testing::PrintToString(rest) << ", expected "
                                             << ::testing::PrintToString(text);
    }
    return ::testing::AssertionSuccess();
}

TEST_P(Promise, Holds) {
    const PromiseCase& c = GetParam();
    if (under_runner()) GTEST_SKIP() << "the faults are made with bash, devices, links and limits on native runs";
    write("image.bin", six_fives_image());
    write("data.bin", six_fives);
    if (c.setup != nullptr) c.setup(*this);
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    Snapshot before = snapshot(*this);
    const bool appended = c.console.kind == Console::appended;
    const ByteVector console_before = appended ? read(c.console.file) : ByteVector{};

    RunOptions options;
    options.time_limit = c.time_limit;
    const RunResult result = c.line.empty() ? run(c.tool, c.arguments, options) : shell(c.line, options);

    const std::string text = banner(c.tool) + c.expected(*this);
    switch (c.console.kind) {
    case Console::captured:
        EXPECT_TRUE(printed(result, text, c.status));
        break;
    case Console::appended:
        EXPECT_TRUE(printed(result, "", c.status));
        EXPECT_TRUE(holds(read(c.console.file), console_before, text)) << c.console.file;
        break;
    case Console::nowhere:
        EXPECT_TRUE(printed(result, "", c.status));
        break;
    case Console::unchecked:
        EXPECT_TRUE(result.error.empty()) << result.error;
        EXPECT_EQ(result.status, c.status);
        break;
    }
    if (c.peak_kib_below > 0) {
        EXPECT_LT(result.peak_kib, std::max(c.peak_kib_below, own_peak_kib() + 1)) << "KiB at the peak";
    }

    Snapshot after = snapshot(*this);
    if (appended) {
        before.erase(c.console.file);
        after.erase(c.console.file);
    }
    if (c.after != nullptr) {
        c.after(*this, before, after);
    } else {
        EXPECT_EQ(after, before);
    }
}

// ---------------------------------------------------------------- setups

void precious_log(Promise& test) { test.write("log", precious); }
void debug_txt_to_stdout(Promise& test) {
    precious_log(test);
    test.symlink("/dev/stdout", "debug.txt");
}
void debug_bin_to_stdout(Promise& test) {
    precious_log(test);
    test.symlink("/dev/stdout", "debug.bin");
}

void make_fifo(Promise& test, const char* name) {
    if (::mkfifo(test.path(name).c_str(), 0644) != 0) test.skip(std::string("mkfifo: ") + std::strerror(errno));
}

void random_60k_data(Promise& test) { test.write("rand60k.bin", random_60k()); }
void listed_image(Promise& test) {
    test.write("image.bin", patched(sample_image(), 0x100, listed().bitstring));
    test.write("out.bin", old_bytes);
    test.write("debug.txt", old_bytes);
}
void big_data_file(Promise& test) { test.write("big.bin", big_data()); }
// The unpacker waits for a reader of debug.txt once its output's temporary
// file is written.
void debug_txt_fifo_and_old_output(Promise& test) {
    test.write("out.bin", old_bytes);
    make_fifo(test, "debug.txt");
}

// The output's rename fails after debug.txt's has been made: the directory
// is sticky and root's, the output file root's (but writable by all), and
// the run is the unprivileged user's, who owns debug.txt.
void output_in_a_sticky_directory(Promise& test) {
    if (::geteuid() != 0) return test.skip("a sticky directory of another owner is made as root");
    std::string reason;
    if (!test.run_unprivileged(reason)) return test.skip(reason);
    test.make_directory("shared");
    test.set_mode("shared", fs::perms::all | fs::perms::sticky_bit);
    test.write("shared/out.bin", old_bytes);
    test.set_mode("shared/out.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    test.write("shared/debug.txt", old_bytes);
    if (::chown(test.path("shared/debug.txt").c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) {
        return test.skip(std::string("cannot hand debug.txt over: ") + std::strerror(errno));
    }
}

// The output's rename fails (EBUSY) after debug.txt's has been made: the
// output file is a mount point.
void output_is_a_mount_point(Promise& test) {
    test.write("debug.txt", old_bytes);
    test.write("mounted.bin", old_bytes);
    test.write("out.bin", {});
    if (::mount(test.path("mounted.bin").c_str(), test.path("out.bin").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return test.skip(std::string("cannot bind-mount a file here: ") + std::strerror(errno));
    }
    test.unmount_at_end("out.bin");
}

void link_loop(Promise& test) {
    test.symlink("l3b", "l3a");
    test.symlink("l3c", "l3b");
    test.symlink("l3a", "l3c");
}
// c0 -> c1 -> ... -> c41: 41 links, one more than the system follows.
void chain_of_41_links(Promise& test) {
    const auto name = [](int link) { return std::string(1, 'c').append(std::to_string(link)); };
    for (int link = 0; link < 41; ++link) test.symlink(name(link + 1), name(link));
}

// A copy made just before the run; a file that differs from one read to the
// next (the clock rates in /proc/cpuinfo, on some machines) cannot be compared.
void copy_of(Promise& test, const char* name) {
    const ByteVector bytes = read_bytes(name);
    test.write("copy.bin", bytes);
    if (bytes.empty() || read_bytes(name) != bytes) {
        test.skip(std::string(name) + " is not the same from one read to the next here");
    }
}
void proc_version_copy(Promise& test) { copy_of(test, "/proc/version"); }
void proc_cpuinfo_copy(Promise& test) { copy_of(test, "/proc/cpuinfo"); }

void output_fifo(Promise& test) { make_fifo(test, "out.fifo"); }
void debug_bin_fifo(Promise& test) { make_fifo(test, "debug.bin"); }

constexpr std::uintmax_t EIGHT_GIB = std::uintmax_t{8} << 30;
void sparse_8_gib(Promise& test) {
    // The tool reserves a buffer of the file's size before it opens the
    // image; a system that grants no such reservation (less memory than
    // that, and no overcommit) ends the run with "Unable to allocate memory".
    void* volatile reserved = std::malloc(EIGHT_GIB);  // volatile: the call is made
    if (reserved == nullptr) return test.skip("this system does not reserve 8 GiB of memory for a process");
    std::free(reserved);
    write_bytes(test.beside("sparse.bin"), {});
    std::error_code error;
    fs::resize_file(test.beside("sparse.bin"), EIGHT_GIB, error);
    if (error) test.skip("cannot make an 8 GiB sparse file here: " + error.message());
}

// ---------------------------------------------------------------- texts and checks

const std::string output_is_stdout = "Output file is the standard output\n";
const std::string debug_is_stdout = "Debug file is the standard output\n";
const std::string input_is_stdout = "Input file is the standard output\n";
const std::string output_not_loaded = "Error loading output file\n";
const std::string too_long = "Input file is longer than 0x1000000 bytes\n";

std::string repacked_copy(const ToolTest& test) {
    const Packed packed = pack(test.read("copy.bin"));
    return repack_start(0x100) + cache_line(packed.cache_value, packed.cache_count) +
           size_line(static_cast<std::uint32_t>(packed.length));
}

// Every file as before but `name`, which holds `bytes`.
void only_changed(const Promise& test, Snapshot before, Snapshot after, const char* name, const ByteVector& bytes) {
    EXPECT_EQ(test.read(name), bytes) << name;
    before.erase(name);
    after.erase(name);
    EXPECT_EQ(after, before);
}
void output_written(const Promise& test, const Snapshot& before, const Snapshot& after) {
    only_changed(test, before, after, "out.bin", six_fives);
}
void image_holds_the_copy(const Promise& test, const Snapshot& before, const Snapshot& after) {
    const ByteVector bitstring = pack(test.read("copy.bin")).bitstring;
    only_changed(test, before, after, "image.bin", patched(six_fives_image(), 0x100, bitstring));
}

// A bash line that starts `command` in the background, waits while it runs
// until `ready` (a shell test) holds, stops it there, sends it the signal
// and lets it go on; its status is the tool's.  A run that ends before it is
// caught shows as its own status.
// The wait looks again and again with shell builtins alone, no command
// started, so that a busy machine cannot let the whole run go by between
// two looks: a run counts as going on while its standard output is open,
// and a file as open when one of the run's descriptors leads to it.
std::string signalled_while_working(const std::string& command, const std::string& ready, const char* signal) {
    return "has_open() { local f; for f in /proc/$p/fd/*; do [ \"$f\" -ef \"$1\" ] && return 0; done; return 1; }; " +
           command + " & p=$!; until " + ready + "; do [ -h /proc/$p/fd/1 ] || break; " +
           "done; kill -STOP $p; kill -" + signal + " $p; kill -CONT $p; wait $p";
}
const std::string image_is_open = "has_open image.bin";
const std::string output_temporary_exists = "compgen -G '.out.bin.*.tmp' >/dev/null";

// A name of 4090 bytes, 20 directories of 200 bytes deep: it fits the
// system's limit of 4096 with its final null, the name of a temporary file
// beside it does not.  The line makes the directories, unpacks data.bin's
// bitstring into the name, checks that the name holds it and is all that
// is in its directory, and removes the tree (which the test's own calls,
// by full path, cannot reach).
std::string unpack_into_a_deep_directory() {
    std::string directory = std::string(200, 'd');
    for (int level = 1; level < 20; ++level) directory += "/" + std::string(200, 'd');
    const std::string name(70, 'o');
    return "D=" + directory + "; N=" + name + "; mkdir -p \"$D\" && U image.bin \"$D/$N\" 100 3; s=$?; " +
           "cmp -s \"$D/$N\" data.bin || s=101; [ \"$(ls -A \"$D\")\" = \"$N\" ] || s=102; rm -rf " +
           std::string(200, 'd') + "; exit $s";
}

constexpr long MIB = 1024;  // in KiB, as RunResult.peak_kib counts
constexpr milliseconds FIFO_LIMIT{20000};  // a run that waits for a reader shows as over time

INSTANTIATE_TEST_SUITE_P(
    Cases, Promise,
    ::testing::Values(
        // ------------------------------------------------ a file that standard output goes to
        // A refused run truncates nothing: log keeps its bytes and gets the text after them.
        PromiseCase{.name = "UnpackerDevStdoutAppendedToALog", .tool = Tool::unpacker, .setup = precious_log,
                    .line = "U image.bin /dev/stdout ZZZ E8 >>log", .expected = output_is_stdout,
                    .console = appended_to("log")},
        PromiseCase{.name = "UnpackerOutputIsTheLogItAppendsTo", .tool = Tool::unpacker, .setup = precious_log,
                    .line = "U image.bin log ZZZ E8 >>log", .expected = output_is_stdout,
                    .console = appended_to("log")},
        PromiseCase{.name = "UnpackerDevStderrAppendedToALog", .tool = Tool::unpacker, .setup = precious_log,
                    .line = "U image.bin /dev/stderr ZZZ E8 2>>log", .expected = output_is_stdout},
        PromiseCase{.name = "UnpackerDebugTxtLinksToStdout", .tool = Tool::unpacker, .setup = debug_txt_to_stdout,
                    .line = "U image.bin out.bin 100 3 -debug >>log", .expected = debug_is_stdout,
                    .console = appended_to("log")},
        PromiseCase{.name = "RepackerDebugBinLinksToStdout", .tool = Tool::repacker, .setup = debug_bin_to_stdout,
                    .line = "R data.bin image.bin 2000 -debug >>log", .expected = debug_is_stdout,
                    .console = appended_to("log")},
        // Output into the file stdout goes to: refused, the image unchanged.
        PromiseCase{.name = "UnpackerOutputIsStdout", .tool = Tool::unpacker,
                    .line = "U image.bin so.bin 100 3 >so.bin", .expected = output_is_stdout,
                    .console = appended_to("so.bin")},
        PromiseCase{.name = "RepackerDebugBinIsStdout", .tool = Tool::repacker,
                    .line = "R data.bin image.bin 2000 -debug >debug.bin", .expected = debug_is_stdout,
                    .console = appended_to("debug.bin")},
        PromiseCase{.name = "RepackerImageIsStdout", .tool = Tool::repacker,
                    .line = "R data.bin image.bin 2000 >>image.bin", .expected = output_is_stdout,
                    .console = appended_to("image.bin")},
        PromiseCase{.name = "RepackerDataIsStdout", .tool = Tool::repacker,
                    .line = "R data.bin image.bin 2000 >>data.bin", .expected = input_is_stdout,
                    .console = appended_to("data.bin")},
        PromiseCase{.name = "UnpackerImageIsStderr", .tool = Tool::unpacker,
                    .line = "U image.bin out.bin 100 3 2>>image.bin", .expected = input_is_stdout},

        // ------------------------------------------------ signals and limits
        // The shell's limit, with SIGXFSZ as the shell leaves it: the write
        // fails and is undone, the process is not killed.
        PromiseCase{.name = "RepackerPastAFileSizeLimit", .tool = Tool::repacker, .setup = random_60k_data,
                    .line = "ulimit -f 128; R rand60k.bin image.bin " + hex(PAST_128K),
                    .expected = repack_start(PAST_128K) +
                                cache_line(random_60k_packed().cache_value, random_60k_packed().cache_count) +
                                "Error writing output file\n"},
        PromiseCase{.name = "UnpackerPastAFileSizeLimit", .tool = Tool::unpacker, .setup = listed_image,
                    .line = "ulimit -f 1; U image.bin out.bin 100 " + hex(listed_length()) + " -debug",
                    .expected = unpack_start(0x100, listed_length()) + "Error writing debug file\n"},
        // Standard output is a pipe whose reader has gone before the run:
        // status 1 and the work done, as with any standard output that
        // loses the text.
        PromiseCase{.name = "UnpackerIntoAClosedPipe", .tool = Tool::unpacker,
                    .line = "mkfifo p && exec 3<>p 4>p 3<&- && rm p && U image.bin out.bin 100 3 >&4",
                    .console = nowhere, .after = output_written},
        // Ending signals while the run works: it dies of the signal, its
        // temporary file removed, every file as it was.
        PromiseCase{.name = "RepackerSigtermWhileItWorks", .tool = Tool::repacker, .setup = big_data_file,
                    .line = signalled_while_working("R big.bin image.bin 0 -optimal", image_is_open, "TERM"),
                    .status = 128 + 15, .console = killed},
        PromiseCase{.name = "UnpackerSighupWhileItWaits", .tool = Tool::unpacker,
                    .setup = debug_txt_fifo_and_old_output,
                    .line = signalled_while_working("U image.bin out.bin 100 3 -debug", output_temporary_exists, "HUP"),
                    .status = 128 + 1, .console = killed},

        // ------------------------------------------------ two renames, the second fails
        // debug.txt is put back as it was; no temporary file is left.
        PromiseCase{.name = "UnpackerOutputInAStickyDirectory", .tool = Tool::unpacker,
                    .setup = output_in_a_sticky_directory, .line = "cd shared && U ../image.bin out.bin 100 3 -debug",
                    .expected = unpack_start(0x100, 3) + "Error writing output file\n"},
        PromiseCase{.name = "UnpackerOutputIsAMountPoint", .tool = Tool::unpacker, .setup = output_is_a_mount_point,
                    .arguments = {"image.bin", "out.bin", "100", "3", "-debug"},
                    .expected = unpack_start(0x100, 3) + "Error writing output file\n"},

        // ------------------------------------------------ names
        // Refused with the output's checks, before the source is read.
        PromiseCase{.name = "UnpackerEmptyOutputName", .tool = Tool::unpacker,
                    .arguments = {"image.bin", "", "100", "3"}, .expected = output_not_loaded},
        PromiseCase{.name = "UnpackerOutputNameTooLong", .tool = Tool::unpacker,
                    .arguments = {"image.bin", std::string(256, 'n'), "ZZ", "3"}, .expected = output_not_loaded},
        PromiseCase{.name = "UnpackerOutputInALinkLoop", .tool = Tool::unpacker, .setup = link_loop,
                    .arguments = {"image.bin", "l3a", "100", "3"}, .expected = output_not_loaded},
        PromiseCase{.name = "UnpackerOutputPastTheLinkLimit", .tool = Tool::unpacker, .setup = chain_of_41_links,
                    .arguments = {"image.bin", "c0", "100", "3"}, .expected = output_not_loaded},
        PromiseCase{.name = "UnpackerOutputOfADeletedFile", .tool = Tool::unpacker,
                    .line = "exec 3>tmpf && rm tmpf && U image.bin /proc/self/fd/3 100 3",
                    .expected = output_not_loaded},
        PromiseCase{.name = "UnpackerOutputDeepInDirectories", .tool = Tool::unpacker,
                    .line = unpack_into_a_deep_directory(), .expected = unpack_start(0x100, 3) + std::string(DONE),
                    .status = 0},

        // ------------------------------------------------ data and outputs that are no regular file
        // Packed exactly as a copy of the same bytes in a plain file.
        PromiseCase{.name = "RepackerReadsProcVersion", .tool = Tool::repacker, .setup = proc_version_copy,
                    .arguments = {"/proc/version", "image.bin", "100"}, .expected = repacked_copy, .status = 0,
                    .after = image_holds_the_copy},
        PromiseCase{.name = "RepackerReadsProcCpuinfo", .tool = Tool::repacker, .setup = proc_cpuinfo_copy,
                    .arguments = {"/proc/cpuinfo", "image.bin", "100"}, .expected = repacked_copy, .status = 0,
                    .after = image_holds_the_copy},
        // Endless data: refused once 16 MiB have been read, in bounded memory.
        PromiseCase{.name = "RepackerReadsDevZero", .tool = Tool::repacker,
                    .arguments = {"/dev/zero", "image.bin", "100"}, .expected = too_long, .peak_kib_below = 256 * MIB},
        PromiseCase{.name = "RepackerReadsDevUrandom", .tool = Tool::repacker,
                    .arguments = {"/dev/urandom", "image.bin", "100"}, .expected = too_long,
                    .peak_kib_below = 256 * MIB},
        // A FIFO without a reader is not opened before the checks have passed.
        PromiseCase{.name = "UnpackerOutputFifoWithoutReader", .tool = Tool::unpacker, .setup = output_fifo,
                    .arguments = {"image.bin", "out.fifo", "ZZ", "3"}, .expected = "Source address error\n",
                    .time_limit = FIFO_LIMIT},
        PromiseCase{.name = "RepackerDebugBinFifoWithoutReader", .tool = Tool::repacker, .setup = debug_bin_fifo,
                    .arguments = {"data.bin", "image.bin", "100", "-debug", "-max=1"},
                    .expected = repack_start(0x100) + cache_line(5, 1) + does_not_fit(3, 1),
                    .time_limit = FIFO_LIMIT},

        // ------------------------------------------------ data larger than the memory
        // The data buffer is reserved, not filled, before the image is opened.
        PromiseCase{.name = "RepackerSparse8GiBAgainstAMissingImage", .tool = Tool::repacker, .setup = sparse_8_gib,
                    .arguments = {"../sparse.bin", "missing.bin", "100"}, .expected = output_not_loaded,
                    .peak_kib_below = 64 * MIB}),
    NameOfCase{});

// The data of the table does what the cases say of it.
TEST(PromiseData, CrossesTheLimits) {
    const std::size_t bitstring_end = PAST_128K + random_60k_packed().bitstring.size();
    EXPECT_GT(bitstring_end, 0x20000u + 4096);
    EXPECT_LE(bitstring_end, IMAGE_SIZE - 1);
    std::string listing;
    const ByteVector data = bitstring::unpack(listed().bitstring, listed().length, &listing);
    EXPECT_LT(data.size(), 1024u);
    EXPECT_GT(listing.size(), 2048u);
}

}  // namespace
