#include "cli/files.hpp"

#include "bitstring/format.hpp"
#include "platform.hpp"

namespace bitstring {

File open_for_reading(const char* name) {
    if (platform::file_kind(name) == platform::FileKind::directory) return nullptr;
    return File(platform::open_file(name, "rb"));
}

File open_for_update(const char* name) {
    File file(platform::open_file(name, "r+b"));
    if (file && std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0) return nullptr;
    return file;
}

std::int64_t file_size(std::FILE* file) {
    if (!platform::seek_to_end(file)) return -1;
    return platform::tell(file);
}

bool check_image_size(std::FILE* image) { return file_size(image) == ROM_IMAGE_SIZE; }

std::vector<std::uint8_t> data_buffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);  // memory not yet touched, so the hint still counts
    platform::advise_large_pages(buffer.data(), size);
    buffer.resize(size);
    return buffer;
}

bool read_at(std::FILE* file, std::int64_t offset, std::span<std::uint8_t> data) {
    // An empty block may come with a null pointer, which fread must not get.
    return platform::seek_to(file, offset) &&
           (data.empty() || std::fread(data.data(), 1, data.size(), file) == data.size());
}

bool read_to_end(std::FILE* file, std::vector<std::uint8_t>& data) {
    std::clearerr(file);  // after the failed attempt to size it
    std::uint8_t block[65536];
    for (;;) {
        const std::size_t count = std::fread(block, 1, sizeof block, file);
        data.insert(data.end(), block, block + count);
        if (count < sizeof block) return std::ferror(file) == 0;
    }
}

bool is_same_file(const char* a, const char* b) { return platform::same_file(a, b); }

namespace {

// Writes all of data and flushes the stream (and, for a file on a disk, the
// disk); false when any of it fails.
bool write_all(std::FILE* file, std::span<const std::uint8_t> data) {
    // An empty block may come with a null pointer, which fwrite must not get.
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return platform::flush_to_disk(file) && written;
}

}  // namespace

bool OutputFile::open() {
    switch (platform::file_kind(name_)) {
    case platform::FileKind::directory:
        return false;
    case platform::FileKind::other:
        file_.reset(platform::open_file(name_, text_ ? "w" : "wb"));  // written directly
        return file_ != nullptr;
    case platform::FileKind::regular:
        if (!platform::can_write_existing(name_)) return false;
        if (platform::is_standard_output(name_)) {
            file_.reset(platform::open_file(name_, text_ ? "w" : "wb"));
            return file_ != nullptr;
        }
        break;
    case platform::FileKind::missing:
        break;
    }
    target_ = platform::final_target(name_);
    file_.reset(platform::create_temporary(target_.c_str(), text_, temporary_));
    return file_ != nullptr;
}

bool OutputFile::write(std::span<const std::uint8_t> data) {
    const bool written = write_all(file_.get(), data);
    return std::fclose(file_.release()) == 0 && written;
}

bool OutputFile::commit() {
    if (temporary_.empty()) return true;  // written directly
    if (!platform::replace_file(temporary_.c_str(), target_.c_str())) return false;
    temporary_.clear();
    return true;
}

OutputFile::~OutputFile() {
    file_.reset();
    if (!temporary_.empty()) platform::remove_file(temporary_.c_str());
}

bool ImagePatch::write(std::int64_t offset, std::span<const std::uint8_t> data) {
    offset_ = offset;
    saved_.resize(data.size());
    if (!read_at(image_.get(), offset, saved_)) {
        saved_.clear();
        return false;
    }
    if (platform::seek_to(image_.get(), offset) && write_all(image_.get(), data)) return true;
    undo();
    return false;
}

void ImagePatch::undo() {
    // The image stream is unbuffered: nothing of the failed write is pending.
    std::clearerr(image_.get());
    if (platform::seek_to(image_.get(), offset_)) write_all(image_.get(), saved_);
}

bool ImagePatch::close() { return std::fclose(image_.release()) == 0; }

}  // namespace bitstring
