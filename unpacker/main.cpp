/*
 * Hands the command line to run_unpacker through run_program, whose result becomes the exit
 * status.
 */
#include "cli/frame.hpp"
#include "unpacker.hpp"

int main(int argc, char** argv) { return bitstring::run_program(run_unpacker, argc, argv); }
