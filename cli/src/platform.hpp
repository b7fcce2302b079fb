// What differs between the systems the tools run on.  This file and
// platform.cpp are the only places that know which system it is.
#pragma once

#include <cstdint>
#include <cstdio>

namespace bitstring::platform {

// fopen of a file by its name.
std::FILE* open_file(const char* name, const char* mode);

// Seeks to an absolute offset, or to the end; 64-bit offsets everywhere.
bool seek_to(std::FILE* file, std::int64_t offset);
bool seek_to_end(std::FILE* file);
std::int64_t tell(std::FILE* file);

}  // namespace bitstring::platform
