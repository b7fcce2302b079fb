// What a replaced output file keeps of the old one: owner and group, mode
// with its set-id bits, ACL and extended attributes, tried on real files
// (out.bin, debug.txt, debug.bin) with the built tools.  Where one of them
// cannot be carried over the run fails with every file as it was; where the
// file system has no chmod the run goes on, the new file no wider than the
// old.  The refusals are real system calls made to fail by strace.  A file
// system that keeps no ACLs or user attributes skips the cases that need
// them, and says so.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::pack;
using bitstring::testing::PrintTo;
using bitstring::testing::UNPRIVILEGED_ID;

const std::vector<std::string> OUTPUTS = {"out.bin", "debug.txt", "debug.bin"};

// The unpacker replaces out.bin and debug.txt, the repacker debug.bin.
const std::string UNPACK = "U image.bin out.bin 100 3 -debug";
const std::string REPACK = "R data.bin image.bin 200 -debug";

std::string unpacked_text() { return banner(Tool::unpacker) + unpack_start(0x100, 3) + std::string(DONE); }
std::string repacked_text() { return banner(Tool::repacker) + repack_start(0x200) + cache_line(5, 1) + size_line(3); }

// ---------------------------------------------------------------- what a file has

// Everything of a file's metadata that limits access or holds data; the
// ACL is the attribute system.posix_acl_access, so two files whose
// attributes are equal have equal ACLs (getfacl shows the same).
struct Metadata {
    mode_t mode = 0;  // permission and set-id bits
    uid_t owner = 0;
    gid_t group = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const Metadata&) const = default;
};

void PrintTo(const Metadata& m, std::ostream* out) {
    *out << "mode " << std::oct << m.mode << std::dec << ", owner " << m.owner << ":" << m.group;
    for (const auto& [name, value] : m.attributes) *out << ", " << name << " (" << value.size() << " bytes)";
}

std::string attribute(const fs::path& file, const char* name) {
    const ssize_t size = ::getxattr(file.c_str(), name, nullptr, 0);
    std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) value.resize(static_cast<std::size_t>(::getxattr(file.c_str(), name, value.data(), value.size())));
    return value;
}

Metadata metadata_of(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    Metadata m{status.st_mode & 07777, status.st_uid, status.st_gid, {}};
    std::string names(4096, '\0');
    const ssize_t size = ::listxattr(file.c_str(), names.data(), names.size());
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size); at += std::strlen(&names[at]) + 1) {
        m.attributes[&names[at]] = attribute(file, &names[at]);
    }
    return m;
}

// ---------------------------------------------------------------- the cases

struct MetadataCase {
    const char* name;
    mode_t mode;
    std::string acl = {};  // setfacl -m entries, none when empty
    std::map<std::string, std::string> attributes = {};
    bool other_owner = false;      // the files belong to another user and group
    std::string default_acl = {};  // the directory's default ACL, set once the old files are there
    bool as_a_user = false;        // the files and the runs are an unprivileged user's
    std::vector<std::string> files = OUTPUTS;  // those that have the metadata
};

// The files of every test and the ways to give them metadata.
class ReplacedFile : public ToolTest {
protected:
    // image.bin with six_fives' bitstring at 0x100, data.bin, and the old
    // output files.
    void SetUp() override {
        ToolTest::SetUp();
        write("image.bin", patched(sample_image(), 0x100, pack(six_fives).bitstring));
        write("data.bin", six_fives);
        for (const std::string& name : OUTPUTS) write(name, old_bytes);
    }

    // setfacl on a file; skips the test where there is no setfacl or the
    // file system keeps no ACL ("Operation not supported").
    void set_acl(const std::string& option, const std::string& entries, const std::string& name) {
        const RunResult result = shell("setfacl " + option + " " + entries + " " + name);
        if (result.status == 127) GTEST_SKIP() << "setfacl is not installed (the Debian package acl)";
        const std::string said = result.out + result.err;
        if (result.status != 0 && said.find("not supported") != std::string::npos) {
            GTEST_SKIP() << "the file system here keeps no ACL: " << said;
        }
        ASSERT_EQ(result.status, 0) << "setfacl " << option << " " << entries << " " << name << ": " << said;
    }

    void set_attribute(const std::string& name, const std::string& attribute, const std::string& value) {
        if (::setxattr(path(name).c_str(), attribute.c_str(), value.data(), value.size(), 0) == 0) return;
        const int error = errno;
        if (error == ENOTSUP) GTEST_SKIP() << "the file system here keeps no " << attribute;
        FAIL() << "setxattr " << attribute << ": " << std::strerror(error);
    }

    // The old files as the case has them.
    void give_metadata(const MetadataCase& c) {
        for (const std::string& name : c.files) {
            if (c.other_owner) {
                ASSERT_EQ(::chown(path(name).c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
            }
            ASSERT_EQ(::chmod(path(name).c_str(), c.mode), 0);
            if (!c.acl.empty()) set_acl("-m", c.acl, name);
            for (const auto& [attribute, value] : c.attributes) set_attribute(name, attribute, value);
            if (IsSkipped() || HasFailure()) return;
        }
        if (!c.default_acl.empty()) set_acl("-d -m", c.default_acl, ".");
    }

    bool has_strace() const { return shell("command -v strace >/dev/null").status == 0; }
};

class Keeps : public ReplacedFile, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(Keeps, EveryReplacedFileEqualsTheOldOne) {
    if (under_runner()) GTEST_SKIP() << "owners, modes, ACLs and attributes are POSIX";
    const MetadataCase& c = GetParam();
    if (c.other_owner && ::geteuid() != 0) GTEST_SKIP() << "only root gives files to another user";
    std::string reason;
    if (c.as_a_user && !run_unprivileged(reason)) GTEST_SKIP() << reason;
    give_metadata(c);
    if (IsSkipped() || HasFatalFailure()) return;
    std::map<std::string, Metadata> before;
    for (const std::string& name : OUTPUTS) before[name] = metadata_of(path(name));
    ASSERT_TRUE(printed(shell(UNPACK), unpacked_text(), 0));
    ASSERT_TRUE(printed(shell(REPACK), repacked_text(), 0));
    for (const std::string& name : OUTPUTS) {
        EXPECT_NE(read(name), old_bytes) << name << " was not replaced";
        EXPECT_EQ(metadata_of(path(name)), before[name]) << name;
    }
}

const std::map<std::string, std::string> note{{"user.note", "x"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Keeps,
    ::testing::Values(
        MetadataCase{.name = "Mode640", .mode = 0640},
        MetadataCase{.name = "Mode600", .mode = 0600},
        MetadataCase{.name = "SetGid", .mode = 02750},
        MetadataCase{.name = "SetUid", .mode = 04750},
        MetadataCase{.name = "AnotherOwnerAndGroup", .mode = 0660, .other_owner = true},
        // The named entry makes the mask rw-, which the group bits of the mode show.
        MetadataCase{.name = "NamedUserAclAndMask", .mode = 0640, .acl = "u:daemon:rw"},
        MetadataCase{.name = "GroupAcl", .mode = 0600, .acl = "g:daemon:r"},
        MetadataCase{.name = "UserAttribute", .mode = 0644, .attributes = note},
        MetadataCase{.name = "AllTogether", .mode = 02640, .acl = "u:daemon:rw,g:daemon:r,m:r",
                     .attributes = {{"user.note", "x"}, {"user.binary", std::string("\0\1\377", 3)}},
                     .other_owner = true},
        // A new file would take the directory's default ACL, which gives
        // daemon access that the old files, which have no ACL, do not.
        MetadataCase{.name = "NoAclFromTheDirectory", .mode = 0640, .default_acl = "u:daemon:rwx"},
        // A user's own files: one the user may write but not read (not
        // debug.txt, whose old bytes the unpacker reads to put them back
        // should the output fail), and an ACL the user set.
        MetadataCase{.name = "WriteOnlyAsAUser", .mode = 0200, .as_a_user = true,
                     .files = {"out.bin", "debug.bin"}},
        MetadataCase{.name = "AclAsAUser", .mode = 0640, .acl = "u:daemon:rw", .as_a_user = true}),
    NameOfCase{});

// ---------------------------------------------------------------- another user's file

// A user replaces a file they may write but not give away: they own the new
// file, and the mode gives them, and their group where the old group could
// not be kept, no more than the old file did.
struct OthersCase {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;  // setfacl -m entries, none when empty
    mode_t new_mode;
};

class AnotherUsersFile : public ReplacedFile, public ::testing::WithParamInterface<OthersCase> {};

TEST_P(AnotherUsersFile, GivesTheUserNoMoreThanTheOldOne) {
    if (under_runner()) GTEST_SKIP() << "owners and modes are POSIX";
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes files of another user to replace";
    const OthersCase& c = GetParam();
    for (const std::string& name : OUTPUTS) {
        ASSERT_EQ(::chmod(path(name).c_str(), c.mode), 0);
        if (!c.acl.empty()) set_acl("-m", c.acl, name);
        if (IsSkipped()) return;
    }
    std::string reason;
    if (!run_unprivileged(reason)) GTEST_SKIP() << reason;
    for (const std::string& name : OUTPUTS) ASSERT_EQ(::chown(path(name).c_str(), c.owner, c.group), 0);
    ASSERT_TRUE(printed(shell(UNPACK), unpacked_text(), 0));
    ASSERT_TRUE(printed(shell(REPACK), repacked_text(), 0));
    for (const std::string& name : OUTPUTS) {
        const Metadata now = metadata_of(path(name));
        EXPECT_EQ(now.owner, UNPRIVILEGED_ID) << name;
        EXPECT_EQ(now.group, UNPRIVILEGED_ID) << name;
        EXPECT_EQ(now.mode, c.new_mode) << std::oct << name << ": mode " << now.mode;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherUsersFile,
    ::testing::Values(
        // The user writes through the group, which is kept: the owner's x is not theirs.
        OthersCase{"OwnerNotKept", 0, UNPRIVILEGED_ID, 0760, "", 0660},
        // The user writes as one of the others: their group gets no more than the others had.
        OthersCase{"GroupNotKeptEither", 0, 0, 0676, "", 0666},
        // The user writes through a named entry of the ACL, whose mask gives
        // root's group all; the user's group had nothing.
        OthersCase{"ThroughANamedEntry", 0, 0, 0700, "u:nobody:rw,m:rwx", 0600}),
    NameOfCase{});

// ---------------------------------------------------------------- calls the system refuses

// A run under strace with one kind of call made to fail.  The leak check
// of a sanitizer build cannot run under ptrace: it is left out there.
std::string refusing(const std::string& call, const char* error, const std::string& line) {
    return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -f -o /dev/null -e trace=" + call +
           " -e inject=" + call + ":error=" + error + " " + line;
}

struct RefusedCase {
    const char* name;
    std::string file;  // the one output file that has the metadata
    std::string acl;
    std::map<std::string, std::string> attributes;
    std::string line;
    std::string expected;
    int status;
};

class Refused : public ReplacedFile, public ::testing::WithParamInterface<RefusedCase> {};

// An attribute that cannot be set on the new file: the run fails and every
// file, its metadata too, is as it was, no temporary file left.  Only where
// the new file holds the same value anyway does the refusal not matter.
TEST_P(Refused, AttributeThatCannotBeSet) {
    if (under_runner()) GTEST_SKIP() << "strace traces native builds only";
    const RefusedCase& c = GetParam();
    if (!has_strace()) GTEST_SKIP() << "strace is not installed (the Debian package strace)";
    if (!c.acl.empty()) set_acl("-m", c.acl, c.file);
    for (const auto& [attribute, value] : c.attributes) set_attribute(c.file, attribute, value);
    if (IsSkipped() || HasFatalFailure()) return;
    const Snapshot files_before = snapshot(*this);
    const Metadata before = metadata_of(path(c.file));
    EXPECT_TRUE(printed(shell(refusing("fsetxattr", "EPERM", c.line)), c.expected, c.status));
    EXPECT_EQ(metadata_of(path(c.file)), before);
    if (c.status != 0) {
        EXPECT_EQ(snapshot(*this), files_before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"UserAttributeOfOutBin", "out.bin", "", note, UNPACK,
                    banner(Tool::unpacker) + unpack_start(0x100, 3) + "Error writing output file\n", 1},
        RefusedCase{"AclOfDebugTxt", "debug.txt", "u:daemon:rw", {}, UNPACK,
                    banner(Tool::unpacker) + unpack_start(0x100, 3) + "Error writing debug file\n", 1},
        RefusedCase{"AclOfDebugBin", "debug.bin", "g:daemon:rw", {}, REPACK,
                    banner(Tool::repacker) + repack_start(0x200) + cache_line(5, 1) + "Error writing debug file\n",
                    1}),
    NameOfCase{});

// The new file takes the directory's default ACL, the same as the old file
// took: setting it is refused, and needs not be.
TEST_F(ReplacedFile, RefusedAclThatTheNewFileHasAnyway) {
    if (under_runner()) GTEST_SKIP() << "strace traces native builds only";
    if (!has_strace()) GTEST_SKIP() << "strace is not installed (the Debian package strace)";
    for (const std::string& name : OUTPUTS) ::unlink(path(name).c_str());
    set_acl("-d -m", "u:daemon:rw", ".");
    if (IsSkipped()) return;
    write("out.bin", old_bytes);  // takes the default ACL
    const Metadata before = metadata_of(path("out.bin"));
    ASSERT_TRUE(before.attributes.contains("system.posix_acl_access"));
    EXPECT_TRUE(printed(shell(refusing("fsetxattr", "EPERM", "U image.bin out.bin 100 3")), unpacked_text(), 0));
    EXPECT_EQ(read("out.bin"), six_fives);
    EXPECT_EQ(metadata_of(path("out.bin")), before);
}

// A file's capabilities would be lost: the system removes them from a file
// that is written.  The run fails with every file as it was.
TEST_F(ReplacedFile, FileCapabilitiesAreNotLost) {
    if (under_runner()) GTEST_SKIP() << "file capabilities are Linux's";
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file capabilities";
    ASSERT_EQ(::chmod(path("out.bin").c_str(), 0755), 0);
    set_attribute("out.bin", "security.capability", std::string("\1\0\0\2\0\40\0\0", 8) + std::string(12, '\0'));
    if (IsSkipped() || HasFatalFailure()) return;
    const Snapshot files_before = snapshot(*this);
    const Metadata before = metadata_of(path("out.bin"));
    EXPECT_TRUE(printed(shell("U image.bin out.bin 100 3"),
                        banner(Tool::unpacker) + unpack_start(0x100, 3) + "Error writing output file\n", 1));
    EXPECT_EQ(metadata_of(path("out.bin")), before);
    EXPECT_EQ(snapshot(*this), files_before);
}

// ---------------------------------------------------------------- a file system without chmod

struct NoChmodCase {
    const char* name;
    const char* error;  // what fchmod answers
    int status;
};

class NoChmod : public ReplacedFile, public ::testing::WithParamInterface<NoChmodCase> {};

// fchmod answers "not supported": the run replaces the files all the same,
// each no wider than the old one (the shell's umask 022 would let a file
// made with 0666 be read by all).  EPERM is a refusal, and fails the run
// with the files as they were.
TEST_P(NoChmod, ReplacesNoWider) {
    if (under_runner()) GTEST_SKIP() << "strace traces native builds only";
    const NoChmodCase& c = GetParam();
    if (!has_strace()) GTEST_SKIP() << "strace is not installed (the Debian package strace)";
    for (const std::string& name : OUTPUTS) ASSERT_EQ(::chmod(path(name).c_str(), 0600), 0);
    const Snapshot files_before = snapshot(*this);
    const std::string line = "umask 022; " + refusing("fchmod", c.error, UNPACK);
    const std::string failed = banner(Tool::unpacker) + unpack_start(0x100, 3) + "Error writing debug file\n";
    EXPECT_TRUE(printed(shell(line), c.status == 0 ? unpacked_text() : failed, c.status));
    if (c.status == 0) {
        EXPECT_EQ(read("out.bin"), six_fives);
    } else {
        EXPECT_EQ(snapshot(*this), files_before);
    }
    for (const char* name : {"out.bin", "debug.txt"}) {
        EXPECT_EQ(metadata_of(path(name)).mode & ~mode_t{0600}, 0u) << name << " is wider than the old file";
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, NoChmod,
                         ::testing::Values(NoChmodCase{"ENOSYS", "ENOSYS", 0},
                                           NoChmodCase{"EOPNOTSUPP", "EOPNOTSUPP", 0},
                                           NoChmodCase{"EPERM", "EPERM", 1}),
                         NameOfCase{});

}  // namespace
