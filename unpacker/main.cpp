#include "cli/frame.hpp"
#include "unpacker.hpp"

int main(int argc, char** argv) {
    const bitstring::Arguments arguments = bitstring::program_arguments(argc, argv);
    return bitstring::finish(run_unpacker(arguments.view()));
}
