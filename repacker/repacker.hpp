// repacker: encodes a data file as a bitstring and writes it into a ROM image
// in place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "cli/frame.hpp"

// What a run found, for a caller that shows it in its own way (the web
// build): the numbers it prints, each set where the run prints it, so that a
// refused run has those it printed before its message, and the check that
// refused it (RunReport).
struct RepackerReport : bitstring::RunReport {
    // Asked for by the caller: the bitstring's length with -optimal toggled
    // as well (the data packed a second time).
    bool other_mode_wanted = false;

    std::optional<std::int32_t> dest;  // " Destination:"
    struct Packing {
        std::uint8_t cache_value = 0;   // " Best possible cache value:"
        std::uint16_t cache_count = 0;  // its "(N entries)"
        // The bitstring's, printed as " Repacked data size:" (or in "Bitstring
        // does not fit"), known from here on.
        std::int64_t length = 0;
        // When asked for, and the other mode's parse succeeds.
        std::optional<std::int64_t> other_mode_length;
    };
    std::optional<Packing> packing;  // set as the cache value is printed
    bool written = false;            // the image holds the bitstring from dest on
};

// The whole run on the program's arguments (argument 0 the invocation name);
// returns the exit status.  With a report, also tells it what the run found.
int run_repacker(std::span<const char* const> arguments, RepackerReport* report);
int run_repacker(std::span<const char* const> arguments);
