// unpacker: decodes a bitstring at an offset of a ROM image into a data file.
#pragma once

#include <span>

// The whole run on the program's arguments (argument 0 the invocation name);
// returns the exit status.
int run_unpacker(std::span<const char* const> arguments);
