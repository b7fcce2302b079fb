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

int refuse(RunReport& report, Refusal check, const char* message) {
    report.refusal = check;
    return fail(message);
}

int refuse(RunReport& report, Refusal check) {
    report.refusal = check;
    return 1;
}

int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return 1;
    return status;
}

int run_guarded(RunReport& report, const std::function<int()>& run) {
    platform::handle_signals();
    int status = 1;
    try {
        status = run();
    } catch (const std::bad_alloc&) {
        status = refuse(report, Refusal::memory, "Unable to allocate memory\n");
    } catch (const std::length_error&) {  // a size past what a vector can hold
        status = refuse(report, Refusal::memory, "Unable to allocate memory\n");
    }
    const int finished = finish(status);
    if (finished != status) report.refusal = Refusal::console_lost;
    return finished;
}

int run_program(ToolRun run, int argc, char** argv) {
    const bool console_closes = platform::console_closes_with_run(platform::console_facts());
    RunReport unasked;
    const int status = run_guarded(unasked, [&] {
        const Arguments arguments = program_arguments(argc, argv);
        return run(arguments.view());
    });
    // After the last text, whatever the status: a window that Explorer
    // opened for the run stays until it has been read.
    if (console_closes) platform::wait_for_enter(status);
    return status;
}

}  // namespace bitstring
