// Copy-search target: every variant of the copy search, with each loop its
// passes can take in a block, must give the exhaustive search's copy table
// (so the longest copy at every position and the slot farthest back that
// gives it) and the bitstring of the greedy pass driven by the exhaustive
// search (so its copies and their ties to the higher slot); and every copy
// the exhaustive search finds must really reproduce the deltas when played
// by the copy rule.
//
// Input layout: byte 0 is a mask applied to every other byte, so that small
// alphabets (many long matches) are as easy to reach as arbitrary deltas.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitstring/format.hpp"
#include "copy_search.hpp"
#include "encoder.hpp"
#include "forced_loops.hpp"
#include "fuzz_check.hpp"
#include "support/exhaustive_search.hpp"

namespace {

using namespace bitstring;

// Plays the copy on a window built as the decoder would hold it at
// `position` and tells whether it reproduces the deltas there.
bool copy_reproduces(Bytes deltas, std::size_t position, const Match& match) {
    std::array<std::uint8_t, WINDOW_SIZE> window{};
    for (int slot = 0; slot < WINDOW_SIZE; ++slot) {
        window[static_cast<std::size_t>(slot)] = oracle::window_slot(deltas, position, slot);
    }
    for (int j = 0; j < match.length; ++j) {
        const std::size_t index = position + static_cast<std::size_t>(j);
        const std::uint8_t produced =
            window[static_cast<std::size_t>(match.slot + j) % WINDOW_SIZE];  // read, then store
        window[index % WINDOW_SIZE] = produced;
        if (produced != deltas[index]) return false;
    }
    return true;
}

bool same_table(const CopyTable& found, const CopyTable& expected) {
    return found.earliest_back == expected.earliest_back && found.slot == expected.slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mask = data[0];
    std::vector<std::uint8_t> deltas(data + 1, data + size);
    for (std::uint8_t& delta : deltas) delta &= mask;

    for (std::size_t position = 0; position < deltas.size(); ++position) {
        const Match exhaustive = oracle::find_match_exhaustive(deltas, position);
        if (exhaustive.length < MIN_COPY_LENGTH) continue;
        fuzz::check(exhaustive.slot >= 0 && exhaustive.slot < WINDOW_SIZE &&
                        exhaustive.length <= MAX_COPY_LENGTH &&
                        position + static_cast<std::size_t>(exhaustive.length) <= deltas.size(),
                    "a copy names a slot, is at most 65 long and ends by the last delta");
        fuzz::check(copy_reproduces(deltas, position, exhaustive),
                    "the copy reproduces the deltas by the copy rule");
    }

    const CopyTable table = oracle::copy_table(deltas);
    const std::uint8_t cache_value = deltas.empty() ? 0 : deltas[0];
    const std::vector<std::uint8_t> reference = oracle::pack_bitstring(deltas, cache_value);
    for (const SearchVariant& variant : search_variants()) {
        fuzz::check(same_table(variant.copy_table(deltas), table),
                    "every variant's copy table is the exhaustive search's");
        for (const TableLoop loop : {TableLoop::adaptive, TableLoop::branch_free, TableLoop::branching}) {
            fuzz::check(same_table(copy_table_with(variant, loop)(deltas), table),
                        "every variant's copy table is the exhaustive search's, with each loop");
        }
        fuzz::check(pack_bitstring(deltas, cache_value, variant.greedy_pass) == reference,
                    "every variant's greedy pass gives the exhaustive search's bitstring");
        for (const SinglesLoop loop : {SinglesLoop::adaptive, SinglesLoop::stretches, SinglesLoop::groups}) {
            fuzz::check(pack_bitstring(deltas, cache_value, greedy_pass_with(variant, loop)) == reference,
                        "every variant's greedy pass gives the exhaustive search's bitstring, with each loop");
        }
    }
    return 0;
}
