#include "cli/files.hpp"

#include <algorithm>

#include "bitstring/format.hpp"
#include "cli/frame.hpp"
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

void lock_for_reading(std::FILE* image) { platform::lock_file(image, /*exclusive=*/false); }

bool check_image_size(std::FILE* image) {
    return platform::seek_to_end(image) && platform::tell(image) == ROM_IMAGE_SIZE;
}

std::int64_t known_size(std::FILE* file) { return platform::known_size(file); }

namespace {

constexpr std::size_t READ_BLOCK = 65536;

// Appends up to `count` bytes from the file to data; the bytes appended.
std::size_t append_from(std::FILE* file, std::vector<std::uint8_t>& data, std::size_t count) {
    const std::size_t start = data.size();
    data.resize(start + count);
    const std::size_t got = std::fread(data.data() + start, 1, count, file);
    data.resize(start + got);
    return got;
}

}  // namespace

ReadResult read_to_end(std::FILE* file, std::vector<std::uint8_t>& data, std::size_t limit) {
    std::clearerr(file);
    for (;;) {
        // One byte past the limit tells a source that goes on.
        const std::size_t want = std::min(READ_BLOCK, limit + 1 - data.size());
        const std::size_t got = append_from(file, data, want);
        if (data.size() > limit) return ReadResult::too_long;
        if (got < want) return std::ferror(file) == 0 ? ReadResult::ok : ReadResult::failed;
    }
}

std::vector<std::uint8_t> data_buffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    platform::advise_large_pages(buffer.data(), size);
    return buffer;
}

bool read_whole(std::FILE* file, std::size_t size, std::vector<std::uint8_t>& data) {
    if (!platform::seek_to(file, 0)) return false;
    // A block at a time, so that only what has been read is touched.
    while (data.size() < size) {
        const std::size_t want = std::min(READ_BLOCK * 16, size - data.size());
        if (append_from(file, data, want) < want) return false;
    }
    return true;
}

bool read_at(std::FILE* file, std::int64_t offset, std::span<std::uint8_t> data) {
    // An empty block may come with a null pointer, which fread must not get.
    return platform::seek_to(file, offset) &&
           (data.empty() || std::fread(data.data(), 1, data.size(), file) == data.size());
}

bool is_same_file(const char* a, const char* b) { return platform::same_file(a, b); }

bool is_standard_output(const char* name) { return platform::is_standard_output(name); }

namespace {

// Writes all of data and flushes the stream (and, for a file on a disk, the
// disk); false when any of it fails.
bool write_all(std::FILE* file, std::span<const std::uint8_t> data) {
    // An empty block may come with a null pointer, which fwrite must not get.
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return platform::flush_to_disk(file) && written;
}

// Writes a whole file and closes it; false when any of it fails.
bool write_and_close(std::FILE* file, std::span<const std::uint8_t> data) {
    if (file == nullptr) return false;
    const bool written = write_all(file, data);
    return std::fclose(file) == 0 && written;
}

}  // namespace

// ---------------------------------------------------------------- output files

// Where the file goes, and what the run put there and keeps of the old one.
struct OutputFile::Place : platform::Place {
    platform::Identity written;  // the temporary file, which becomes the file at the name
    std::string backup;          // the old file's second name, while it may be needed
};

OutputFile::OutputFile(const char* name, bool text) : name_(name), text_(text) {}

bool OutputFile::check() {
    auto place = std::make_unique<Place>();
    switch (platform::check_output(name_, *place)) {
    case platform::OutputKind::cannot_create:
        return false;
    case platform::OutputKind::stream:
        stream_ = true;
        return true;
    case platform::OutputKind::replace:
        place_ = std::move(place);
        return true;
    }
    return false;
}

bool OutputFile::prepare(std::span<const std::uint8_t> content, bool old_file_needed) {
    if (stream_) return write_and_close(platform::open_file(name_, text_ ? "w" : "wb"), content);
    std::FILE* file = platform::create_temporary(*place_, text_, temporary_);
    const bool known = file != nullptr && platform::identity_of(file, place_->written);
    if (!write_and_close(file, content) || !known) return false;
    if (!place_->exists) return true;
    // The old file itself is kept, under a second name: nothing of it is
    // read, however large it is.
    if (platform::link_old_file(*place_, place_->backup)) return true;
    // Without hard links, its bytes.  The last change needs them only when
    // the disk reports its rename lost: an old file too long for memory is
    // then replaced without them.
    return keep_old_bytes() || !old_file_needed;
}

bool OutputFile::keep_old_bytes() {
    const File old = open_for_reading(name_);
    old_bytes_kept_ = old && read_to_end(old.get(), old_content_, MAX_OLD_FILE_IN_MEMORY) == ReadResult::ok;
    if (!old_bytes_kept_) std::vector<std::uint8_t>().swap(old_content_);
    return old_bytes_kept_;
}

bool OutputFile::write_old_bytes() {
    if (!old_bytes_kept_) return false;
    // Through a temporary file, as the new bytes came: it takes the mode the
    // new file took from the old one.
    if (write_and_close(platform::create_temporary(*place_, /*text=*/false, place_->backup), old_content_)) return true;
    if (!place_->backup.empty()) platform::remove_entry(*place_, place_->backup);
    place_->backup.clear();
    return false;
}

bool OutputFile::apply() {
    if (stream_) return true;
    const bool renamed = platform::replace_entry(*place_, temporary_);
    if (!renamed) {
        // A file system may report a rename it has made as failed (its
        // answer lost): the name tells, and the rename is then undone.
        if (platform::entry_match(*place_, place_->entry, place_->written) != platform::EntryMatch::same) return false;
        platform::keep_entry(*place_, temporary_);
    }
    temporary_.clear();
    replaced_ = true;
    // A rename the disk reports it may lose is a failure like any other.
    return renamed && platform::flush_directory(*place_);
}

bool OutputFile::undo() {
    if (!replaced_) return true;
    // Only what this run put at the name is taken back: a file another run
    // has put there since stays.
    const platform::EntryMatch at_name = platform::entry_match(*place_, place_->entry, place_->written);
    const bool ours = at_name == platform::EntryMatch::same;
    // A new name whose file cannot be told may still hold this run's: said so.
    if (!place_->exists) {
        if (at_name == platform::EntryMatch::unknown) return false;
        return !ours || (platform::remove_entry(*place_, place_->entry) && platform::flush_directory(*place_));
    }
    if (place_->backup.empty() && !write_old_bytes()) return false;
    if (ours && platform::replace_entry(*place_, place_->backup)) {
        place_->backup.clear();
        return platform::flush_directory(*place_);
    }
    // Left where it is, for the user to find.
    kept_ = place_->directory == "." ? place_->backup : place_->directory + place_->backup;
    platform::keep_entry(*place_, place_->backup);
    place_->backup.clear();
    return false;
}

OutputFile::~OutputFile() {
    if (!place_) return;
    if (!temporary_.empty()) platform::remove_entry(*place_, temporary_);
    // The old file's second name is not needed any more.  A removal the
    // file system refuses (busy) is tried once more.
    if (!place_->backup.empty() && !platform::remove_entry(*place_, place_->backup)) {
        platform::remove_entry(*place_, place_->backup);
    }
    platform::release(*place_);
}

// ---------------------------------------------------------------- the image

struct Image::Place : platform::Place {
    platform::Identity opened;  // the file opened
};

Image::Image(const char* name) : name_(name) {}

Image::~Image() {
    if (place_) platform::release(*place_);
}

bool Image::open() {
    file_ = open_for_update(name_);
    auto place = std::make_unique<Place>();
    if (!file_ || !platform::identity_of(file_.get(), place->opened) || !platform::find_place(name_, *place)) {
        return false;
    }
    place_ = std::move(place);
    platform::lock_file(file_.get(), /*exclusive=*/false);
    return true;
}

bool Image::close() {
    // A second stream keeps the file open and locked should the close fail:
    // the undo writes through it, and no other run can come between.
    File second(platform::second_stream(file_.get()));
    if (!second) return false;
    if (std::fclose(file_.release()) == 0) return true;
    file_ = std::move(second);
    return false;
}

bool Image::still_at_its_name() const {
    return platform::place_is_current(*place_) &&
           platform::entry_match(*place_, place_->entry, place_->opened) == platform::EntryMatch::same;
}

bool ImagePatch::prepare() {
    // Another run that patches the image waits until this one is done, and
    // this one until runs that read it are.
    platform::lock_file(image_.file(), /*exclusive=*/true);
    saved_.resize(bytes_.size());
    return read_at(image_.file(), offset_, saved_);
}

bool ImagePatch::apply() {
    written_ = 0;
    if (!platform::seek_to(image_.file(), offset_)) return false;
    // Unbuffered: what fwrite counts has reached the file.  Only that part
    // is put back after a failure (the part past a full disk or a file-size
    // limit could not be written back either).
    written_ = bytes_.empty() ? 0 : std::fwrite(bytes_.data(), 1, bytes_.size(), image_.file());
    if (written_ < bytes_.size()) return false;
    return platform::flush_to_disk(image_.file());
}

bool ImagePatch::finish() { return image_.close(); }

bool ImagePatch::undo() {
    std::clearerr(image_.file());
    return platform::seek_to(image_.file(), offset_) &&
           write_all(image_.file(), std::span<const std::uint8_t>(saved_).first(written_)) &&
           std::fclose(image_.file_.release()) == 0;
}

// ---------------------------------------------------------------- the commit

namespace {
constexpr const char* REPLACED_DURING_THE_RUN = "Output file was replaced during the run\n";
}  // namespace

void FileCommit::add(OutputFile& file, std::span<const std::uint8_t> content, const char* write_error) {
    steps_.push_back({&file, nullptr, content, write_error});
}

void FileCommit::add(ImagePatch& patch, const char* write_error) {
    steps_.push_back({nullptr, &patch, {}, write_error});
}

bool FileCommit::prepare(const Step& step, bool last) {
    return step.file != nullptr ? step.file->prepare(step.content, /*old_file_needed=*/!last) : step.patch->prepare();
}

bool FileCommit::is_stream(const Step& step) { return step.file != nullptr && step.file->stream_; }

bool FileCommit::still_in_place(const Step& step) {
    if (step.patch != nullptr) return step.patch->image_.still_at_its_name();
    return is_stream(step) || platform::place_is_current(*step.file->place_);
}

bool FileCommit::apply(const Step& step) { return step.file != nullptr ? step.file->apply() : step.patch->apply(); }

bool FileCommit::undo(const Step& step, std::vector<std::string>& messages) {
    if (step.file != nullptr) {
        OutputFile& file = *step.file;
        if (file.undo()) return true;
        std::string message = "Could not restore " + std::string(file.name()) + ": it may hold the new content";
        if (!file.kept_.empty()) message += "; the old file is " + file.kept_;
        messages.push_back(message + "\n");
        return false;
    }
    if (step.patch->undo()) return true;
    const ImagePatch& patch = *step.patch;
    char range[64];
    std::snprintf(range, sizeof range, ": bytes 0x%llX to 0x%llX may differ\n",
                  static_cast<unsigned long long>(patch.offset_),
                  static_cast<unsigned long long>(patch.offset_ + static_cast<std::int64_t>(patch.bytes_.size()) - 1));
    messages.push_back("Could not restore " + std::string(patch.name_) + range);
    return false;
}

bool FileCommit::run() {
    // The files first, the streams last: nothing goes to a pipe or a
    // terminal while a file may still fail.
    for (const bool streams : {false, true}) {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            const Step& step = steps_[i];
            if (is_stream(step) != streams) continue;
            if (!prepare(step, i + 1 == steps_.size())) {
                fail(step.write_error);
                return false;
            }
        }
    }
    std::vector<std::string> messages;  // printed once the signals are free again
    const char* failure = nullptr;
    platform::hold_signals();
    // Another program may have saved a new file under a name meanwhile, or
    // renamed a directory: what the run checked is no longer what it would
    // change.
    const bool in_place = std::all_of(steps_.begin(), steps_.end(), still_in_place);
    if (!in_place) failure = REPLACED_DURING_THE_RUN;
    std::size_t applied = 0;
    for (; in_place && applied < steps_.size(); ++applied) {
        if (!apply(steps_[applied])) {
            failure = steps_[applied].write_error;
            // A write of the image may have changed part of it, a rename
            // the disk may lose has been made.
            undo(steps_[applied], messages);
            break;
        }
    }
    // The image is closed last, and its close heard: some file systems
    // report a lost write only there.
    for (std::size_t i = 0; failure == nullptr && i < steps_.size(); ++i) {
        if (steps_[i].patch != nullptr && !steps_[i].patch->finish()) failure = steps_[i].write_error;
    }
    if (failure != nullptr) {
        while (applied-- > 0) undo(steps_[applied], messages);
    }
    platform::release_signals();
    if (failure == nullptr) return true;
    fail(failure);
    for (const std::string& message : messages) print_text(message);
    return false;
}

}  // namespace bitstring
