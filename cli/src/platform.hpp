// What differs between the systems the tools run on.  This file and
// platform.cpp are the only places that know which system it is.
//
// Inside the programs file names are the bytes of the command line.  On
// Windows the command line and the file system speak UTF-16: there the
// arguments are converted to UTF-8 once at the start and every name back to
// UTF-16 where a file is opened or looked at, so that any name Windows allows
// works, whatever the system's code page.  Elsewhere names are bytes and
// pass as given, valid UTF-8 or not.  Every function that opens, creates,
// renames, removes or compares files by name is here.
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

// Writes a text that may hold non-ASCII characters (a program name) to
// standard output: on a Windows console as UTF-16, so that the console shows
// every character; redirected, and elsewhere, as its bytes.
void print_text(std::string_view text);

// Seeks to an absolute offset, or to the end; 64-bit offsets everywhere.
bool seek_to(std::FILE* file, std::int64_t offset);
bool seek_to_end(std::FILE* file);
std::int64_t tell(std::FILE* file);

// What a name stands for, symbolic links followed.  `other` is anything
// else: a device, a FIFO, a terminal.
enum class FileKind { missing, regular, directory, other };
FileKind file_kind(const char* name);

// True when both names stand for one file (the same file on the same
// device), however they are spelt: ./x, dir/../x, symbolic and hard links
// and, on Windows, a different letter case.  Two names of which neither
// exists yet are one file when they name the same entry of the same
// directory; a name that exists is never the same file as one that does not.
bool same_file(const char* a, const char* b);

// True when the name stands for the file that this process's standard
// output or standard error already writes to (/dev/stdout, say).
bool is_standard_output(const char* name);

// The name of the file a chain of symbolic links ends at (which need not
// exist); the name itself when it is no link.
std::string final_target(const char* name);

// True when an existing file can be opened for writing; nothing is created,
// emptied or changed.
bool can_write_existing(const char* name);

// Creates a new file with a unique name in the directory of `beside` and
// opens it for writing (text: the platform's line ends), with the permission
// bits, and where allowed the owner, of `beside` when that exists.  Its name
// goes to `name`.  Until replace_file or remove_file is called on it, a
// SIGINT or SIGTERM that ends the process removes it.  Null when it cannot
// be created.
std::FILE* create_temporary(const char* beside, bool text, std::string& name);

// Asks the system to back the memory from `start` on with large pages where
// it has them, so that filling a large block takes a fraction of the page
// faults.  Only a hint: nothing changes when it is not taken.
void advise_large_pages(void* start, std::size_t size);

// Writes out the stream's buffer and flushes the file to the disk.  A file
// that cannot be flushed to a disk (a pipe, a device) only has its buffer
// written out.
bool flush_to_disk(std::FILE* file);

// Renames `from` over `to` in one step: `to` shows either its old content
// or the new one, never a mix, and never goes missing.
bool replace_file(const char* from, const char* to);

// Removes a file; false when it cannot.
bool remove_file(const char* name);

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
