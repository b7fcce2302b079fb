#include "cli/frame.hpp"

#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace bitstring {

int fail(const char* message) {
    std::fputs(message, stdout);
    return 1;
}

int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return 1;
    return status;
}

int run_tool(ToolRun run, int argc, char** argv) {
    int status = 1;
    try {
        status = run(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    } catch (const std::bad_alloc&) {
        status = fail("Unable to allocate memory\n");
    } catch (const std::length_error&) {  // a size past what a vector can hold
        status = fail("Unable to allocate memory\n");
    }
    return finish(status);
}

}  // namespace bitstring
