#include "cli/frame.hpp"

#include <cstdio>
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
    std::fflush(stdout);
    return status;
}

}  // namespace bitstring
