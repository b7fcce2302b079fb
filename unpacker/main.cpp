#include <cstddef>
#include <span>

#include "cli/frame.hpp"
#include "unpacker.hpp"

int main(int argc, char** argv) {
    return bitstring::finish(run_unpacker(std::span<const char* const>(argv, static_cast<std::size_t>(argc))));
}
