/*
 * Runs the repacker through run_tool, whose result becomes the exit status.
 */
#include "cli/frame.hpp"
#include "repacker.hpp"

int main(int argc, char** argv) { return bitstring::run_tool(run_repacker, argc, argv); }
