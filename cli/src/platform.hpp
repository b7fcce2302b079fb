// What differs between the systems the tools run on.  This file and
// platform.cpp are the only places that know which system it is.  Every
// function that opens, creates, renames, removes or compares files by name
// is here; names are the bytes the command line gave (UTF-8).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace bitstring::platform {

// fopen of a file by its name.
std::FILE* open_file(const char* name, const char* mode);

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

// Writes out the stream's buffer and flushes the file to the disk.  A file
// that cannot be flushed to a disk (a pipe, a device) only has its buffer
// written out.
bool flush_to_disk(std::FILE* file);

// Renames `from` over `to` in one step: `to` shows either its old content
// or the new one, never a mix, and never goes missing.
bool replace_file(const char* from, const char* to);

// Removes a file; false when it cannot.
bool remove_file(const char* name);

}  // namespace bitstring::platform
