#include "platform.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace bitstring::platform {

// ---------------------------------------------------------------- names as UTF-8 and UTF-16

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_utf8(std::string& text, char32_t code) {
    const auto byte = [&text](char32_t value) { text += static_cast<char>(static_cast<unsigned char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6);
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12);
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18);
        byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the sequence at text[i], moves i past it.  Lone surrogates in their
// three-byte form are taken; overlong forms and values past U+10FFFF are not.
char32_t next_code(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    const int continuation = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (continuation < 0 || lead > 0xF4) return REPLACEMENT;
    char32_t code = lead & (0x3F >> continuation);
    for (int k = 0; k < continuation; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return REPLACEMENT;
        code = code << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[continuation] || code > 0x10FFFF) return REPLACEMENT;
    return code;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (is_high_surrogate(code) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        append_utf8(converted, code);
    }
    return converted;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string converted;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code(text, i);
        if (code < 0x10000) {
            converted += static_cast<char16_t>(code);
        } else {
            converted += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            converted += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return converted;
}

std::u16string long_path_form(std::u16string_view full_path) {
    if (full_path.starts_with(u"\\\\?\\") || full_path.starts_with(u"\\\\.\\")) return std::u16string(full_path);
    if (full_path.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + std::u16string(full_path.substr(2));
    return u"\\\\?\\" + std::u16string(full_path);
}

#ifdef _WIN32
// ---------------------------------------------------------------- Windows

// The C runtime's parser of the command line, which also makes the narrow
// arguments; wildcards are not expanded, as in the narrow start-up.
struct StartupInfo {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              StartupInfo* startup);

namespace {

std::string utf8_from_wide(const wchar_t* text) {
    const std::wstring_view wide(text);
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

// The name as the wide-character calls take it: as it is while short, in the
// \\?\ form of its full path when long.
std::wstring wide_name(const char* name) {
    const std::u16string utf16 = utf16_from_utf8(name);
    const std::wstring wide(utf16.begin(), utf16.end());
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);  // counts the final null
    if (needed <= LONG_PATH_LENGTH) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return wide;
    const std::u16string prefixed = long_path_form(std::u16string(full.begin(), full.begin() + length));
    return std::wstring(prefixed.begin(), prefixed.end());
}

}  // namespace

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** words = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo startup{0};
    std::vector<std::string> arguments;
    if (__wgetmainargs(&count, &words, &environment, 0, &startup) < 0 || words == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(words[i]));
    return arguments;
}

std::filesystem::path path_from_utf8(const char* name) { return std::filesystem::path(wide_name(name)); }

std::FILE* open_file(const char* name, const char* mode) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));  // ASCII
    return _wfopen(wide_name(name).c_str(), wide_mode.c_str());
}

bool is_directory(const char* name) {
    const DWORD found = GetFileAttributesW(wide_name(name).c_str());
    return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const char* name) { return GetFileAttributesW(wide_name(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

void remove_file(const char* name) { DeleteFileW(wide_name(name).c_str()); }

void print_text(std::string_view text) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stdout);  // a file or a pipe: the UTF-8 bytes
        return;
    }
    std::fflush(stdout);  // what the run printed before comes first
    const std::u16string utf16 = utf16_from_utf8(text);
    const std::wstring wide(utf16.begin(), utf16.end());
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// long is 32 bits on Windows: the 64-bit seek and tell.
bool seek_to(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }
bool seek_to_end(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }
std::int64_t tell(std::FILE* file) { return _ftelli64(file); }

#else
// ---------------------------------------------------------------- POSIX

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path path_from_utf8(const char* name) { return std::filesystem::path(name); }

std::FILE* open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

bool is_directory(const char* name) {
    std::error_code error;
    return std::filesystem::is_directory(path_from_utf8(name), error);
}

bool exists(const char* name) {
    std::error_code error;
    return std::filesystem::exists(path_from_utf8(name), error);
}

void remove_file(const char* name) {
    std::error_code error;
    std::filesystem::remove(path_from_utf8(name), error);
}

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool seek_to(std::FILE* file, std::int64_t offset) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}
bool seek_to_end(std::FILE* file) { return std::fseek(file, 0, SEEK_END) == 0; }
std::int64_t tell(std::FILE* file) { return static_cast<std::int64_t>(std::ftell(file)); }
#endif

}  // namespace bitstring::platform
