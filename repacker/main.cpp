/*
 * Passes the arguments to run_repacker through run_program, whose result is the exit status.
 */
#include "cli/frame.hpp"
#include "repacker.hpp"

int main(int argc, char** argv) { return bitstring::run_program(run_repacker, argc, argv); }
