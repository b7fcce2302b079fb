#include "cli/frame.hpp"

#include <cstdio>

namespace bitstring {

int fail(const char* message) {
    std::fputs(message, stdout);
    return 1;
}

int finish(int status) {
    std::fflush(stdout);
    return status;
}

}  // namespace bitstring
