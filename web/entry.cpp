// The web module's one entry: a run of either tool on an argument list, as
// its program makes it.  Scripts and the page reach it through runTool
// (run-tool.js), which prepares the working directory and collects stdout.
#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

#include "cli/frame.hpp"
#include "repacker.hpp"
#include "unpacker.hpp"

// Returns the run's exit status, or -1 for a tool name that is neither.
extern "C" int run_tool(const char* tool, int count, const char* const* arguments) {
    // A run starts with stdout as a new process has it, whatever an earlier
    // run left in its error flag.
    std::clearerr(stdout);
    const std::span<const char* const> argv(arguments, static_cast<std::size_t>(count));
    const std::string_view name(tool);
    if (name == "repacker") return bitstring::run_tool(run_repacker, argv);
    if (name == "unpacker") return bitstring::run_tool(run_unpacker, argv);
    return -1;
}
