// The names of the temporary files beside an output, the same on every
// system.
#include <atomic>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace bitstring::platform {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first `size` bytes of a name, less the start of a UTF-8 sequence that
// the cut would split.
std::string_view cut_at_character(std::string_view name, std::size_t size) {
    if (size >= name.size()) return name;
    while (size > 0 && is_continuation_byte(name[size])) --size;
    return name.substr(0, size);
}

}  // namespace

std::string temporary_entry(std::string_view entry, int process, std::size_t limit) {
    static std::atomic<unsigned> count = 0;
    std::string suffix(".");
    suffix.append(std::to_string(process)).append("-").append(std::to_string(++count)).append(".tmp");
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    std::string name(".");
    name.append(cut_at_character(entry, room)).append(suffix);
    return name;
}

std::string directory_prefix(const std::string& name, const char* separators) {
    const std::size_t end = name.find_last_of(separators);
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

}  // namespace bitstring::platform
