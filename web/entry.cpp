// The web module's entries: a run of either tool on an argument list, as its
// program makes it, and what the run found as data (the reports the programs
// fill, not their console text: the numbers, the tokens and the check that
// refused the run); the image size and the longest bitstring;
// and the tools' own scan of a hexadecimal argument.  Scripts and the page
// reach them through run-tool.js, which prepares the working directory and
// collects stdout.  Beside them the module exports the C interface
// (bitstring/bitstring.h) itself, which module-api.js calls, with
// bitstring_pack's report handed over as plain numbers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitstring/bitstring.h"
#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "cli/arguments.hpp"
#include "cli/frame.hpp"
#include "repacker.hpp"
#include "unpacker.hpp"

namespace {

using bitstring::Refusal;
using bitstring::Token;

// A JSON object of whole numbers, truth values and such objects.
class JsonObject {
public:
    JsonObject& number(std::string_view name, std::int64_t value) { return field(name, std::to_string(value)); }
    JsonObject& truth(std::string_view name, bool value) { return field(name, value ? "true" : "false"); }
    JsonObject& object(std::string_view name, const JsonObject& value) { return field(name, value.text()); }
    std::string text() const { return "{" + fields_ + "}"; }

private:
    JsonObject& field(std::string_view name, const std::string& value) {
        if (!fields_.empty()) fields_ += ',';
        fields_.append("\"").append(name).append("\":").append(value);
        return *this;
    }
    std::string fields_;
};

// The last run's result, until the next run: its numbers as a JSON object,
// the name of the check that refused it ("" when none did), and the
// unpacker's tokens as a table.
struct RunResult {
    std::string numbers = "{}";
    const char* refusal = "";
    // Per token: position, kind (as TokenKind counts: cache 0, literal 1,
    // copy 2), slot, number of deltas.
    std::vector<std::int32_t> tokens;
    std::vector<std::uint8_t> deltas;  // every token's deltas in order: a token's start at its position
};
RunResult last_run;

void keep_token(const Token& token) {
    last_run.tokens.insert(last_run.tokens.end(),
                           {static_cast<std::int32_t>(token.position), static_cast<std::int32_t>(token.kind),
                            static_cast<std::int32_t>(token.slot), static_cast<std::int32_t>(token.deltas.size())});
    last_run.deltas.insert(last_run.deltas.end(), token.deltas.begin(), token.deltas.end());
}

std::string repacker_numbers(const RepackerReport& report) {
    JsonObject numbers;
    if (report.dest) numbers.number("dest", *report.dest);
    if (report.packing) {
        const RepackerReport::Packing& packing = *report.packing;
        numbers.number("cacheValue", packing.cache_value)
            .number("cacheCount", packing.cache_count)
            .number("length", packing.length);
        if (packing.other_mode_length) numbers.number("otherModeLength", *packing.other_mode_length);
        if (report.written && report.dest) {
            numbers.object("changed",
                           JsonObject().number("start", *report.dest).number("end", *report.dest + packing.length));
        }
    }
    return numbers.text();
}

std::string unpacker_numbers(const UnpackerReport& report) {
    JsonObject numbers;
    if (report.range) {
        numbers.number("source", report.range->source)
            .number("length", report.range->length)
            .truth("lengthCut", report.range->length_cut);
    }
    return numbers.text();
}

// The names scripts know the checks by (cli.d.ts, Refusal).
const char* refusal_name(Refusal refusal) {
    switch (refusal) {
    case Refusal::none: return "";
    case Refusal::usage: return "usage";
    case Refusal::memory: return "memory";
    case Refusal::input_unreadable: return "inputUnreadable";
    case Refusal::input_is_stdout: return "inputIsStdout";
    case Refusal::input_too_long: return "inputTooLong";
    case Refusal::output_unreadable: return "outputUnreadable";
    case Refusal::output_is_stdout: return "outputIsStdout";
    case Refusal::output_is_input: return "outputIsInput";
    case Refusal::image_size: return "imageSize";
    case Refusal::dest: return "dest";
    case Refusal::room: return "room";
    case Refusal::source: return "source";
    case Refusal::debug_clash: return "debugClash";
    case Refusal::debug_is_stdout: return "debugIsStdout";
    case Refusal::debug_unreadable: return "debugUnreadable";
    case Refusal::does_not_fit: return "doesNotFit";
    case Refusal::data_length: return "dataLength";
    case Refusal::verification: return "verification";
    case Refusal::write_failed: return "writeFailed";
    case Refusal::console_lost: return "consoleLost";
    }
    return "";
}

using ArgumentList = std::span<const char* const>;

// A run starts with stdout as a new process has it, whatever an earlier run
// left in its error flag, and with no result of an earlier run.
ArgumentList start_run(int count, const char* const* arguments) {
    std::clearerr(stdout);
    last_run = {};
    return {arguments, static_cast<std::size_t>(count)};
}

// Keeps what the run reported as the last run's result; returns its status.
int keep_result(int status, std::string numbers, Refusal refusal) {
    last_run.numbers = std::move(numbers);
    last_run.refusal = refusal_name(refusal);
    return status;
}

}  // namespace

// A run of the repacker on its argument list, returning the exit status.
// With `other_mode_wanted` it also reports its data's bitstring length with
// -optimal toggled.
extern "C" int run_repacker_reporting(int count, const char* const* arguments, int other_mode_wanted) {
    const ArgumentList argv = start_run(count, arguments);
    RepackerReport report;
    report.other_mode_wanted = other_mode_wanted != 0;
    const int status = bitstring::run_guarded(report, [&] { return run_repacker(argv, &report); });
    return keep_result(status, repacker_numbers(report), report.refusal);
}

// A run of the unpacker on its argument list, returning the exit status.
extern "C" int run_unpacker_reporting(int count, const char* const* arguments) {
    const ArgumentList argv = start_run(count, arguments);
    UnpackerReport report;
    report.on_token = keep_token;
    const int status = bitstring::run_guarded(report, [&] { return run_unpacker(argv, &report); });
    return keep_result(status, unpacker_numbers(report), report.refusal);
}

// The last run's result (see RunResult).
extern "C" const char* run_numbers() { return last_run.numbers.c_str(); }
extern "C" const char* run_refusal() { return last_run.refusal; }
extern "C" const std::int32_t* run_tokens() { return last_run.tokens.data(); }
extern "C" int run_token_count() { return static_cast<int>(last_run.tokens.size() / 4); }
extern "C" const std::uint8_t* run_deltas() { return last_run.deltas.data(); }

// bitstring_pack, its report written to report[0..2] as cache value, cache
// count and length: the script then reads numbers, not the C struct.
extern "C" int pack_reporting(const std::uint8_t* data, std::size_t size, unsigned flags, std::uint8_t* out,
                              std::size_t capacity, std::uint32_t* report) {
    bitstring_info info{};
    const int code = bitstring_pack(data, size, flags, out, capacity, &info);
    report[0] = info.cache_value;
    report[1] = static_cast<std::uint32_t>(info.cache_count);
    report[2] = static_cast<std::uint32_t>(info.length);
    return code;
}

extern "C" std::int32_t image_size() { return bitstring::ROM_IMAGE_SIZE; }
extern "C" std::int32_t max_bitstring_length() { return bitstring::MAX_BITSTRING_LENGTH; }

// The scan the tools make of a hexadecimal argument, of the `size` bytes at
// `text`, into scan[0..3]: converted, significant digits, value, and whether
// the tools take the value as an offset or a length.
extern "C" void scan_hex_text(const char* text, int size, std::int32_t* scan) {
    const bitstring::HexScan result = bitstring::scan_hex(std::string_view(text, static_cast<std::size_t>(size)));
    scan[0] = result.converted ? 1 : 0;
    scan[1] = result.significant_digits;
    scan[2] = result.value;
    scan[3] = bitstring::is_valid_offset(result) ? 1 : 0;
}
