// Faults around the built tools: files that cannot be opened, read or
// written, full devices, write limits.  Each run must print one message, end
// with status 1 and leave the image (and every other file) as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner_kind.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;
using bitstring::testing::pack;
using FaultRun = ToolTest;

// What a case demands of the environment, checked in the test body before the tool starts. Both
// native and permissions skip the case under a runner; permissions additionally needs
// run_unprivileged to succeed. A case marked nothing can also go through a runner.
enum class Needs {
    nothing,
    native,       // /dev/full, write limits: not through a runner
    permissions,  // permission bits must count: dropped privileges when root
};

struct FaultCase {
    const char* name;
    Tool tool;
    Needs needs;
    // Runs once the standard files exist and before the snapshot is taken, so whatever it changes
    // belongs to the expected state. A plain function pointer, hence no_setup for cases that need
    // no change.
    void (*setup)(ToolTest&);
    std::vector<std::string> arguments;
    std::string expected;  // after the banner
    // Any nonzero value also turns on the comparison of the whole snapshot. Initialization is
    // positional, so a case that gives a file size limit has to spell out the status first.
    int status = 1;
    std::optional<rlim_t> file_size_limit = std::nullopt;
};

class Fault : public ToolTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Fault, PrintsOneMessageAndLeavesTheImageUnchanged) {
    const FaultCase& c = GetParam();
    put_image();
    write("data.bin", ByteVector(6, 0x05));
    // Old contents for the output file: a run that fails after emptying or overwriting out.bin
    // would show up in the snapshot comparison.
    write("out.bin", {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', '\n'});
    // Has to follow the writes above, since several setups change the mode of these files or
    // replace image.bin with a directory.
    c.setup(*this);
    if (const auto reason = not_for_the_web_runner(path(""))) GTEST_SKIP() << *reason;
    if (c.needs != Needs::nothing && under_runner()) GTEST_SKIP() << "needs a native run";
    std::string reason;
    // The && keeps run_unprivileged from being called for cases that do not depend on permission
    // bits. When it returns false, the text in reason becomes the skip message.
    if (c.needs == Needs::permissions && !run_unprivileged(reason)) GTEST_SKIP() << reason;

    // A setup may have turned image.bin into a directory, which has no bytes to hash.
    // symlink_status does not follow links, so a link would not count as a regular file either.
    const bool image_is_file = fs::is_regular_file(fs::symlink_status(path("image.bin")));
    const std::uint64_t image_hash = image_is_file ? hash_bytes(read("image.bin")) : 0;
    const Snapshot before = snapshot(*this);

    RunOptions options;
    options.file_size_limit = c.file_size_limit;
    EXPECT_TRUE(printed(run(c.tool, c.arguments, options), banner(c.tool) + c.expected, c.status));
    // Checked whatever the status: the successful unpack from a read-only image must leave the
    // image alone too.
    if (image_is_file) {
        EXPECT_EQ(hash_bytes(read("image.bin")), image_hash);
    }
    // A successful unpack rewrites out.bin, so the full comparison holds only for failing runs.
    if (c.status != 0) {
        EXPECT_EQ(snapshot(*this), before);
    }
}

void no_setup(ToolTest&) {}
void read_only_image(ToolTest& test) {
    test.set_mode("image.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}
void unreadable_image(ToolTest& test) { test.set_mode("image.bin", fs::perms::none); }
void image_directory(ToolTest& test) {
    // The name must be free before a directory can take it.
    fs::remove(test.path("image.bin"));
    test.make_directory("image.bin");
}
void data_directory(ToolTest& test) { test.make_directory("datadir"); }
void unreadable_data(ToolTest& test) { test.set_mode("data.bin", fs::perms::none); }
void read_only_output(ToolTest& test) {
    test.set_mode("out.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}
// The link can be opened, but writes through it fail for lack of space. That reaches the writing
// error, whereas a directory under the same name already fails at opening.
void debug_bin_on_full_device(ToolTest& test) { test.symlink("/dev/full", "debug.bin"); }
void debug_txt_on_full_device(ToolTest& test) { test.symlink("/dev/full", "debug.txt"); }
void debug_bin_directory(ToolTest& test) { test.make_directory("debug.bin"); }
void debug_txt_directory(ToolTest& test) { test.make_directory("debug.txt"); }
// Without write permission on the directory no new name can be created in it, though existing
// files such as image.bin can still be opened for writing. The out directory is made first, while
// that is still possible, and stays writable: the unpacker case puts its output there, so only the
// debug file fails.
void read_only_working_directory(ToolTest& test) {
    test.make_directory("out");
    test.set_mode("out", fs::perms::all);
    test.set_mode(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// A bitstring that decodes to far more bytes than the write limit below.
const ByteVector& long_output_bitstring() {
    // Packed once, on first use, so the setup and the case list share one stream whatever the
    // order of initialization.
    static const ByteVector bitstring = pack(ByteVector(20000, 0)).bitstring;
    return bitstring;
}
// Offset 0x100 must match the "100" passed by UnpackerOutputWriteFails.
void long_output_stream(ToolTest& test) { test.write("image.bin", patched(sample_image(), 0x100, long_output_bitstring())); }
// The packed size, which the unpacker takes as its length argument, not the 20000 bytes it unpacks
// to.
std::uint32_t long_output_length() { return static_cast<std::uint32_t>(long_output_bitstring().size()); }

// In bytes. The 20000 unpacked bytes exceed it, and so does an image write at offset 0x2000, which
// is 8192.
constexpr rlim_t WRITE_LIMIT = 4096;  // stdout stays below it

// Six bytes 05 pack into 3 bytes with cache value 05.
std::string repacked_until(std::uint32_t dest) { return repack_start(dest) + cache_line(5, 1); }

// Offsets and lengths in the arguments are hexadecimal without a prefix. The expected text also
// fixes how far a run gets: a file that cannot be opened, the debug file included, is reported
// straight after the banner, while write errors follow the progress lines. The repacker reports a
// bad length only after packing, when the size is known: 0x4000E plus 3 packed bytes ends at
// 0x40011. The unpacker is given its length, 0x4000F plus 2, and rejects the same end before it
// starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fault,
    ::testing::Values(
        FaultCase{"RepackerImageReadOnly", Tool::repacker, Needs::permissions, read_only_image,
                  {"data.bin", "image.bin", "100"}, "Error loading output file\n"},
        FaultCase{"UnpackerReadsAReadOnlyImage", Tool::unpacker, Needs::permissions, read_only_image,
                  {"image.bin", "out.bin", "100", "3"}, unpack_start(0x100, 3) + std::string(DONE), 0},
        FaultCase{"RepackerImageIsADirectory", Tool::repacker, Needs::nothing, image_directory,
                  {"data.bin", "image.bin", "100"}, "Error loading output file\n"},
        FaultCase{"UnpackerImageIsADirectory", Tool::unpacker, Needs::nothing, image_directory,
                  {"image.bin", "out.bin", "100", "3"}, "Error loading input file\n"},
        FaultCase{"RepackerImageUnreadable", Tool::repacker, Needs::permissions, unreadable_image,
                  {"data.bin", "image.bin", "100"}, "Error loading output file\n"},
        FaultCase{"UnpackerImageUnreadable", Tool::unpacker, Needs::permissions, unreadable_image,
                  {"image.bin", "out.bin", "100", "3"}, "Error loading input file\n"},
        FaultCase{"RepackerInputIsADirectory", Tool::repacker, Needs::nothing, data_directory,
                  {"datadir", "image.bin", "100"}, "Error loading input file\n"},
        FaultCase{"RepackerInputUnreadable", Tool::repacker, Needs::permissions, unreadable_data,
                  {"data.bin", "image.bin", "100"}, "Error loading input file\n"},
        FaultCase{"UnpackerOutputOnAFullDevice", Tool::unpacker, Needs::native, no_setup,
                  {"image.bin", "/dev/full", "100", "3"}, unpack_start(0x100, 3) + "Error writing output file\n"},
        FaultCase{"RepackerImageOnAFullDevice", Tool::repacker, Needs::native, no_setup,
                  {"data.bin", "/dev/full", "100"}, "Output file size error\n"},
        FaultCase{"RepackerDebugFileOnAFullDevice", Tool::repacker, Needs::native, debug_bin_on_full_device,
                  {"data.bin", "image.bin", "100", "-debug"}, repacked_until(0x100) + "Error writing debug file\n"},
        FaultCase{"UnpackerDebugFileOnAFullDevice", Tool::unpacker, Needs::native, debug_txt_on_full_device,
                  {"image.bin", "out.bin", "100", "3", "-debug"},
                  unpack_start(0x100, 3) + "Error writing debug file\n"},
        FaultCase{"UnpackerOutputInAMissingDirectory", Tool::unpacker, Needs::nothing, no_setup,
                  {"image.bin", "nodir/out.bin", "100", "3"}, "Error loading output file\n"},
        FaultCase{"RepackerImageInAMissingDirectory", Tool::repacker, Needs::nothing, no_setup,
                  {"data.bin", "nodir/image.bin", "100"}, "Error loading output file\n"},
        FaultCase{"UnpackerOutputFileReadOnly", Tool::unpacker, Needs::permissions, read_only_output,
                  {"image.bin", "out.bin", "100", "3"}, "Error loading output file\n"},
        FaultCase{"RepackerDebugFileIsADirectory", Tool::repacker, Needs::nothing, debug_bin_directory,
                  {"data.bin", "image.bin", "100", "-debug"}, "Error loading debug file\n"},
        FaultCase{"UnpackerDebugFileIsADirectory", Tool::unpacker, Needs::nothing, debug_txt_directory,
                  {"image.bin", "out.bin", "100", "3", "-debug"}, "Error loading debug file\n"},
        FaultCase{"RepackerReadOnlyWorkingDirectory", Tool::repacker, Needs::permissions,
                  read_only_working_directory, {"data.bin", "image.bin", "100", "-debug"},
                  "Error loading debug file\n"},
        FaultCase{"UnpackerReadOnlyWorkingDirectory", Tool::unpacker, Needs::permissions,
                  read_only_working_directory, {"image.bin", "out/new.bin", "100", "3", "-debug"},
                  "Error loading debug file\n"},
        FaultCase{"RepackerPastTheImageEnd", Tool::repacker, Needs::nothing, no_setup,
                  {"data.bin", "image.bin", "4000E"}, repacked_until(0x4000E) + "Data length error\n"},
        FaultCase{"UnpackerPastTheImageEnd", Tool::unpacker, Needs::nothing, no_setup,
                  {"image.bin", "out.bin", "4000F", "2"}, "Data length error\n"},
        FaultCase{"RepackerImageWriteFails", Tool::repacker, Needs::native, no_setup,
                  {"data.bin", "image.bin", "2000"}, repacked_until(0x2000) + "Error writing output file\n", 1,
                  WRITE_LIMIT},
        FaultCase{"UnpackerOutputWriteFails", Tool::unpacker, Needs::native, long_output_stream,
                  {"image.bin", "new.bin", "100", hex(long_output_length())},
                  unpack_start(0x100, long_output_length()) + "Error writing output file\n", 1, WRITE_LIMIT}),
    NameOfCase{});

// debug.bin is written before the image but replaces its name only once the
// image is written: after a failed image write neither file has changed.
TEST_F(FaultRun, ImageWriteFailureLeavesNoDebugFile) {
    // The write limit set below does not work through a runner.
    if (under_runner()) GTEST_SKIP() << "needs a native run";
    const ByteVector image = put_image();
    write("data.bin", ByteVector(6, 0x05));
    const Snapshot before = snapshot(*this);
    RunOptions options;
    options.file_size_limit = WRITE_LIMIT;
    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "2000", "-debug"}, options),
                        banner(Tool::repacker) + repacked_until(0x2000) + "Error writing output file\n", 1));
    EXPECT_EQ(read("image.bin"), image);
    // There was no debug.bin beforehand, so an equal snapshot means that none was left behind,
    // under that or a temporary name.
    EXPECT_EQ(snapshot(*this), before);
}

// A full round trip succeeds first, which ties the later errors to the missing image and not to
// the arguments. The ASSERT checks end the test early if that groundwork fails.
TEST_F(FaultRun, ImageDeletedBetweenRuns) {
    put_image();
    write("data.bin", ByteVector(6, 0x05));
    ASSERT_TRUE(printed(repacker({"data.bin", "image.bin", "100"}),
                        banner(Tool::repacker) + repacked_until(0x100) + size_line(3), 0));
    // Length 3 is the packed size the repacker has just reported; it unpacks to the original six
    // bytes.
    ASSERT_TRUE(printed(unpacker({"image.bin", "out.bin", "100", "3"}),
                        banner(Tool::unpacker) + unpack_start(0x100, 3) + std::string(DONE), 0));
    ASSERT_EQ(read("out.bin"), ByteVector(6, 0x05));
    fs::remove(path("image.bin"));

    EXPECT_TRUE(printed(repacker({"data.bin", "image.bin", "100"}),
                        banner(Tool::repacker) + "Error loading output file\n", 1));
    // The repacker patches an existing image and must not create one when it is missing.
    EXPECT_FALSE(exists("image.bin"));
    EXPECT_TRUE(printed(unpacker({"image.bin", "out.bin", "100", "3"}),
                        banner(Tool::unpacker) + "Error loading input file\n", 1));
    // The result of the first unpack survives, so the failed run must not have truncated its
    // output before finding that the input was gone.
    EXPECT_EQ(read("out.bin"), ByteVector(6, 0x05));
    EXPECT_FALSE(exists("image.bin"));
}

}  // namespace
