// The frame of both tools' main flow: the arguments, a failed check, the end
// of a run.
#pragma once

#include <span>

namespace bitstring {

// Ends a run after a failed check: prints its message, returns status 1.
int fail(const char* message);

// The status the process ends with: the run's own once the console text has
// been flushed, or 1 when standard output lost any of it (there is nowhere
// left to say so).
int finish(int status);

// A tool's whole run on its arguments (argument 0 the invocation name),
// returning the exit status.
using ToolRun = int (*)(std::span<const char* const> arguments);

// The process around a run, for main: a failed allocation at any step ends
// the run with "Unable to allocate memory\n" and status 1 (what the run had
// already written stays, and nothing more is), and the status goes through
// `finish`.
int run_tool(ToolRun run, int argc, char** argv);

}  // namespace bitstring
