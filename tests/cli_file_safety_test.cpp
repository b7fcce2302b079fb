// What the tools promise about the files a run touches, tried through the
// built programs with real files: one file under two names is refused;
// output files are replaced in one step, so that a failing, killed or
// concurrent run never leaves a half-written or mixed file; the image is
// changed in place and a failed write of it is undone; data files that
// cannot seek are read whole.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "runner_kind.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::pack;
using bitstring::testing::periodic;
using bitstring::testing::PrintTo;
using bitstring::testing::random_bytes;


// The bytes the unpacker gives for a packed block.
ByteVector decoded(const bitstring::Packed& packed) { return bitstring::unpack(packed.bitstring, packed.length); }

// Where the k-th of several bitstrings lies in an image.
std::uint32_t offset_of(std::uint32_t k) { return 0x10000 * k; }

std::string done_text(Tool tool, std::uint32_t source, std::uint32_t length) {
    return banner(tool) + unpack_start(source, length) + std::string(DONE);
}

// Temporary files the tools leave in a directory: ".<name>.<process>-<n>.tmp".
std::vector<std::string> temporaries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

// ---------------------------------------------------------------- runs started without waiting

// The tool's command line as ToolTest::run would make it (native runs only).
std::vector<std::string> tool_command(Tool tool, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{tool_path(tool)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Starts a command in `cwd` with stdout and stderr kept in `capture`,
// without waiting for it; SIGINT and SIGTERM as a shell's foreground job
// has them.
bitstring::testing::StartedProgram start(const std::vector<std::string>& command, const fs::path& cwd,
                                         const fs::path& capture) {
    fs::create_directories(capture);
    RunOptions options;
    options.cwd = cwd;
    options.stdout_file = capture / "stdout";
    options.stderr_file = capture / "stderr";
    options.read_output = true;
    options.default_signals = true;
    return bitstring::testing::start_program(command, options);
}

// Waits for a started command; the status is 128 + the signal when killed.
RunResult finish(bitstring::testing::StartedProgram& program) { return bitstring::testing::wait_for(program); }

// ---------------------------------------------------------------- one file under two names

enum class Where { everywhere, windows };  // windows: a different letter case names one file

struct SameFileCase {
    const char* name;
    Tool tool;
    Where where;
    void (*setup)(ToolTest&);
    std::vector<std::string> arguments;
    std::string expected;  // after the banner
};

class SameFile : public ToolTest, public ::testing::WithParamInterface<SameFileCase> {};

// Refused with one message and status 1 before anything is created,
// emptied or written: every file as it was, no new file.
TEST_P(SameFile, IsRefusedAndEveryFileStaysAsItWas) {
    const SameFileCase& c = GetParam();
    if (c.where == Where::windows && (!under_runner() || under_web_runner())) {
        GTEST_SKIP() << "letter case tells names apart here; it names one file only on Windows";
    }
    put_image();
    write("data.bin", six_fives);
    c.setup(*this);
    if (const auto reason = not_for_the_web_runner(path(""))) GTEST_SKIP() << *reason;
    const Snapshot before = snapshot(*this);

    EXPECT_TRUE(printed(run(c.tool, c.arguments), banner(c.tool) + c.expected, 1));
    EXPECT_EQ(snapshot(*this), before);
}

void no_setup(ToolTest&) {}
void with_directory(ToolTest& test) { test.make_directory("dir"); }
void image_symlink(ToolTest& test) { test.symlink("image.bin", "link.bin"); }
void image_hard_link(ToolTest& test) { fs::create_hard_link(test.path("image.bin"), test.path("hard.bin")); }
void short_image(ToolTest& test) { test.put_image("image.bin", IMAGE_SIZE - 1); }
void image_named_debug_txt(ToolTest& test) { fs::rename(test.path("image.bin"), test.path("debug.txt")); }
void image_named_debug_bin(ToolTest& test) { fs::rename(test.path("image.bin"), test.path("debug.bin")); }
void data_named_debug_bin(ToolTest& test) { fs::rename(test.path("data.bin"), test.path("debug.bin")); }
void debug_txt_links_to_image(ToolTest& test) { test.symlink("image.bin", "debug.txt"); }
void debug_bin_links_to_image(ToolTest& test) { test.symlink("image.bin", "debug.bin"); }
void debug_bin_hard_link_to_data(ToolTest& test) {
    fs::create_hard_link(test.path("data.bin"), test.path("debug.bin"));
}
void existing_debug_txt(ToolTest& test) { test.write("debug.txt", {'o', 'l', 'd', '\n'}); }
void output_links_to_debug_txt(ToolTest& test) {
    existing_debug_txt(test);
    test.symlink("debug.txt", "out.bin");
}

const std::string output_is_input = "Output file is the input file\n";
const std::string debug_is_other = "Debug file is the input or output file\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SameFile,
    ::testing::Values(
        // unpacker: the output file is the image
        SameFileCase{"UnpackerSameName", Tool::unpacker, Where::everywhere, no_setup,
                     {"image.bin", "image.bin", "100", "3"}, output_is_input},
        SameFileCase{"UnpackerDotSlash", Tool::unpacker, Where::everywhere, no_setup,
                     {"image.bin", "./image.bin", "100", "3"}, output_is_input},
        SameFileCase{"UnpackerDotDot", Tool::unpacker, Where::everywhere, with_directory,
                     {"dir/../image.bin", "image.bin", "100", "3"}, output_is_input},
        SameFileCase{"UnpackerSymbolicLink", Tool::unpacker, Where::everywhere, image_symlink,
                     {"image.bin", "link.bin", "100", "3"}, output_is_input},
        SameFileCase{"UnpackerImageThroughSymbolicLink", Tool::unpacker, Where::everywhere, image_symlink,
                     {"link.bin", "image.bin", "100", "3"}, output_is_input},
        SameFileCase{"UnpackerHardLink", Tool::unpacker, Where::everywhere, image_hard_link,
                     {"image.bin", "hard.bin", "100", "3"}, output_is_input},
        SameFileCase{"UnpackerLetterCase", Tool::unpacker, Where::windows, no_setup,
                     {"image.bin", "IMAGE.BIN", "100", "3"}, output_is_input},
        // the checks before it come first, those after it come after it
        SameFileCase{"UnpackerImageSizeFirst", Tool::unpacker, Where::everywhere, short_image,
                     {"image.bin", "image.bin", "100", "3"}, "Input file size error\n"},
        SameFileCase{"UnpackerBeforeSourceCheck", Tool::unpacker, Where::everywhere, no_setup,
                     {"image.bin", "image.bin", "50000", "3"}, output_is_input},
        // unpacker: debug.txt is the image or the output file
        SameFileCase{"UnpackerImageNamedDebugTxt", Tool::unpacker, Where::everywhere, image_named_debug_txt,
                     {"debug.txt", "out.bin", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerDebugTxtLinksToImage", Tool::unpacker, Where::everywhere, debug_txt_links_to_image,
                     {"image.bin", "out.bin", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerNewOutputNamedDebugTxt", Tool::unpacker, Where::everywhere, no_setup,
                     {"image.bin", "debug.txt", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerNewOutputNamedDotSlashDebugTxt", Tool::unpacker, Where::everywhere, with_directory,
                     {"image.bin", "dir/../debug.txt", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerExistingOutputNamedDebugTxt", Tool::unpacker, Where::everywhere, existing_debug_txt,
                     {"image.bin", "debug.txt", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerOutputLinksToDebugTxt", Tool::unpacker, Where::everywhere, output_links_to_debug_txt,
                     {"image.bin", "out.bin", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerImageNamedDebugTxtLetterCase", Tool::unpacker, Where::windows, image_named_debug_txt,
                     {"DEBUG.TXT", "out.bin", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerNewOutputNamedDebugTxtLetterCase", Tool::unpacker, Where::windows, no_setup,
                     {"image.bin", "Debug.Txt", "100", "3", "-debug"}, debug_is_other},
        SameFileCase{"UnpackerLengthCheckFirst", Tool::unpacker, Where::everywhere, image_named_debug_txt,
                     {"debug.txt", "out.bin", "4000F", "2", "-debug"}, "Data length error\n"},
        // repacker: debug.bin is the data file or the image
        SameFileCase{"RepackerImageNamedDebugBin", Tool::repacker, Where::everywhere, image_named_debug_bin,
                     {"data.bin", "debug.bin", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerImageNamedDotSlashDebugBin", Tool::repacker, Where::everywhere, image_named_debug_bin,
                     {"data.bin", "./debug.bin", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerDataNamedDebugBin", Tool::repacker, Where::everywhere, data_named_debug_bin,
                     {"debug.bin", "image.bin", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerDebugBinLinksToImage", Tool::repacker, Where::everywhere, debug_bin_links_to_image,
                     {"data.bin", "image.bin", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerDebugBinHardLinkToData", Tool::repacker, Where::everywhere,
                     debug_bin_hard_link_to_data, {"data.bin", "image.bin", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerImageNamedDebugBinLetterCase", Tool::repacker, Where::windows, image_named_debug_bin,
                     {"data.bin", "Debug.BIN", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerDataNamedDebugBinLetterCase", Tool::repacker, Where::windows, data_named_debug_bin,
                     {"DEBUG.bin", "image.bin", "100", "-debug"}, debug_is_other},
        SameFileCase{"RepackerDestCheckFirst", Tool::repacker, Where::everywhere, image_named_debug_bin,
                     {"data.bin", "debug.bin", "-1", "-debug"}, "Destination address error\n"},
        SameFileCase{"RepackerRoomCheckFirst", Tool::repacker, Where::everywhere, image_named_debug_bin,
                     {"data.bin", "debug.bin", "100", "-max=", "-debug"}, "Room size error\n"}),
    NameOfCase{});

using FileSafety = ToolTest;

// The data file may be the image: it is read whole before the image is
// written, so the run packs the image's old bytes.
TEST_F(FileSafety, RepackerPacksTheImageIntoItself) {
    ByteVector image(IMAGE_SIZE, 0);
    image[7] = 0x42;
    write("image.bin", image);
    const bitstring::Packed packed = pack(image);
    ASSERT_EQ(packed.length, static_cast<std::int64_t>(packed.bitstring.size()));

    EXPECT_TRUE(printed(repacker({"image.bin", "./image.bin", "100"}),
                        banner(Tool::repacker) + repack_start(0x100) +
                            cache_line(packed.cache_value, packed.cache_count) +
                            size_line(static_cast<std::uint32_t>(packed.length)),
                        0));
    EXPECT_EQ(read("image.bin"), patched(image, 0x100, packed.bitstring));
}

// ---------------------------------------------------------------- output files replaced whole

// An image holding six_fives' bitstring at 0x100.
ByteVector put_six_fives_image(ToolTest& test) {
    const ByteVector image = patched(sample_image(), 0x100, pack(six_fives).bitstring);
    test.write("image.bin", image);
    return image;
}

// Runs under Wine too: the existing file is replaced, nothing else is left.
TEST_F(FileSafety, ReplacesAnExistingOutputFileAndLeavesNoTemporaryFile) {
    put_six_fives_image(*this);
    write("out.bin", old_bytes);
    write("debug.txt", old_bytes);
    EXPECT_TRUE(printed(unpacker({"image.bin", "out.bin", "100", "3", "-debug"}), done_text(Tool::unpacker, 0x100, 3), 0));
    EXPECT_EQ(read("out.bin"), six_fives);
    EXPECT_NE(read("debug.txt"), old_bytes);
    EXPECT_EQ(entries(), (std::vector<std::string>{"debug.txt", "image.bin", "out.bin"}));

    write("debug.bin", old_bytes);
    EXPECT_TRUE(printed(repacker({"out.bin", "image.bin", "200", "-debug"}),
                        banner(Tool::repacker) + repack_start(0x200) + cache_line(5, 1) + size_line(3), 0));
    EXPECT_EQ(read("debug.bin"), (ByteVector{0x05, 0xBD, 0x87}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"debug.bin", "debug.txt", "image.bin", "out.bin"}));
}

struct KeptCase {
    const char* name;
    fs::perms mode;
};

class KeepsPermissionBits : public ToolTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeepsPermissionBits, OfEveryReplacedFile) {
    if (under_runner()) GTEST_SKIP() << "permission bits are POSIX";
    const fs::perms mode = GetParam().mode;
    put_six_fives_image(*this);
    for (const char* name : {"out.bin", "debug.txt", "debug.bin"}) {
        write(name, old_bytes);
        set_mode(name, mode);
    }
    ASSERT_TRUE(printed(unpacker({"image.bin", "out.bin", "100", "3", "-debug"}), done_text(Tool::unpacker, 0x100, 3), 0));
    ASSERT_EQ(read("out.bin"), six_fives);
    ASSERT_TRUE(printed(repacker({"out.bin", "image.bin", "200", "-debug"}),
                        banner(Tool::repacker) + repack_start(0x200) + cache_line(5, 1) + size_line(3), 0));
    for (const char* name : {"out.bin", "debug.txt", "debug.bin"}) {
        EXPECT_EQ(fs::status(path(name)).permissions(), mode) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepsPermissionBits,
                         ::testing::Values(KeptCase{"OwnerOnly", fs::perms::owner_read | fs::perms::owner_write},
                                           KeptCase{"GroupAndOthersRead",
                                                    fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read | fs::perms::others_read},
                                           KeptCase{"AllWrite", fs::perms::owner_read | fs::perms::owner_write |
                                                                    fs::perms::group_write | fs::perms::others_write}),
                         NameOfCase{});

// A symbolic link stays a link; the file it points to gets the new content.
TEST_F(FileSafety, ReplacesTheFileASymbolicLinkPointsTo) {
    if (under_runner()) GTEST_SKIP() << "symbolic links are followed by the POSIX builds";
    put_six_fives_image(*this);
    make_directory("real");
    write("real/out.bin", old_bytes);
    symlink("real/out.bin", "out.bin");
    symlink("real/listing.txt", "debug.txt");  // to a file that does not exist yet

    EXPECT_TRUE(printed(unpacker({"image.bin", "out.bin", "100", "3", "-debug"}), done_text(Tool::unpacker, 0x100, 3), 0));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("out.bin"))));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("debug.txt"))));
    EXPECT_EQ(read("real/out.bin"), six_fives);
    EXPECT_FALSE(read("real/listing.txt").empty());
    EXPECT_TRUE(temporaries(path("")).empty());
    EXPECT_TRUE(temporaries(path("real")).empty());
}

// Names that are no plain file are written directly, as they cannot be replaced.
TEST_F(FileSafety, WritesDevicesDirectly) {
    if (under_runner()) GTEST_SKIP() << "/dev names are POSIX";
    put_six_fives_image(*this);
    const Snapshot before = snapshot(*this);
    EXPECT_TRUE(printed(unpacker({"image.bin", "/dev/null", "100", "3"}), done_text(Tool::unpacker, 0x100, 3), 0));
    EXPECT_EQ(snapshot(*this), before);
}

// ---------------------------------------------------------------- failed writes

// The new content is larger than the file-size limit below: its write fails.
const bitstring::Packed& long_output() {
    static const bitstring::Packed packed = pack(periodic(20000, 7, 3));
    return packed;
}
constexpr rlim_t WRITE_LIMIT = 4096;

struct FailedWriteCase {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;
    std::string expected;  // after the banner
};

class FailedWrite : public ToolTest, public ::testing::WithParamInterface<FailedWriteCase> {};

// A write that fails part way (the file-size limit stops it) leaves every
// existing file byte for byte as it was and no temporary file.
TEST_P(FailedWrite, LeavesEveryFileAsItWas) {
    if (under_runner()) GTEST_SKIP() << "file-size limits need a native run";
    const FailedWriteCase& c = GetParam();
    write("image.bin", patched(sample_image(), 0x100, long_output().bitstring));
    write("data.bin", random_bytes(1000, 5));
    write("out.bin", old_bytes);
    write("debug.txt", old_bytes);
    write("debug.bin", old_bytes);
    const Snapshot before = snapshot(*this);

    RunOptions options;
    options.file_size_limit = WRITE_LIMIT;
    EXPECT_TRUE(printed(run(c.tool, c.arguments, options), banner(c.tool) + c.expected, 1));
    EXPECT_EQ(snapshot(*this), before);
}

std::uint32_t long_length() { return static_cast<std::uint32_t>(long_output().length); }
const bitstring::Packed& random_packed() {
    static const bitstring::Packed packed = pack(random_bytes(1000, 5));
    return packed;
}
// The bitstring of the random data written across the limit: the part
// below it lands, the rest fails.
constexpr std::uint32_t ACROSS_THE_LIMIT = WRITE_LIMIT - 100;
std::string repacked_random_until(std::uint32_t dest) {
    return repack_start(dest) + cache_line(random_packed().cache_value, random_packed().cache_count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWrite,
    ::testing::Values(
        FailedWriteCase{"UnpackerExistingOutput", Tool::unpacker, {"image.bin", "out.bin", "100", hex(long_length())},
                        unpack_start(0x100, long_length()) + "Error writing output file\n"},
        FailedWriteCase{"UnpackerExistingDebugTxt", Tool::unpacker,
                        {"image.bin", "out.bin", "100", hex(long_length()), "-debug"},
                        unpack_start(0x100, long_length()) + "Error writing debug file\n"},
        FailedWriteCase{"RepackerImagePartWritten", Tool::repacker, {"data.bin", "image.bin", hex(ACROSS_THE_LIMIT)},
                        repacked_random_until(ACROSS_THE_LIMIT) + "Error writing output file\n"},
        FailedWriteCase{"RepackerImagePartWrittenWithDebugBin", Tool::repacker,
                        {"data.bin", "image.bin", hex(ACROSS_THE_LIMIT), "-debug"},
                        repacked_random_until(ACROSS_THE_LIMIT) + "Error writing output file\n"}),
    NameOfCase{});

TEST(FailedWriteData, CrossesTheLimit) {
    EXPECT_GT(ACROSS_THE_LIMIT + random_packed().bitstring.size(), WRITE_LIMIT + 100);
    EXPECT_GT(decoded(long_output()).size(), WRITE_LIMIT);
}

// A small file system mounted for the test and filled up (as root only).
class FullDisk : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        if (under_runner()) GTEST_SKIP() << "a full file system is tried on native runs";
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        std::string reason;
        if (!mount_tmpfs("disk", "size=128k", reason)) GTEST_SKIP() << "cannot mount a tmpfs here: " << reason;
    }

    // Fills the file system with disk/filler, then frees `free_pages` pages of it.
    void fill(int free_pages) const {
        const int filler = ::open(path("disk/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(filler, 0);
        const std::vector<char> page(4096, 'f');
        off_t size = 0;
        for (ssize_t written; (written = ::write(filler, page.data(), page.size())) > 0;) size += written;
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(filler, size / 4096 * 4096 - free_pages * 4096), 0);
        ::close(filler);
    }
};

// The old output file is kept when the new one does not fit.
TEST_F(FullDisk, ExistingOutputFileIsKept) {
    write("image.bin", patched(sample_image(), 0x100, long_output().bitstring));
    write("disk/out.bin", old_bytes);
    fill(1);
    const Snapshot before = snapshot(*this);

    EXPECT_TRUE(printed(unpacker({"image.bin", "disk/out.bin", "100", hex(long_length())}),
                        banner(Tool::unpacker) + unpack_start(0x100, long_length()) + "Error writing output file\n", 1));
    EXPECT_EQ(snapshot(*this), before);
}

// A sparse image gets its blocks as it is written: on a full file system
// the write stops part way, and the part written is undone.
TEST_F(FullDisk, SparseImageIsUndone) {
    const ByteVector data = random_bytes(4000, 11);
    write("data.bin", data);
    {
        std::ofstream image(path("disk/image.bin"), std::ios::binary);
    }
    fs::resize_file(path("disk/image.bin"), IMAGE_SIZE);  // all of it a hole
    fill(1);
    const Snapshot before = snapshot(*this);
    const bitstring::Packed packed = pack(data);
    // The first page written is the one the file system still has; the
    // bitstring runs on into the next.
    constexpr std::uint32_t dest = 0xFC00;
    ASSERT_GT(dest + packed.bitstring.size(), 0x10000u);

    EXPECT_TRUE(printed(repacker({"data.bin", "disk/image.bin", hex(dest)}),
                        banner(Tool::repacker) + repack_start(dest) + cache_line(packed.cache_value, packed.cache_count) +
                            "Error writing output file\n",
                        1));
    EXPECT_EQ(snapshot(*this), before);
    EXPECT_EQ(read("disk/image.bin"), ByteVector(IMAGE_SIZE, 0));
}

// ---------------------------------------------------------------- the image, in place

TEST_F(FileSafety, ImageKeepsItsIdentity) {
    if (under_runner()) GTEST_SKIP() << "inodes and hard links are checked on native runs";
    const ByteVector image = put_image();
    fs::create_hard_link(path("image.bin"), path("other-name.bin"));
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    set_mode("image.bin", mode);
    write("data.bin", six_fives);
    struct stat before_run;
    ASSERT_EQ(::stat(path("image.bin").c_str(), &before_run), 0);

    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "100"}),
                        banner(Tool::repacker) + repack_start(0x100) + cache_line(5, 1) + size_line(3), 0));
    struct stat after_run;
    ASSERT_EQ(::stat(path("image.bin").c_str(), &after_run), 0);
    EXPECT_EQ(after_run.st_ino, before_run.st_ino);
    EXPECT_EQ(after_run.st_nlink, 2u);
    EXPECT_EQ(fs::status(path("image.bin")).permissions(), mode);
    EXPECT_EQ(read("other-name.bin"), patched(image, 0x100, {0x05, 0xBD, 0x87}));
}

// ---------------------------------------------------------------- concurrent runs

// Several unpackers write different data to one output file at once, round
// after round: the file is always one whole result.
TEST_F(FileSafety, ConcurrentUnpackersLeaveOneWholeResult) {
    if (under_runner()) GTEST_SKIP() << "concurrent runs are made natively";
    constexpr std::uint32_t WRITERS = 4;
    constexpr int ROUNDS = 30;
    ByteVector image = sample_image();
    std::vector<ByteVector> results;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t k = 0; k < WRITERS; ++k) {
        const bitstring::Packed packed = pack(periodic(150000, 5 + k, 40 + k));
        ASSERT_LE(packed.length, 0x2000);
        image = patched(image, offset_of(k), packed.bitstring);
        results.push_back(decoded(packed));
        lengths.push_back(static_cast<std::uint32_t>(packed.length));
    }
    write("image.bin", image);

    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<bitstring::testing::StartedProgram> runs;
        for (std::uint32_t k = 0; k < WRITERS; ++k) {
            runs.push_back(start(tool_command(Tool::unpacker, {"image.bin", "out.bin", hex(offset_of(k)), hex(lengths[k])}),
                                 path(""), capture_ / std::to_string(k)));
        }
        for (std::uint32_t k = 0; k < WRITERS; ++k) {
            EXPECT_TRUE(printed(finish(runs[k]),
                                done_text(Tool::unpacker, offset_of(k), lengths[k]), 0));
        }
        const ByteVector out = read("out.bin");
        EXPECT_NE(std::find(results.begin(), results.end(), out), results.end()) << "round " << round;
        EXPECT_EQ(entries(), (std::vector<std::string>{"image.bin", "out.bin"})) << "round " << round;
    }
}

// Repackers writing non-overlapping ranges of one image at once all land.
TEST_F(FileSafety, ConcurrentRepackersAllLand) {
    if (under_runner()) GTEST_SKIP() << "concurrent runs are made natively";
    constexpr std::uint32_t WRITERS = 4;
    ByteVector expected = sample_image();
    std::vector<bitstring::Packed> packed;
    for (std::uint32_t k = 0; k < WRITERS; ++k) {
        const ByteVector data = random_bytes(3000, 60 + k);
        write("data" + std::to_string(k), data);
        packed.push_back(pack(data));
        expected = patched(expected, offset_of(k), packed.back().bitstring);
    }
    for (int round = 0; round < 10; ++round) {
        put_image();
        std::vector<bitstring::testing::StartedProgram> runs;
        for (std::uint32_t k = 0; k < WRITERS; ++k) {
            runs.push_back(start(tool_command(Tool::repacker, {"data" + std::to_string(k), "image.bin", hex(offset_of(k))}),
                                 path(""), capture_ / std::to_string(k)));
        }
        for (std::uint32_t k = 0; k < WRITERS; ++k) {
            EXPECT_TRUE(printed(finish(runs[k]),
                                banner(Tool::repacker) + repack_start(offset_of(k)) +
                                    cache_line(packed[k].cache_value, packed[k].cache_count) +
                                    size_line(static_cast<std::uint32_t>(packed[k].length)),
                                0));
        }
        EXPECT_EQ(read("image.bin"), expected) << "round " << round;
    }
}

// ---------------------------------------------------------------- killed runs

struct KillCase {
    const char* name;
    Tool tool;
    int signal;
};

class KilledRun : public ToolTest, public ::testing::WithParamInterface<KillCase> {
protected:
    // Starts the tool and returns once it is in the middle of writing its
    // files, before any of them has changed.  Both tools then wait on a FIFO
    // given as their debug file: the unpacker for a reader, once its
    // temporary output file exists; the repacker for the reader to take
    // more of debug.bin (its bitstring is longer than a FIFO holds), which
    // comes before the image is patched.  Sets `reason` when the run was not
    // caught there.
    std::optional<bitstring::testing::StartedProgram> start_and_catch(Tool tool, std::string& reason) {
        return tool == Tool::unpacker ? catch_unpacker(reason) : catch_repacker(reason);
    }

private:
    std::optional<bitstring::testing::StartedProgram> catch_unpacker(std::string& reason) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, path("").c_str(), IN_CREATE) < 0) {
            reason = std::string("inotify: ") + std::strerror(errno);
            return std::nullopt;
        }
        bitstring::testing::StartedProgram program = start(
            tool_command(Tool::unpacker, {"image.bin", "out.bin", "100", hex(long_length()), "-debug"}), path(""), capture_);
        bool created = false;
        alignas(inotify_event) char events[4096];
        pollfd ready{watch, POLLIN, 0};
        while (!created && ::poll(&ready, 1, 10000) > 0) {
            const ssize_t size = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = event->len > 0 ? event->name : "";
                if (name.starts_with(".") && name.ends_with(".tmp")) created = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        if (created) return program;
        reason = "no temporary file appeared";
        ::kill(program.pid(), SIGKILL);
        finish(program);
        return std::nullopt;
    }

    std::optional<bitstring::testing::StartedProgram> catch_repacker(std::string& reason) {
        // Opened without waiting for a writer, and never read from: the
        // repacker's write fills the FIFO and waits.
        debug_reader_ = ::open(path("debug.bin").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (debug_reader_ < 0) {
            reason = std::string("debug.bin: ") + std::strerror(errno);
            return std::nullopt;
        }
        bitstring::testing::StartedProgram program =
            start(tool_command(Tool::repacker, {"data.bin", "image.bin", "0", "-optimal", "-debug"}), path(""), capture_);
        pollfd ready{debug_reader_, POLLIN, 0};
        if (::poll(&ready, 1, 10000) > 0 && (ready.revents & POLLIN) != 0) return program;
        reason = "nothing reached debug.bin";
        ::kill(program.pid(), SIGKILL);
        finish(program);
        return std::nullopt;
    }

public:
    void TearDown() override {
        if (debug_reader_ >= 0) ::close(debug_reader_);
        ToolTest::TearDown();
    }

private:
    int debug_reader_ = -1;
};

// A run killed in the middle leaves the old files whole; a signal it can
// catch removes its temporary file, after SIGKILL at most that one is left,
// and the next run leaves it alone.
TEST_P(KilledRun, LeavesTheOldFilesWhole) {
    if (under_runner()) GTEST_SKIP() << "signals are sent on native runs";
    const KillCase& c = GetParam();
    write("image.bin", patched(sample_image(), 0x100, long_output().bitstring));
    // A bitstring that fits the image and is longer than a FIFO holds.
    write("data.bin", random_bytes(150000, 17));
    write("out.bin", old_bytes);
    ASSERT_EQ(::mkfifo(path(c.tool == Tool::unpacker ? "debug.txt" : "debug.bin").c_str(), 0644), 0);
    const Snapshot before = snapshot(*this);

    std::string reason;
    std::optional<bitstring::testing::StartedProgram> program = start_and_catch(c.tool, reason);
    if (!program) GTEST_SKIP() << reason;
    ::kill(program->pid(), c.signal);
    EXPECT_EQ(finish(*program).status, 128 + c.signal);

    const std::vector<std::string> left = temporaries(path(""));
    Snapshot after = snapshot(*this);
    if (c.signal == SIGKILL) {
        // The new content's temporary file and the old file's second name.
        EXPECT_LE(left.size(), 2u);
        for (const std::string& name : left) after.erase(name);
    } else {
        EXPECT_TRUE(left.empty());
    }
    EXPECT_EQ(after, before);

    // The next run writes its files and leaves the stale temporary file alone.
    fs::remove(path(c.tool == Tool::unpacker ? "debug.txt" : "debug.bin"));
    const RunResult next = c.tool == Tool::unpacker ? unpacker({"image.bin", "out.bin", "100", hex(long_length())})
                                                    : repacker({"out.bin", "image.bin", "200", "-debug"});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(temporaries(path("")), left);
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledRun,
                         ::testing::Values(KillCase{"UnpackerSigterm", Tool::unpacker, SIGTERM},
                                           KillCase{"UnpackerSigint", Tool::unpacker, SIGINT},
                                           KillCase{"UnpackerSigkill", Tool::unpacker, SIGKILL},
                                           KillCase{"RepackerSigterm", Tool::repacker, SIGTERM},
                                           KillCase{"RepackerSigint", Tool::repacker, SIGINT},
                                           KillCase{"RepackerSigkill", Tool::repacker, SIGKILL}),
                         NameOfCase{});

// ---------------------------------------------------------------- pipes

struct PipeCase {
    const char* name;
    const char* line;  // the data comes from data.bin
};

class DataThroughAPipe : public ToolTest, public ::testing::WithParamInterface<PipeCase> {};

// A data file that cannot seek is read whole and gives the same text and
// bitstring as the same bytes in a plain file; large data takes many reads.
TEST_P(DataThroughAPipe, GivesTheSameBitstring) {
    if (under_runner()) GTEST_SKIP() << "pipes, FIFOs and /dev/stdin are tried on native runs";
    for (const ByteVector& data : {periodic(300000, 11, 7), ByteVector{}}) {
        const ByteVector image = put_image();
        write("data.bin", data);
        const RunResult reference = repacker({"data.bin", "image.bin", "100"});
        ASSERT_EQ(reference.status, 0) << reference.out;
        const ByteVector packed_image = read("image.bin");
        write("image.bin", image);

        const RunResult piped = shell(GetParam().line);
        EXPECT_TRUE(printed(piped, reference.out, 0)) << data.size() << " bytes";
        EXPECT_EQ(read("image.bin"), packed_image) << data.size() << " bytes";
        EXPECT_EQ(entries(), (std::vector<std::string>{"data.bin", "image.bin"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DataThroughAPipe,
    ::testing::Values(PipeCase{"ProcessSubstitution", "R <(cat data.bin) image.bin 100"},
                      PipeCase{"DevStdinFromAPipe", "cat data.bin | R /dev/stdin image.bin 100"},
                      PipeCase{"DevStdinFromAFile", "R /dev/stdin image.bin 100 < data.bin"},
                      PipeCase{"Fifo", "mkfifo data.fifo && { cat data.bin > data.fifo & } && R data.fifo image.bin 100; "
                                       "status=$?; rm -f data.fifo; exit $status"}),
    NameOfCase{});

TEST_F(FileSafety, ImageThroughAPipeIsRefused) {
    if (under_runner()) GTEST_SKIP() << "pipes are tried on native runs";
    put_image();
    write("data.bin", six_fives);
    EXPECT_TRUE(printed(shell("U <(cat image.bin) out.bin 100 3"),
                        banner(Tool::unpacker) + "Input file size error\n", 1));
    EXPECT_FALSE(exists("out.bin"));
}

// The output file may be a pipe that standard output goes to (/dev/stdout)
// or a FIFO: written directly.
TEST_F(FileSafety, WritesToStandardOutputAndAFifo) {
    if (under_runner()) GTEST_SKIP() << "/dev/stdout and FIFOs are tried on native runs";
    const bitstring::Packed& packed = long_output();
    write("image.bin", patched(sample_image(), 0x100, packed.bitstring));
    const ByteVector data = decoded(packed);
    const std::string text = done_text(Tool::unpacker, 0x100, long_length());

    const RunResult piped = shell("U image.bin /dev/stdout 100 " + hex(long_length()) + " | cat");
    EXPECT_EQ(piped.status, 0);
    // The data goes out as it is written, the tool's own text when it ends.
    EXPECT_EQ(piped.out, std::string(data.begin(), data.end()) + text);

    const RunResult through_fifo = shell("mkfifo out.fifo && { cat out.fifo > got.bin & } && U image.bin out.fifo 100 " +
                                         hex(long_length()) + "; status=$?; wait; rm -f out.fifo; exit $status");
    EXPECT_TRUE(printed(through_fifo, text, 0));
    EXPECT_EQ(read("got.bin"), data);
    EXPECT_EQ(entries(), (std::vector<std::string>{"got.bin", "image.bin"}));
}

}  // namespace
