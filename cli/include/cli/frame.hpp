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
// the run with "Unable to allocate memory\n" and status 1 (no file is
// written or changed), and the status goes through `finish`.  On Windows,
// when the console was opened for this run alone (from Explorer), it then
// asks for Enter before the window closes (platform.hpp).
int run_tool(ToolRun run, int argc, char** argv);
// The same on an argument list that is already UTF-8 (the web build's), for
// any run: one that also fills a report, say.
int run_tool(const std::function<int(std::span<const char* const>)>& run, std::span<const char* const> arguments);

}  // namespace bitstring
