/*
 * Starts run_unpacker through run_tool, whose result becomes the exit status.
 */
#include "cli/frame.hpp"
#include "unpacker.hpp"

int main(int argc, char** argv) { return bitstring::run_tool(run_unpacker, argc, argv); }
