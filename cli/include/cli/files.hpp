// All the file handling of both tools, behind a few plain functions.  File
// names are the bytes the command line gave (UTF-8 on Windows, where any
// name the system allows works).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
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
// truncating it; the file is never created.
File open_for_update(const char* name);

// Creates or empties a file for writing: binary, or text with the platform's
// line ends.
File create_file(const char* name, bool text = false);

// Size of an open file in bytes, or -1 when it cannot be told.
std::int64_t file_size(std::FILE* file);

// Seeks to the end of an open image and tells whether its size is exactly
// ROM_IMAGE_SIZE.
bool check_image_size(std::FILE* image);

// Reads exactly data.size() bytes from `offset` on; false when it cannot.
bool read_at(std::FILE* file, std::int64_t offset, std::span<std::uint8_t> data);

// Writes all of data at `offset` of an open file and closes it; false when
// the seek, the write, the flush or the close fails.
bool write_at_and_close(File file, std::int64_t offset, std::span<const std::uint8_t> data);

// Writes all of data to an open file and closes it; false when the write,
// the flush or the close fails.
bool write_and_close(File file, std::span<const std::uint8_t> data);

// The early check of a file the run writes only at its end: it must be
// possible to create or open it for writing, but an existing file is left as
// it is until `write` replaces its content, so that a failing run leaves it
// as it was.  A file that the check had to create is removed again unless
// the run wrote it.
class OutputFile {
public:
    explicit OutputFile(const char* name) : name_(name) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool can_write();
    bool write(std::span<const std::uint8_t> data);

private:
    const char* name_;
    bool existed_ = true;
    bool written_ = false;
};

}  // namespace bitstring
