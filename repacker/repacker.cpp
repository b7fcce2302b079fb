// repacker: encodes a data file as a bitstring and writes it into a ROM image
// in place.
#include "repacker.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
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

void print_usage(std::string_view invocation) {
    print_text("Usage: " + std::string(base_name(invocation)) + " <infile> <outfile> <dest> [-0] [-debug]\n\n");
    std::fputs("  infile:   Filename of input binary\n"
               "  outfile:  Filename of ROM for output\n"
               "  dest:     Desination address (hex) for bitstring\n"
               "  -0:       Allow using 0x00 as a cache value [optional]\n"
               "            (May result in larger bitstring)\n\n"
               "  -debug:   Enable debug output [optional]\n"
               "  -optimal: Find the smallest bitstring (slower) [optional]\n"
               "  -max=N:   Refuse a bitstring longer than N bytes (hex) [optional]\n",
               stdout);
}

constexpr std::string_view ROOM_FLAG = "-max=";

// The bitstring's length in the mode not chosen: the greedy parse for
// -optimal, the smallest bitstring otherwise.  None when that parse fails.
std::optional<std::int64_t> length_in_other_mode(const DeltaBlock& block, PackOptions options) {
    options.optimal = !options.optimal;
    options.keep_limit = 0;  // only its length is wanted
    const Packed packed = pack(block, options);
    return packed.ok ? std::optional(packed.length) : std::nullopt;
}

}  // namespace

int run_repacker(std::span<const char* const> arguments) { return run_repacker(arguments, nullptr); }

int run_repacker(std::span<const char* const> arguments, RepackerReport* given_report) {
    RepackerReport unasked;
    RepackerReport& report = given_report != nullptr ? *given_report : unasked;
    std::fputs("\nKordavex Bitstring Repacker v1.0, by Almerund\n\n", stdout);
    if (arguments.size() < 4 || arguments.size() > 8) {
        print_usage(arguments.empty() ? "" : arguments[0]);
        return refuse(report, Refusal::usage);
    }

    File input = open_for_reading(arguments[1]);
    if (!input) return refuse(report, Refusal::input_unreadable, "Error loading input file\n");
    if (is_standard_output(arguments[1])) {
        return refuse(report, Refusal::input_is_stdout, "Input file is the standard output\n");
    }
    std::vector<std::uint8_t> data;
    // A data file the system cannot size (a pipe, a FIFO, a device, a file
    // of /proc that reports 0 bytes) is read to its end now; one it can is
    // read once the checks have passed.  No memory for it ends the run with
    // "Unable to allocate memory" (run_guarded).
    const std::int64_t data_size = known_size(input.get());
    const bool read_now = data_size < 0;
    if (read_now) {
        switch (read_to_end(input.get(), data, MAX_DATA_READ_TO_END)) {
        case ReadResult::ok:
            break;
        case ReadResult::failed:
            return refuse(report, Refusal::input_unreadable, "Error loading input file\n");
        case ReadResult::too_long:
            return refuse(report, Refusal::input_too_long, "Input file is longer than 0x1000000 bytes\n");
        }
        input.reset();
    } else {
        data = data_buffer(static_cast<std::size_t>(data_size));
    }

    Image image(arguments[2]);
    if (!image.open()) return refuse(report, Refusal::output_unreadable, "Error loading output file\n");
    if (is_standard_output(arguments[2])) {
        return refuse(report, Refusal::output_is_stdout, "Output file is the standard output\n");
    }
    if (!check_image_size(image.file())) return refuse(report, Refusal::image_size, "Output file size error\n");

    // A dest with no hex digit ("$1A000", say) is refused rather than read as 0.
    const HexScan dest_scan = scan_hex(arguments[3]);
    if (!is_valid_offset(dest_scan)) return refuse(report, Refusal::dest, "Destination address error\n");
    const std::int32_t dest = dest_scan.value;

    const char* room_argument = find_flag_argument(ROOM_FLAG, arguments);
    HexScan room;
    if (room_argument != nullptr) {
        room = scan_hex(std::string_view(room_argument).substr(ROOM_FLAG.size()));
        if (!is_valid_offset(room)) return refuse(report, Refusal::room, "Room size error\n");
    }

    const bool debug = find_flag("-debug", arguments);
    OutputFile debug_file("debug.bin");
    if (debug) {
        if (is_same_file("debug.bin", arguments[1]) || is_same_file("debug.bin", arguments[2])) {
            return refuse(report, Refusal::debug_clash, "Debug file is the input or output file\n");
        }
        if (is_standard_output("debug.bin")) {
            return refuse(report, Refusal::debug_is_stdout, "Debug file is the standard output\n");
        }
        if (!debug_file.check()) return refuse(report, Refusal::debug_unreadable, "Error loading debug file\n");
    }

    std::printf("Starting repack\\encrypt process...\n Destination: 0x%04X\n",
                static_cast<unsigned>(dest));
    report.dest = dest;

    if (!read_now && !read_whole(input.get(), static_cast<std::size_t>(data_size), data)) {
        return refuse(report, Refusal::input_unreadable, "Error loading input file\n");
    }
    input.reset();

    const DeltaBlock block = to_deltas(std::move(data));
    const bool optimal = find_flag("-optimal", arguments);
    // The whole bitstring is made before anything is written, so that one
    // that does not fit is refused with the image intact.  Only the bytes that
    // can fit in the image are kept; the length counts all of them.
    PackOptions options;
    options.allow_zero = find_flag("-0", arguments);
    options.optimal = optimal;
    options.keep_limit = dest < ROM_IMAGE_SIZE ? static_cast<std::size_t>(ROM_IMAGE_SIZE - dest) : 0;
    const Packed packed = pack(block, options);
    if (!packed.ok) return refuse(report, Refusal::verification, "Internal error: verification failed\n");
    const std::int64_t length = packed.length;
    // The count as 16 bits, as the repacker has always printed it.
    const auto printed_count = static_cast<std::uint16_t>(packed.cache_count);
    std::printf(" Best possible cache value: 0x%02X (%d entries)\n\n", packed.cache_value,
                static_cast<int>(printed_count));
    report.packing = {packed.cache_value, printed_count, length, std::nullopt};
    if (report.other_mode_wanted) report.packing->other_mode_length = length_in_other_mode(block, options);

    if (room_argument != nullptr && length > room.value) {
        char message[80];
        std::snprintf(message, sizeof message, "Bitstring does not fit: 0x%04X bytes, room is 0x%04X bytes\n",
                      static_cast<unsigned>(length), static_cast<unsigned>(room.value));
        return refuse(report, Refusal::does_not_fit, message);
    }
    if (static_cast<std::int64_t>(dest) + length > ROM_IMAGE_SIZE) {
        return refuse(report, Refusal::data_length, "Data length error\n");
    }
    // The bitstring fits, so it is whole here.  The same decoder the unpacker
    // runs must give the whole data back before the image is touched, reading
    // the image byte that will follow the bitstring as the unpacker does (FF
    // past the image's end).
    const std::vector<std::uint8_t>& bitstring = packed.bitstring;
    std::uint8_t byte_after = 0xFF;
    const std::int64_t after_bitstring = dest + length;
    if (after_bitstring < ROM_IMAGE_SIZE && !read_at(image.file(), after_bitstring, {&byte_after, 1})) {
        return refuse(report, Refusal::output_unreadable, "Error loading output file\n");
    }
    if (!verify(bitstring, byte_after, block)) {
        return refuse(report, Refusal::verification, "Internal error: verification failed\n");
    }

    // The image is patched in place and flushed, then debug.bin replaces its
    // name; should either fail, or the image's name lead to another file by
    // then, both are as they were.
    ImagePatch patch(image, dest, bitstring);
    FileCommit commit;
    commit.add(patch, "Error writing output file\n");
    if (debug) commit.add(debug_file, bitstring, "Error writing debug file\n");
    if (!commit.run()) return refuse(report, Refusal::write_failed);
    report.written = true;

    std::printf(" Repacked data size: 0x%04X bytes\n\nDone!\n",
                static_cast<unsigned>(length));
    return 0;
}
