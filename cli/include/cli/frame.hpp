// The frame of both tools' main flow: the arguments, a failed check, the end
// of a run.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bitstring {

// The command line of a run, the invocation name first, kept for the whole
// run: on Windows converted from UTF-16 to UTF-8, elsewhere the bytes given.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> words);
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    std::span<const char* const> view() const { return pointers_; }

private:
    std::vector<std::string> words_;
    std::vector<const char*> pointers_;  // into words_
};

// The program's arguments, from main's argc and argv.
Arguments program_arguments(int argc, char** argv);

// Prints a text that holds a name from the command line: as UTF-8 when
// standard output is a file or a pipe, so that it shows on a Windows console
// too when it is one.
void print_text(std::string_view text);

// Prints a message and returns status 1: the commit's way of saying which
// file failed.  A tool refuses through `refuse`, which also tells its report.
int fail(const char* message);

// The checks that can refuse a run, one name for each message a tool prints
// (a check both tools make, with the same words, has one name).  A caller
// that shows a refusal in its own way (the web page, with its advice)
// tells them apart by these, not by the console text.
enum class Refusal {
    none,
    usage,               // too few or too many arguments: the usage text
    memory,              // "Unable to allocate memory"
    input_unreadable,    // "Error loading input file"
    input_is_stdout,     // "Input file is the standard output"
    input_too_long,      // "Input file is longer than 0x1000000 bytes"
    output_unreadable,   // "Error loading output file"
    output_is_stdout,    // "Output file is the standard output"
    output_is_input,     // "Output file is the input file"
    image_size,          // "Output file size error" (repacker), "Input file size error" (unpacker)
    dest,                // "Destination address error"
    room,                // "Room size error"
    source,              // "Source address error"
    debug_clash,         // "Debug file is the input or output file"
    debug_is_stdout,     // "Debug file is the standard output"
    debug_unreadable,    // "Error loading debug file"
    does_not_fit,        // "Bitstring does not fit: ..."
    data_length,         // "Data length error"
    verification,        // "Internal error: verification failed"
    write_failed,        // the files could not be written: the commit's messages
    console_lost,        // standard output lost some of the console text (see finish)
};

// What every run reports, whichever the tool: the check that refused it.
struct RunReport {
    Refusal refusal = Refusal::none;
};

// Ends a run after a failed check: prints its message, tells the report
// which check it was and returns status 1.
int refuse(RunReport& report, Refusal check, const char* message);
// The same for a message printed already (the usage, the commit's).
int refuse(RunReport& report, Refusal check);

// The status the process ends with: the run's own once the console text has
// been flushed, or 1 when standard output lost any of it (there is nowhere
// left to say so).
int finish(int status);

// A run, with a failed allocation at any of its steps refused as one
// ("Unable to allocate memory\n", status 1; no file is written or changed),
// and its status through `finish` (a run that lost console text refused as
// console_lost, unless a check had refused it already).
int run_guarded(RunReport& report, const std::function<int()>& run);

// A tool's whole run on its arguments (argument 0 the invocation name),
// returning the exit status.
using ToolRun = int (*)(std::span<const char* const> arguments);

// The process around a run, for main: the program's arguments, the run
// guarded, and on Windows, when the console was opened for this run alone
// (from Explorer), a wait for Enter before the window closes (platform.hpp).
int run_program(ToolRun run, int argc, char** argv);

}  // namespace bitstring
