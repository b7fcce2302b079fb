// Promises about the files around a run that no other test here holds the
// tools to, each tried for real with the built tools:
// - a directory that allows no rename (append-only or immutable) is refused
//   in the checks, before a temporary file is made there that could neither
//   replace the name nor be removed again;
// - a temporary file's name that another program already holds (a file, a
//   symbolic link to a file of the user's) is left alone, and the run takes
//   the next name;
// - two files on two file systems that happen to have one inode number are
//   two files.
// Native runs only: directory flags, mounts and the process number of a run
// are not part of a run under Wine or the web runner.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {

using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;


std::string unpacked_text() { return banner(Tool::unpacker) + unpack_start(0x100, 3) + std::string(DONE); }

// ---------------------------------------------------------------- a directory that allows no rename

struct FlagCase {
    const char* name;
    int flag;            // FS_APPEND_FL or FS_IMMUTABLE_FL
    const char* output;  // in out/, which has the flag
};

class DirectoryFlag : public ToolTest, public ::testing::WithParamInterface<FlagCase> {
protected:
    void TearDown() override {
        // The test's directory can be removed only without the flag.
        if (flagged_) change_flags(0);
        ToolTest::TearDown();
    }

    // Gives out/ the flags it had and these; false when the file system or
    // the user may not.
    bool change_flags(int added) {
        const int directory = ::open(path("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) return false;
        if (!flagged_ && ::ioctl(directory, FS_IOC_GETFLAGS, &original_) != 0) original_ = 0;
        int flags = original_ | added;
        const bool done = ::ioctl(directory, FS_IOC_SETFLAGS, &flags) == 0;
        error_ = errno;
        ::close(directory);
        return done;
    }

    bool flagged_ = false;
    int original_ = 0;
    int error_ = 0;
};

// The unpacker is refused at its checks, with every file as it was and no
// temporary file left in the directory (an append-only one would keep it).
TEST_P(DirectoryFlag, RefusesTheOutputAndChangesNothing) {
    if (under_runner()) GTEST_SKIP() << "directory flags are tried on native runs";
    const FlagCase& c = GetParam();
    write("image.bin", six_fives_image());
    make_directory("out");
    write("out/old.bin", old_bytes);
    if (::geteuid() != 0) GTEST_SKIP() << "only root sets a directory append-only or immutable";
    flagged_ = change_flags(c.flag);
    if (!flagged_) GTEST_SKIP() << "the file system here keeps no such flag: " << std::strerror(error_);
    const Snapshot before = snapshot(*this);
    EXPECT_TRUE(printed(unpacker({"image.bin", c.output, "100", "3"}),
                        banner(Tool::unpacker) + "Error loading output file\n", 1));
    EXPECT_EQ(snapshot(*this), before);
}

INSTANTIATE_TEST_SUITE_P(Flags, DirectoryFlag,
                         ::testing::Values(FlagCase{"AppendOnlyExisting", FS_APPEND_FL, "out/old.bin"},
                                           FlagCase{"AppendOnlyNewName", FS_APPEND_FL, "out/new.bin"},
                                           FlagCase{"ImmutableExisting", FS_IMMUTABLE_FL, "out/old.bin"}),
                         NameOfCase{});

// ---------------------------------------------------------------- a temporary file's name already taken

struct TakenCase {
    const char* name;
    const char* output;  // the file the run replaces
    const char* line;    // the run, started by exec so that it keeps the shell's process number
    std::string expected;
    ByteVector new_content;
    std::vector<std::string> changed;  // the files the run changes: the output, the image
};

class TakenTemporaryName : public ToolTest, public ::testing::WithParamInterface<TakenCase> {};

// The first names the run would try for its temporary file
// (.NAME.PROCESS-N.tmp, N from 1) are taken before it starts: the first by a
// symbolic link to a file of the user's, the others by files.  The run
// writes none of them and goes on with a name of its own.
TEST_P(TakenTemporaryName, IsLeftAloneAndTheRunGoesOn) {
    if (under_runner()) GTEST_SKIP() << "the process number of a run is known on native runs";
    const TakenCase& c = GetParam();
    write("image.bin", six_fives_image());
    write("data.bin", six_fives);
    write(c.output, old_bytes);
    write("mine.txt", old_bytes);
    const std::string taken = std::string("ln -s mine.txt .") + c.output + ".$$-1.tmp && echo taken >." + c.output +
                              ".$$-2.tmp && echo taken >." + c.output + ".$$-3.tmp && ";
    const Snapshot before = snapshot(*this);
    EXPECT_TRUE(printed(shell(taken + "exec " + c.line), c.expected, 0));
    EXPECT_EQ(read(c.output), c.new_content);
    // The three taken names as the shell made them, and nothing else new.
    Snapshot after = snapshot(*this);
    Snapshot expected = before;
    int taken_names = 0;
    for (const std::string& name : entries()) {
        if (!name.starts_with(std::string(".") + c.output + ".")) continue;
        ++taken_names;
        if (name.ends_with("-1.tmp")) {
            EXPECT_EQ(fs::read_symlink(path(name)), "mine.txt") << name;
        } else {
            EXPECT_EQ(read(name), (ByteVector{'t', 'a', 'k', 'e', 'n', '\n'})) << name;
        }
        after.erase(name);
    }
    EXPECT_EQ(taken_names, 3);
    // Everything else as it was, mine.txt among it.
    for (const std::string& name : c.changed) {
        after.erase(name);
        expected.erase(name);
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenTemporaryName,
    ::testing::Values(TakenCase{"UnpackerOutput", "out.bin", "U image.bin out.bin 100 3", unpacked_text(), six_fives,
                                {"out.bin"}},
                      TakenCase{"RepackerDebugBin", "debug.bin", "R data.bin image.bin 200 -debug",
                                banner(Tool::repacker) + repack_start(0x200) + cache_line(5, 1) + size_line(3),
                                ByteVector{0x05, 0xBD, 0x87}, {"debug.bin", "image.bin"}}),
    NameOfCase{});

// ---------------------------------------------------------------- one inode number on two file systems

// Two fresh tmpfs mounts (as root only), whose first files get the same
// inode number.
class TwoFileSystems : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (under_runner()) GTEST_SKIP() << "file systems are mounted on native runs";
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
        for (const char* disk : {"a", "b"}) {
            std::string reason;
            if (!mount_tmpfs(disk, "size=1m", reason)) GTEST_SKIP() << "cannot mount a tmpfs here: " << reason;
        }
    }
};

// The image on one and the output on the other: not the same file, so the
// run replaces the output.
TEST_F(TwoFileSystems, SameInodeNumberIsAnotherFile) {
    write("a/image.bin", six_fives_image());
    write("b/out.bin", old_bytes);
    struct stat image;
    struct stat output;
    ASSERT_EQ(::stat(path("a/image.bin").c_str(), &image), 0);
    ASSERT_EQ(::stat(path("b/out.bin").c_str(), &output), 0);
    ASSERT_NE(image.st_dev, output.st_dev);
    if (image.st_ino != output.st_ino) GTEST_SKIP() << "the two tmpfs mounts numbered their first files apart";
    EXPECT_TRUE(printed(unpacker({"a/image.bin", "b/out.bin", "100", "3"}), unpacked_text(), 0));
    EXPECT_EQ(read("b/out.bin"), six_fives);
    EXPECT_EQ(read("a/image.bin"), six_fives_image());
}

}  // namespace
