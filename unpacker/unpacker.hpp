// unpacker: decodes a bitstring at an offset of a ROM image into a data file.
#pragma once

#include <optional>
#include <span>

#include "bitstring/bitstring.hpp"
#include "cli/arguments.hpp"
#include "cli/frame.hpp"

// What a run found, for a caller that shows it in its own way (the web
// build), each part where the run comes to it, and the check that refused
// it (RunReport).
struct UnpackerReport : bitstring::RunReport {
    // Source and length (after the cut to MAX_BITSTRING_LENGTH, which
    // length_cut tells), set as " Source:" and " Length:" are printed.
    std::optional<bitstring::UnpackRange> range;
    // Set by a caller that wants the tokens: called with each one as it is
    // decoded (those -debug lists, with -debug or without).
    bitstring::TokenVisitor on_token;
};

// The whole run on the program's arguments (argument 0 the invocation name);
// returns the exit status.  With a report, also tells it what the run found.
int run_unpacker(std::span<const char* const> arguments, UnpackerReport* report);
int run_unpacker(std::span<const char* const> arguments);
