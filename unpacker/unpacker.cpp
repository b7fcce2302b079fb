// unpacker: decodes a bitstring at an offset of a ROM image into a data file.
#include "unpacker.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "cli/arguments.hpp"
#include "cli/files.hpp"
#include "cli/frame.hpp"

namespace {

using namespace bitstring;

// Goes to stdout like the rest of the console text; the invocation is empty when the argument list
// is, so the name shown comes from base_name of whatever is given.
void print_usage(std::string_view invocation) {
    print_text("Usage: " + std::string(base_name(invocation)) + " <infile> <outfile> <source> <length> -debug\n\n");
    std::fputs("  infile:   Filename of ROM for input\n"
               "  outfile:  Filename of output binary\n"
               "  source:   Source address (hex) of bitstring\n"
               "  length:   Data length (hex) of bitstring\n\n"
               "  -debug:   Enable debug output [optional]\n",
               stdout);
}

// Returns a view, not a copy: the string must outlive it and stay unmodified while it is in use.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

int run_unpacker(std::span<const char* const> arguments) { return run_unpacker(arguments, nullptr); }

int run_unpacker(std::span<const char* const> arguments, UnpackerReport* given_report) {
    UnpackerReport unasked;
    UnpackerReport& report = given_report != nullptr ? *given_report : unasked;
    std::fputs("\nKordavex Bitstring Unpacker v1.0, by Almerund\n\n", stdout);
    if (arguments.size() < 5 || arguments.size() > 6) {
        print_usage(arguments.empty() ? "" : arguments[0]);
        return refuse(report, Refusal::usage);
    }

    File image = open_for_reading(arguments[1]);
    if (!image) return refuse(report, Refusal::input_unreadable, "Error loading input file\n");
    if (is_standard_output(arguments[1])) {
        return refuse(report, Refusal::input_is_stdout, "Input file is the standard output\n");
    }
    if (!check_image_size(image.get())) return refuse(report, Refusal::image_size, "Input file size error\n");
    lock_for_reading(image.get());  // a repacker patching it waits until this run is done

    // Checked now, written only once every check and the decoding have passed.
    if (is_same_file(arguments[2], arguments[1])) {
        return refuse(report, Refusal::output_is_input, "Output file is the input file\n");
    }
    if (is_standard_output(arguments[2])) {
        return refuse(report, Refusal::output_is_stdout, "Output file is the standard output\n");
    }
    OutputFile output(arguments[2]);
    if (!output.check()) return refuse(report, Refusal::output_unreadable, "Error loading output file\n");

    const UnpackRange range = check_unpack_range(scan_hex(arguments[3]), scan_hex(arguments[4]));
    if (range.error == RangeError::source) return refuse(report, Refusal::source, "Source address error\n");
    if (range.length_cut) {
        std::fputs("Max. data length is 0x2000; setting length to max.\n", stdout);
    }
    if (range.error == RangeError::length) return refuse(report, Refusal::data_length, "Data length error\n");
    const std::int32_t source = range.source;
    const std::int32_t length = range.length;

    const bool debug = find_flag("-debug", arguments);
    OutputFile listing_file("debug.txt", /*text=*/true);  // the platform's line ends
    if (debug) {
        if (is_same_file("debug.txt", arguments[1]) || is_same_file("debug.txt", arguments[2])) {
            return refuse(report, Refusal::debug_clash, "Debug file is the input or output file\n");
        }
        if (is_standard_output("debug.txt")) {
            return refuse(report, Refusal::debug_is_stdout, "Debug file is the standard output\n");
        }
        if (!listing_file.check()) return refuse(report, Refusal::debug_unreadable, "Error loading debug file\n");
    }

    std::printf("Starting unpack\\decrypt process...\n Source: 0x%04X\n Length: 0x%04X\n\n",
                static_cast<unsigned>(source), static_cast<unsigned>(length));
    report.range = range;

    // The decoder loads at most the bytes from source to source + length.
    // The checks above keep all but the last of them inside the image; one
    // past its end reads as FF, as the repacker's check reads it.
    const std::int64_t stored_size = std::min<std::int64_t>(std::int64_t{length} + 1, ROM_IMAGE_SIZE - source);
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(stored_size));
    if (!read_at(image.get(), source, stored)) {
        return refuse(report, Refusal::input_unreadable, "Error loading input file\n");
    }

    std::string listing;
    const std::vector<std::uint8_t> data = unpack(stored, length, debug ? &listing : nullptr, report.on_token);

    // debug.txt first, as its messages come first; should either file fail,
    // or the output's directory have been replaced meanwhile, both are as
    // they were.
    FileCommit commit;
    if (debug) commit.add(listing_file, as_bytes(listing), "Error writing debug file\n");
    commit.add(output, data, "Error writing output file\n");
    if (!commit.run()) return refuse(report, Refusal::write_failed);

    std::fputs("Done!\n", stdout);
    return 0;
}
