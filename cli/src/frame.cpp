#include "cli/frame.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform.hpp"

namespace bitstring {

Arguments::Arguments(std::vector<std::string> words) : words_(std::move(words)) {
    for (const std::string& word : words_) pointers_.push_back(word.c_str());
}

Arguments program_arguments(int argc, char** argv) { return Arguments(platform::program_arguments(argc, argv)); }

void print_text(std::string_view text) { platform::print_text(text); }

int fail(const char* message) {
    std::fputs(message, stdout);
    return 1;
}

int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return 1;
    return status;
}

namespace {

// A run, with a failed allocation at any of its steps reported as one.
template <class Run>
int guarded(Run run) {
    platform::handle_signals();
    int status = 1;
    try {
        status = run();
    } catch (const std::bad_alloc&) {
        status = fail("Unable to allocate memory\n");
    } catch (const std::length_error&) {  // a size past what a vector can hold
        status = fail("Unable to allocate memory\n");
    }
    return finish(status);
}

}  // namespace

int run_tool(ToolRun run, int argc, char** argv) {
    const bool console_closes = platform::console_closes_with_run(platform::console_facts());
    const int status = guarded([&] {
        const Arguments arguments = program_arguments(argc, argv);
        return run(arguments.view());
    });
    // After the last text, whatever the status: a window that Explorer
    // opened for the run stays until it has been read.
    if (console_closes) platform::wait_for_enter(status);
    return status;
}

int run_tool(const std::function<int(std::span<const char* const>)>& run, std::span<const char* const> arguments) {
    return guarded([&] { return run(arguments); });
}

}  // namespace bitstring
