// repacker: encodes a data file as a bitstring and writes it into a ROM image
// in place.
#pragma once

#include <span>

// The whole run on the program's arguments (argument 0 the invocation name);
// returns the exit status.
int run_repacker(std::span<const char* const> arguments);
