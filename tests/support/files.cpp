/*
 * Reads, writes and hashes whole files, and copies, clears and describes directory trees. A
 * TemporaryDirectory makes its directory on construction and goes through restore_owner_access
 * before removing it on destruction. snapshot joins read_bytes and hash_bytes into one short text
 * per regular file, so that two trees can be compared as maps.
 */
#include "support/files.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bitstring::testing {

ByteVector read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const ByteVector& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::uint64_t hash_bytes(const ByteVector& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // The XOR comes before the multiplication, which wraps modulo 2^64; no bytes give the starting
    // value.
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Works on its own copy of image and never grows it, so offset + bytes.size() must not exceed
// image.size().
ByteVector patched(ByteVector image, std::uint32_t offset, const ByteVector& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    return image;
}

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") /
                           (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // Must come before remove_all: a directory without write permission would keep its entries.
    restore_owner_access(path_);
    std::error_code error;
    fs::remove_all(path_, error);
}

void copy_entries(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void remove_entries(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
}

void restore_owner_access(const fs::path& path) {
    std::error_code error;
    // permissions follows links, so going on would change the link's target, perhaps outside the
    // tree.
    if (fs::is_symlink(fs::symlink_status(path, error))) return;
    // Done before the listing below, which needs read permission on the directory.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    if (!fs::is_directory(path, error)) return;
    for (const auto& entry : fs::directory_iterator(path, error)) restore_owner_access(entry.path());
}

void hand_over(const fs::path& path, unsigned id) {
    ::lchown(path.c_str(), id, id);
    std::error_code error;
    // symlink_status does not follow links, so a link to a directory is not descended into.
    if (fs::is_directory(fs::symlink_status(path, error))) {
        for (const auto& entry : fs::directory_iterator(path, error)) hand_over(entry.path(), id);
    }
}

Snapshot snapshot(const fs::path& directory) {
    Snapshot files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().lexically_relative(directory).string();
        // A link is "other" here, even one to a regular file.
        const fs::file_status status = entry->symlink_status(error);
        if (fs::is_regular_file(status)) {
            const ByteVector bytes = read_bytes(entry->path());
            char description[64];
            // At most 20 + 13 + 16 = 49 characters and the terminator, within the 64.
            std::snprintf(description, sizeof description, "%zu bytes, hash %016llX", bytes.size(),
                          static_cast<unsigned long long>(hash_bytes(bytes)));
            files[name] = description;
        } else {
            files[name] = fs::is_directory(status) ? "directory" : "other";
        }
    }
    return files;
}

}  // namespace bitstring::testing
