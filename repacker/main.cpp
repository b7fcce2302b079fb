// repacker: encodes a data file as a bitstring and writes it into a ROM image
// in place.
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bitstring/cli.hpp"
#include "bitstring/encoder.hpp"
#include "bitstring/format.hpp"

namespace {

using namespace bitstring;

void print_usage(std::string_view invocation) {
    const std::string name(base_name(invocation));
    std::printf("Usage: %s <infile> <outfile> <dest> [-0] [-debug]\n\n", name.c_str());
    std::fputs("  infile:   Filename of input binary\n"
               "  outfile:  Filename of ROM for output\n"
               "  dest:     Desination address (hex) for bitstring\n"
               "  -0:       Allow using 0x00 as a cache value [optional]\n"
               "            (May result in larger bitstring)\n\n"
               "  -debug:   Enable debug output [optional]\n",
               stdout);
}

// Writes the whole bitstring at dest and closes the image.
bool write_into_image(File image, std::int32_t dest, const std::vector<std::uint8_t>& bitstring) {
    return seek_to(image.get(), dest) &&
           write_and_close(std::move(image), bitstring.data(), bitstring.size());
}

int run(std::span<const char* const> arguments) {
    std::fputs("\nKordavex Bitstring Repacker v1.0, by Almerund\n\n", stdout);
    if (arguments.size() < 4 || arguments.size() > 6) {
        print_usage(arguments.empty() ? "" : arguments[0]);
        return 1;
    }

    File input;
    if (!is_directory(arguments[1])) input.reset(std::fopen(arguments[1], "rb"));
    if (!input) return fail("Error loading input file\n");
    const std::int64_t data_size = file_size(input.get());
    if (data_size < 0) return fail("Error loading input file\n");

    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(data_size));
    } catch (const std::bad_alloc&) {
        return fail("Unable to allocate memory\n");
    } catch (const std::length_error&) {
        return fail("Unable to allocate memory\n");
    }

    File image(std::fopen(arguments[2], "r+b"));  // update in place, never created
    if (!image) return fail("Error loading output file\n");
    if (!check_image_size(image.get())) return fail("Output file size error\n");

    const HexScan dest_scan = scan_hex(arguments[3]);
    if (dest_scan.converted && !is_valid_offset(dest_scan)) {
        return fail("Destination address error\n");
    }
    const std::int32_t dest = dest_scan.converted ? dest_scan.value : 0;

    File debug_file;
    if (find_flag("-debug", arguments)) {
        debug_file.reset(std::fopen("debug.bin", "wb"));
        if (!debug_file) return fail("Error loading debug file\n");
    }

    std::printf("Starting repack\\encrypt process...\n Destination: 0x%04X\n",
                static_cast<unsigned>(dest));

    if (!seek_to(input.get(), 0) ||
        std::fread(data.data(), 1, data.size(), input.get()) != data.size()) {
        return fail("Error loading input file\n");
    }
    input.reset();

    const DeltaCounts counts = make_deltas(data);
    const CacheChoice cache = choose_cache_value(counts, find_flag("-0", arguments));
    std::printf(" Best possible cache value: 0x%02X (%d entries)\n\n", cache.value,
                static_cast<int>(cache.count));

    // The whole bitstring is made before anything is written, so that one
    // that would run past the image's end is refused with the image intact.
    // Only the bytes that can fit in the image are kept; the length counts all.
    const std::size_t room =
        dest < ROM_IMAGE_SIZE ? static_cast<std::size_t>(ROM_IMAGE_SIZE - dest) : 0;
    const BitstringPrefix packed = pack_bitstring_prefix(data, cache.value, room);
    data = {};
    if (static_cast<std::int64_t>(dest) + packed.length > ROM_IMAGE_SIZE) {
        return fail("Data length error\n");
    }
    const std::vector<std::uint8_t>& bitstring = packed.bytes;

    // debug.bin first: a failed debug write then leaves the image unchanged.
    if (debug_file && !write_and_close(std::move(debug_file), bitstring.data(), bitstring.size())) {
        return fail("Error writing debug file\n");
    }
    if (!write_into_image(std::move(image), dest, bitstring)) {
        return fail("Error writing output file\n");
    }

    std::printf(" Repacked data size: 0x%04X bytes\n\nDone!\n",
                static_cast<unsigned>(bitstring.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    std::fflush(stdout);
    return status;
}
