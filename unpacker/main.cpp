// unpacker: decodes a bitstring at an offset of a ROM image into a data file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bitstring/cli.hpp"
#include "bitstring/decoder.hpp"
#include "bitstring/format.hpp"

namespace {

using namespace bitstring;

void print_usage(std::string_view invocation) {
    const std::string name(base_name(invocation));
    std::printf("Usage: %s <infile> <outfile> <source> <length> -debug\n\n", name.c_str());
    std::fputs("  infile:   Filename of ROM for input\n"
               "  outfile:  Filename of output binary\n"
               "  source:   Source address (hex) of bitstring\n"
               "  length:   Data length (hex) of bitstring\n\n"
               "  -debug:   Enable debug output [optional]\n",
               stdout);
}

// The output file is checked early but written only once every check has
// passed, so that a failing run leaves an existing file as it was.  A file
// the check had to create is removed again when the run fails.
class OutputCheck {
public:
    explicit OutputCheck(const char* path) : path_(path) {}

    bool can_write() {
        std::error_code error;
        existed_ = std::filesystem::exists(path_, error);
        File probe(std::fopen(path_, "ab"));  // creates, never truncates
        return probe != nullptr;
    }

    void keep() { keep_ = true; }

    ~OutputCheck() {
        if (!keep_ && !existed_) {
            std::error_code error;
            std::filesystem::remove(path_, error);
        }
    }

private:
    const char* path_;
    bool existed_ = true;
    bool keep_ = false;
};

int run(std::span<const char* const> arguments) {
    std::fputs("\nKordavex Bitstring Unpacker v1.0, by Almerund\n\n", stdout);
    if (arguments.size() < 5 || arguments.size() > 6) {
        print_usage(arguments.empty() ? "" : arguments[0]);
        return 1;
    }

    File image;
    if (!is_directory(arguments[1])) image.reset(std::fopen(arguments[1], "rb"));
    if (!image) return fail("Error loading input file\n");
    if (!check_image_size(image.get())) return fail("Input file size error\n");

    OutputCheck output(arguments[2]);
    if (!output.can_write()) return fail("Error loading output file\n");

    const UnpackRange range = check_unpack_range(scan_hex(arguments[3]), scan_hex(arguments[4]));
    if (range.error == RangeError::source) return fail("Source address error\n");
    if (range.length_cut) {
        std::fputs("Max. data length is 0x2000; setting length to max.\n", stdout);
    }
    if (range.error == RangeError::length) return fail("Data length error\n");
    const std::int32_t source = range.source;
    const std::int32_t length = range.length;

    const bool debug = find_flag("-debug", arguments);
    File listing_file;
    if (debug) {
        listing_file.reset(std::fopen("debug.txt", "w"));  // text mode: the platform's line ends
        if (!listing_file) return fail("Error loading debug file\n");
    }

    std::printf("Starting unpack\\decrypt process...\n Source: 0x%04X\n Length: 0x%04X\n\n",
                static_cast<unsigned>(source), static_cast<unsigned>(length));

    // The decoder loads at most the bytes from source to source + length,
    // which the checks above keep inside the image.
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(length) + 1);
    if (!seek_to(image.get(), source) ||
        std::fread(stored.data(), 1, stored.size(), image.get()) != stored.size()) {
        return fail("Error loading input file\n");
    }

    std::string listing;
    const std::vector<std::uint8_t> data = decode_bitstring(stored, length, debug ? &listing : nullptr);

    // debug.txt first: a failed debug write then leaves the output file as it was.
    if (debug && !write_and_close(std::move(listing_file), listing.data(), listing.size())) {
        return fail("Error writing debug file\n");
    }
    File output_file(std::fopen(arguments[2], "wb"));
    if (!output_file || !write_and_close(std::move(output_file), data.data(), data.size())) {
        return fail("Error writing output file\n");
    }
    output.keep();

    std::fputs("Done!\n", stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    std::fflush(stdout);
    return status;
}
