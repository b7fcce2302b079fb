// All the file handling of both tools, behind a few plain functions.  File
// names are the bytes the command line gave (UTF-8 on Windows, where any
// name the system allows works).
//
// Checks change nothing: they look at names and open files for reading
// only.  Every file a run writes goes through one FileCommit at its end.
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

// Takes a shared advisory lock on an image the run reads, held until the
// file is closed: a repacker patching the same image waits for it.
void lock_for_reading(std::FILE* image);

// Seeks to the end of an open image and tells whether its size is exactly
// ROM_IMAGE_SIZE.
bool check_image_size(std::FILE* image);

// The size of a data file when the system knows it (a regular file that
// reports more than 0 bytes), else -1: such a file is read to its end.
std::int64_t known_size(std::FILE* file);

// Data read to its end stops here: no data this long can fit an image (a
// copy token, the most deltas per bit, codes 65 deltas in 14 bits, so an
// image holds at most about 9.74 million deltas), and a source that never
// ends (/dev/zero) must stop somewhere.
inline constexpr std::size_t MAX_DATA_READ_TO_END = 0x1000000;

enum class ReadResult { ok, failed, too_long };

// Reads an open stream from where it stands to its end into data, at most
// `limit` bytes (too_long when there is more).  No memory for the data
// throws std::bad_alloc, as any allocation does.
ReadResult read_to_end(std::FILE* file, std::vector<std::uint8_t>& data, std::size_t limit);

// An empty buffer with room for `size` bytes of a data file, in large pages
// where the system has them (a data file of many megabytes then costs a
// fraction of the page faults).  The room is reserved, not filled: memory is
// touched only as the data is read.  No memory throws std::bad_alloc.
std::vector<std::uint8_t> data_buffer(std::size_t size);

// Reads exactly `size` bytes from the start of the file into data (which
// comes empty); false when it cannot.
bool read_whole(std::FILE* file, std::size_t size, std::vector<std::uint8_t>& data);

// Reads exactly data.size() bytes from `offset` on; false when it cannot.
bool read_at(std::FILE* file, std::int64_t offset, std::span<std::uint8_t> data);

// True when the two names stand for one file on one device, however they
// are spelt (./x, dir/../x, symbolic and hard links, on Windows a different
// letter case).  A name that does not exist yet is never the same file as
// one that does; two such names are when they name one entry of one
// directory.
bool is_same_file(const char* a, const char* b);

// True when the name stands for the regular file that standard output or
// standard error goes to (so.bin of `>so.bin`, /dev/stdout there, a link to
// it): the console text would be written into it.
bool is_standard_output(const char* name);

// A file that a run writes whole at its end (the unpacker's output file,
// debug.txt, debug.bin).  check() looks at the name and changes nothing.  A
// regular file or a new name is replaced in one step by a temporary file
// written beside it; a pipe, a FIFO, a terminal or a device is written
// directly, once every check has passed.
class OutputFile {
public:
    explicit OutputFile(const char* name, bool text = false);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False when the name cannot be written: "", a directory, a name too
    // long, a link loop, no permission.
    bool check();
    const char* name() const { return name_; }

private:
    friend class FileCommit;
    // Writes the content, flushed to the disk: to the temporary file, or to
    // the stream.  The existing file gets a second name, so that it can be
    // put back; old_file_needed: refused where that cannot be done.
    bool prepare(std::span<const std::uint8_t> content, bool old_file_needed);
    bool keep_old_bytes();    // where no second name can be made
    bool write_old_bytes();   // those bytes to a file, to be put back
    bool apply();  // the temporary file over the name, its directory flushed
    bool undo();   // the old file back, or the new name removed

    const char* name_;
    bool text_;  // the platform's line ends
    bool stream_ = false;
    struct Place;
    std::unique_ptr<Place> place_;  // where a replaced file goes
    std::string temporary_;         // until it has been renamed over the name
    std::vector<std::uint8_t> old_content_;  // without a second name: the old bytes, while they may be needed
    bool old_bytes_kept_ = false;            // old_content_ holds all of them
    std::string kept_;  // where the old file is, when it could not be put back
    bool replaced_ = false;
};

// Old bytes kept in memory stop here: on a file system without hard links an
// existing file longer than this is not replaced by a run that may have to
// put it back (the unpacker's debug.txt).
inline constexpr std::size_t MAX_OLD_FILE_IN_MEMORY = 0x1000000;

// The image a repacker patches: opened for update and locked shared for the
// run, with the place its name led to, so that the commit can tell whether
// another program has saved a new file under that name (or removed it)
// since.
class Image {
public:
    explicit Image(const char* name);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    // False when the image cannot be opened for update.
    bool open();
    std::FILE* file() const { return file_.get(); }
    const char* name() const { return name_; }

private:
    friend class ImagePatch;
    friend class FileCommit;
    bool still_at_its_name() const;
    // Closes the file; false when the system reports a failure, and the
    // file then stays open for the undo.
    bool close();

    File file_;
    const char* name_;
    struct Place;
    std::unique_ptr<Place> place_;
};

// The bitstring's bytes for the image, written in place: the bytes they
// cover are read first, so that a failed write or a later failure of the run
// puts them back.
class ImagePatch {
public:
    ImagePatch(Image& image, std::int64_t offset, std::span<const std::uint8_t> bytes)
        : image_(image), name_(image.name()), offset_(offset), bytes_(bytes) {}

private:
    friend class FileCommit;
    bool prepare();  // locks the image for the change and reads the bytes it covers
    bool apply();    // writes and flushes
    bool finish();   // closes the image
    bool undo();     // writes the old bytes back, flushes and closes

    Image& image_;
    const char* name_;
    std::int64_t offset_;
    std::span<const std::uint8_t> bytes_;
    std::vector<std::uint8_t> saved_;
    std::size_t written_ = 0;  // bytes of the last write that reached the image
};

// The one place where a run changes files, all or nothing: every file
// written first to where it cannot be seen (temporary files, flushed to the
// disk), then the changes in the order they were added, with every signal
// that would end the process held until the last is in place.  Before the
// first change every name must still lead where it led at the checks (the
// image to the file opened, an output file's name to the directory held);
// otherwise nothing changes.  The image is closed last.  When one change
// fails (a directory the disk cannot flush after a rename, a close of the
// image that reports a failure), it and those before it are put back: the
// image's old bytes are read first for that, and an output file's old file
// gets a second name (without hard links its bytes are kept, and the last
// change goes on without them where they are too long to keep).
class FileCommit {
public:
    // `write_error` is printed when writing this file fails.
    void add(OutputFile& file, std::span<const std::uint8_t> content, const char* write_error);
    void add(ImagePatch& patch, const char* write_error);

    // True when every file is in place.  Otherwise prints the failed file's
    // message, and one more for each file that could not be put back, and
    // every file is as it was.
    bool run();

private:
    struct Step {
        OutputFile* file = nullptr;
        ImagePatch* patch = nullptr;
        std::span<const std::uint8_t> content;
        const char* write_error = nullptr;
    };
    static bool is_stream(const Step& step);
    static bool still_in_place(const Step& step);
    bool prepare(const Step& step, bool last);
    static bool apply(const Step& step);
    static bool undo(const Step& step, std::vector<std::string>& messages);

    std::vector<Step> steps_;
};

}  // namespace bitstring
