/*
 * Builds the text the tools are expected to print, for comparison with what a run captured. The
 * builders return text with "\n" line ends, whatever the build; text() is the separate last step
 * that turns a finished text into the line ends of the build under test. Callers can therefore
 * join pieces such as a banner and a start line first and convert the whole once.
 */
#include "support/texts.hpp"

#include <cstdio>
#include <cstdlib>

namespace bitstring::cli_testing {

namespace {

// The expanded text must stay below 256 characters: snprintf returns the full length even when it
// cuts the text, and that length is used to copy from the buffer.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    char line[256];
    const int size = std::snprintf(line, sizeof line, pattern, values...);
    return std::string(line, static_cast<std::size_t>(size));
}

// Only the exact value "crlf" switches; unset, empty or any other value means "\n".
bool crlf_build() {
    const char* eol = std::getenv("BITSTRING_TEXT_EOL");
    return eol != nullptr && std::string_view(eol) == "crlf";
}

}  // namespace

std::string text(std::string_view lf_text) {
    // Read once, at the first call; a later change of the environment has no effect in this
    // process.
    static const bool crlf = crlf_build();
    std::string converted;
    for (const char c : lf_text) {
        // "Done!\n" becomes "Done!\r\n". The input must not hold "\r\n" already, or the "\r" would
        // be doubled.
        if (c == '\n' && crlf) converted += '\r';
        converted += c;
    }
    return converted;
}

std::string banner(Tool tool) {
    return tool == Tool::repacker ? "\nKordavex Bitstring Repacker v1.0, by Almerund\n\n"
                                  : "\nKordavex Bitstring Unpacker v1.0, by Almerund\n\n";
}

std::string usage(Tool tool, std::string_view shown_name) {
    const std::string name(shown_name);
    if (tool == Tool::repacker) {
        return "Usage: " + name + " <infile> <outfile> <dest> [-0] [-debug]\n\n"
               "  infile:   Filename of input binary\n"
               "  outfile:  Filename of ROM for output\n"
               "  dest:     Desination address (hex) for bitstring\n"
               "  -0:       Allow using 0x00 as a cache value [optional]\n"
               "            (May result in larger bitstring)\n\n"
               "  -debug:   Enable debug output [optional]\n"
               "  -optimal: Find the smallest bitstring (slower) [optional]\n"
               "  -max=N:   Refuse a bitstring longer than N bytes (hex) [optional]\n";
    }
    return "Usage: " + name + " <infile> <outfile> <source> <length> -debug\n\n"
           "  infile:   Filename of ROM for input\n"
           "  outfile:  Filename of output binary\n"
           "  source:   Source address (hex) of bitstring\n"
           "  length:   Data length (hex) of bitstring\n\n"
           "  -debug:   Enable debug output [optional]\n";
}

std::string repack_start(std::uint32_t dest) {
    return format("Starting repack\\encrypt process...\n Destination: 0x%04X\n", dest);
}

// A count of 65541 is shown as 5, and 65536 as 0. The cast makes the argument match %u, as
// std::size_t may be wider.
std::string cache_line(unsigned value, std::size_t count) {
    // The repacker prints the count modulo 0x10000.
    return format(" Best possible cache value: 0x%02X (%u entries)\n\n", value, static_cast<unsigned>(count % 0x10000));
}

std::string size_line(std::uint32_t length) {
    return format(" Repacked data size: 0x%04X bytes\n\nDone!\n", length);
}

std::string does_not_fit(std::uint32_t length, std::uint32_t room) {
    return format("Bitstring does not fit: 0x%04X bytes, room is 0x%04X bytes\n", length, room);
}

std::string unpack_start(std::uint32_t source, std::uint32_t length) {
    return format("Starting unpack\\decrypt process...\n Source: 0x%04X\n Length: 0x%04X\n\n", source,
                  length);
}

// No prefix and no padding: 256 gives "100".
std::string hex(std::uint32_t value) { return format("%X", value); }

}  // namespace bitstring::cli_testing
