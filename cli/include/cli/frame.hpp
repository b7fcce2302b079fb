// The frame of both tools' main flow: the arguments, a failed check, the end
// of a run.
#pragma once

#include <span>

namespace bitstring {

// Ends a run after a failed check: prints its message, returns status 1.
int fail(const char* message);

// The status the process ends with: the run's own, after the console text
// has been flushed.
int finish(int status);

}  // namespace bitstring
