#include "platform.hpp"

namespace bitstring::platform {

std::FILE* open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

#ifdef _WIN32
// long is 32 bits on Windows: the 64-bit seek and tell.
bool seek_to(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }
bool seek_to_end(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }
std::int64_t tell(std::FILE* file) { return _ftelli64(file); }
#else
bool seek_to(std::FILE* file, std::int64_t offset) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}
bool seek_to_end(std::FILE* file) { return std::fseek(file, 0, SEEK_END) == 0; }
std::int64_t tell(std::FILE* file) { return static_cast<std::int64_t>(std::ftell(file)); }
#endif

}  // namespace bitstring::platform
