#include "cli/files.hpp"

#include "bitstring/format.hpp"
#include "platform.hpp"

namespace bitstring {

File open_for_reading(const char* name) {
    if (platform::is_directory(name)) return nullptr;
    return File(platform::open_file(name, "rb"));
}

File open_for_update(const char* name) { return File(platform::open_file(name, "r+b")); }

File create_file(const char* name, bool text) { return File(platform::open_file(name, text ? "w" : "wb")); }

std::int64_t file_size(std::FILE* file) {
    if (!platform::seek_to_end(file)) return -1;
    return platform::tell(file);
}

bool check_image_size(std::FILE* image) { return file_size(image) == ROM_IMAGE_SIZE; }

bool read_at(std::FILE* file, std::int64_t offset, std::span<std::uint8_t> data) {
    // An empty block may come with a null pointer, which fread must not get.
    return platform::seek_to(file, offset) &&
           (data.empty() || std::fread(data.data(), 1, data.size(), file) == data.size());
}

bool write_at_and_close(File file, std::int64_t offset, std::span<const std::uint8_t> data) {
    return platform::seek_to(file.get(), offset) && write_and_close(std::move(file), data);
}

bool write_and_close(File file, std::span<const std::uint8_t> data) {
    // An empty block may come with a null pointer, which fwrite must not get.
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
    const bool flushed = std::fflush(file.get()) == 0;
    return written && flushed && std::fclose(file.release()) == 0;
}

bool OutputFile::can_write() {
    existed_ = platform::exists(name_);
    return File(platform::open_file(name_, "ab")) != nullptr;  // creates, never truncates
}

bool OutputFile::write(std::span<const std::uint8_t> data) {
    File file = create_file(name_);
    written_ = file && write_and_close(std::move(file), data);
    return written_;
}

OutputFile::~OutputFile() {
    if (!written_ && !existed_) platform::remove_file(name_);
}

}  // namespace bitstring
