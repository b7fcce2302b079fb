// What differs between the systems the tools run on.  This file and
// platform.cpp are the only places that know which system it is.
//
// Inside the programs file names are the bytes of the command line.  On
// Windows the command line and the file system speak UTF-16: there the
// arguments are converted to UTF-8 once at the start and every name back to
// UTF-16 where a file is opened or looked at, so that any name Windows allows
// works, whatever the system's code page.  Elsewhere names are bytes and
// pass as given, valid UTF-8 or not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bitstring::platform {

// The program's arguments, the invocation name first: on Windows the UTF-16
// command line as UTF-8 (split by the C runtime's own rules, as the narrow
// arguments are), elsewhere argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// A name as std::filesystem takes it: on Windows built from the UTF-16 name
// (a long one in the \\?\ form, see long_path_form), elsewhere the bytes.
// Windows' msvcrt cannot stat a \\?\ name, so the queries below use the
// Win32 calls there.
std::filesystem::path path_from_utf8(const char* name);

// fopen of a file by its name (_wfopen on Windows).
std::FILE* open_file(const char* name, const char* mode);

// Queries and removal by name; a name whose state cannot be told is neither
// a directory nor an existing file.
bool is_directory(const char* name);
bool exists(const char* name);
void remove_file(const char* name);

// Writes a text that may hold non-ASCII characters (a program name) to
// standard output: on a Windows console as UTF-16, so that the console shows
// every character; redirected, and elsewhere, as its bytes.
void print_text(std::string_view text);

// Seeks to an absolute offset, or to the end; 64-bit offsets everywhere.
bool seek_to(std::FILE* file, std::int64_t offset);
bool seek_to_end(std::FILE* file);
std::int64_t tell(std::FILE* file);

// UTF-8 and UTF-16 each way.  A lone surrogate, which Windows allows in
// names, is kept as its three-byte form, so every UTF-16 name comes back as
// it was; a byte that starts no sequence becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);
std::u16string utf16_from_utf8(std::string_view text);

// A Windows path of LONG_PATH_LENGTH characters or more works only in its
// prefixed form (\\?\ before it), which lifts the limit of 260: the prefixed
// form of a full path; \\server\share\... becomes \\?\UNC\server\share\...,
// and a path that has a \\?\ or \\.\ prefix already stays as it is.  The
// prefix also turns off the clean-up of names in the Win32 calls, so the path
// must be full and clean, as GetFullPathNameW makes it.
inline constexpr std::size_t LONG_PATH_LENGTH = 248;  // the limit for a directory's path
std::u16string long_path_form(std::u16string_view full_path);

}  // namespace bitstring::platform
