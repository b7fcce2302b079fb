// All the file handling of both tools, behind a few plain functions.  File
// names are the bytes the command line gave (UTF-8 on Windows, where any
// name the system allows works).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bitstring {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open file, closed when it goes out of scope (after a failure, say).
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file for reading in binary mode; a directory is refused (fopen
// opens one for reading on some systems and not on others).
File open_for_reading(const char* name);

// Opens an existing file for reading and writing in binary mode, without
// truncating it; the file is never created.  The stream is unbuffered, so
// that each write reaches the file at once and a failed one leaves nothing
// pending.
File open_for_update(const char* name);

// Size of an open file in bytes, or -1 when it cannot be told.
std::int64_t file_size(std::FILE* file);

// Seeks to the end of an open image and tells whether its size is exactly
// ROM_IMAGE_SIZE.
bool check_image_size(std::FILE* image);

// A zero-filled buffer of `size` bytes for a data file, in large pages where
// the system has them (a data file of many megabytes then costs a fraction
// of the page faults).  No memory throws std::bad_alloc.
std::vector<std::uint8_t> data_buffer(std::size_t size);

// Reads exactly data.size() bytes from `offset` on; false when it cannot.
bool read_at(std::FILE* file, std::int64_t offset, std::span<std::uint8_t> data);

// Reads an open stream from where it stands to its end into data (a pipe,
// a FIFO, a terminal: a file that cannot be sized); false when a read fails.
// No memory for the data throws std::bad_alloc, as any allocation does.
bool read_to_end(std::FILE* file, std::vector<std::uint8_t>& data);

// True when the two names stand for one file on one device, however they
// are spelt (./x, dir/../x, symbolic and hard links, on Windows a different
// letter case).  A name that does not exist yet is never the same file as
// one that does; two such names are when they name one entry of one
// directory.
bool is_same_file(const char* a, const char* b);

// A file that a run writes whole at its end (the unpacker's output file,
// debug.txt, debug.bin), checked early and replaced in one step, so that a
// failing or killed run leaves an existing file byte for byte as it was:
// - open() is the early check: it creates a temporary file in the same
//   directory (the file a symbolic link ends at: the link stays a link);
// - write() writes the new content to it, flushes it to the disk and closes it;
// - commit() renames it over the name.
// The temporary file is removed when the run ends any other way (a SIGINT or
// SIGTERM included).  A name that is no plain file (/dev/stdout, /dev/null, a
// FIFO, a terminal), or the file standard output already writes to, is opened
// by open() and written directly, as it cannot be replaced.
class OutputFile {
public:
    explicit OutputFile(const char* name, bool text = false) : name_(name), text_(text) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool open();
    bool write(std::span<const std::uint8_t> data);
    bool commit();

private:
    const char* name_;
    bool text_;         // the platform's line ends
    std::string target_;     // the file the name ends at, after symbolic links
    std::string temporary_;  // empty when the name is written directly
    File file_;
};

// Writes data into an open image in place and flushes it to the disk.  The
// bytes it overwrites are read first; when a write or the flush fails they
// are written back and flushed, so that the image ends as it was.  undo()
// puts them back after a later failure of the run.
class ImagePatch {
public:
    explicit ImagePatch(File image) : image_(std::move(image)) {}

    bool write(std::int64_t offset, std::span<const std::uint8_t> data);
    void undo();
    // Closes the image; false when the close fails.
    bool close();

private:
    File image_;
    std::int64_t offset_ = 0;
    std::vector<std::uint8_t> saved_;
};

}  // namespace bitstring
