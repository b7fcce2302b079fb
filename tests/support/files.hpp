// Files and directory trees for the tests and the benchmark driver: whole
// files read and written, temporary directories, snapshots of a tree.  No
// test framework needed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bitstring::testing {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

ByteVector read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const ByteVector& bytes);  // throws when it cannot
std::uint64_t hash_bytes(const ByteVector& bytes);                 // FNV-1a

// image with bytes copied in at offset.
ByteVector patched(ByteVector image, std::uint32_t offset, const ByteVector& bytes);

// A new directory under TMPDIR (or /tmp), removed with everything in it when
// the object goes.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(std::string_view prefix);  // throws when it cannot
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies everything in `from` into the existing directory `to`, symbolic
// links as links.
void copy_entries(const fs::path& from, const fs::path& to);
// Removes everything in a directory, keeping the directory.
void remove_entries(const fs::path& directory);

// Gives the owner full access to a tree again, so that it can be removed.
void restore_owner_access(const fs::path& path);
// Makes a user and group the owner of a tree (symbolic links themselves).
void hand_over(const fs::path& path, unsigned id);

// Everything in a directory and below, by relative path: size and hash of
// each file, "directory" or "other" for the rest.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& directory);

}  // namespace bitstring::testing
