// -optimal target: the first byte is flags (bit 0: allow_zero; bit 1: pack
// once more keeping only the first `flags >> 2` bytes), the rest the data of
// a block, packed as the packer packs it with -optimal.  The pack succeeds;
// its bitstring gives back the whole data whatever byte follows it; its cache
// value is the one whose smallest bitstring is shortest (the lower value on a
// tie, only values that occur, 0 when none does); and it is no larger than
// the default mode's, except where the default mode loses trailing bytes,
// and then by at most 2 bytes.  Every lane variant of the side-by-side
// recurrences matches the plain reference on the block, lane by lane.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "copy_search.hpp"
#include "lanes.hpp"
#include "optimal.hpp"
#include "reference_checks.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace bitstring;

constexpr std::uint8_t ALLOW_ZERO = 1;
constexpr std::uint8_t CUT = 2;
constexpr int KEEP_LIMIT_SHIFT = 2;

// The cache value and length the smallest bitstring must have, worked out one
// value at a time over the whole fewest-bits table, apart from the side by
// side recurrences that pack chooses with.
struct ExpectedChoice {
    std::uint8_t cache_value = 0;
    std::int64_t length = std::numeric_limits<std::int64_t>::max();
};

ExpectedChoice expected_choice(const DeltaBlock& block, bool allow_zero) {
    const CopyTable copies = fastest_search().copy_table(block.deltas);
    std::array<bool, 256> occurs{};
    for (const std::uint8_t delta : block.deltas) occurs[delta] = true;
    ExpectedChoice best;
    for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
        if (!occurs[static_cast<std::size_t>(v)]) continue;
        const std::int64_t length = reference_optimal_length(block.deltas, copies, static_cast<std::uint8_t>(v));
        if (length < best.length) best = {static_cast<std::uint8_t>(v), length};
    }
    if (best.length == std::numeric_limits<std::int64_t>::max()) {
        best = {0, reference_optimal_length(block.deltas, copies, 0)};  // none occurs
    }
    return best;
}

// Lane 0 without cache tokens, the others with the values of the first
// deltas: the fewest bits of the last RING positions and every step bit, as
// the reference works them out for each lane's cache value.
void check_lanes(const DeltaBlock& block) {
    const std::size_t n = block.deltas.size();
    const CopyTable copies = fastest_search().copy_table(block.deltas);
    std::array<int, LANES> values{};
    values.fill(NO_CACHE_VALUE);
    for (std::size_t lane = 1; lane < LANES && lane <= n; ++lane) values[lane] = block.deltas[lane - 1];
    LaneRecurrence start;
    for (std::size_t delta = 0; delta < 256; ++delta) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            start.single_bits[delta][lane] = static_cast<std::int16_t>(
                static_cast<int>(delta) == values[lane] ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS);
        }
    }
    std::vector<FewestBitsTable> expected;
    for (const int value : values) expected.push_back(reference_fewest_bits(block.deltas, copies, value));
    for (const LaneVariant& variant : lane_variants()) {
        LaneRecurrence lanes = start;
        std::vector<std::uint16_t> steps(n + 1, 0);
        variant.run(block.deltas, copies.earliest_back, lanes, steps.data());
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            for (std::size_t q = n + 1 > RING ? n + 1 - RING : 0; q <= n; ++q) {
                fuzz::check(lanes.base[lane] + lanes.ring[q % RING][lane] == expected[lane].fewest[q],
                            "every lane keeps the reference's fewest bits of the last positions");
            }
            for (std::size_t q = 1; q <= n; ++q) {
                fuzz::check((((steps[q] >> lane) & 1) != 0) == expected[lane].by_copy[q],
                            "every lane's step bit is the reference's choice of the copy");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const std::uint8_t flags = size > 0 ? input[0] : 0;
    const bool allow_zero = (flags & ALLOW_ZERO) != 0;
    const DeltaBlock block = to_deltas(size > 0 ? std::vector<std::uint8_t>(input + 1, input + size)
                                                : std::vector<std::uint8_t>{});

    const Packed packed = pack(block, {.allow_zero = allow_zero, .optimal = true});
    fuzz::check(packed.ok, "the smallest bitstring is made without a fault");
    fuzz::check(packed.length == static_cast<std::int64_t>(packed.bitstring.size()),
                "the length counts the bytes of the bitstring");
    fuzz::check(packed.bitstring.size() >= 2 && packed.bitstring[0] == packed.cache_value,
                "a bitstring is the cache byte and at least one more");
    fuzz::check(packed.cache_count == static_cast<std::size_t>(std::ranges::count(block.deltas, packed.cache_value)),
                "the cache count is the count of its value");
    for (const std::uint8_t byte_after : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        fuzz::check(verify(packed.bitstring, byte_after, block),
                    "the smallest bitstring gives back the whole data, whatever follows it");
    }

    const Packed greedy = pack(block, {.allow_zero = allow_zero});
    fuzz::check(verify(greedy.bitstring, 0xFF, block), "the default mode's bitstring gives back the whole data");
    fuzz::check(packed.length <= greedy.length, "no larger than the default mode's");

    if (block.deltas.empty()) {
        fuzz::check(packed.bitstring == greedy.bitstring, "an empty block is packed as in the default mode");
    } else {
        const ExpectedChoice expected = expected_choice(block, allow_zero);
        fuzz::check(packed.cache_value == expected.cache_value,
                    "the cache value is the lowest of those with the shortest bitstring");
        fuzz::check(packed.length == expected.length, "the length is the fewest bytes for that cache value");
        check_lanes(block);
    }

    if ((flags & CUT) != 0) {
        const std::size_t keep_limit = flags >> KEEP_LIMIT_SHIFT;
        const Packed cut = pack(block, {.allow_zero = allow_zero, .keep_limit = keep_limit, .optimal = true});
        fuzz::check(cut.ok && cut.length == packed.length && cut.cache_value == packed.cache_value,
                    "a kept part changes neither the length nor the cache value");
        const std::size_t kept = std::min(keep_limit, packed.bitstring.size());
        fuzz::check(cut.bitstring.size() == kept &&
                        std::equal(cut.bitstring.begin(), cut.bitstring.end(), packed.bitstring.begin()),
                    "the kept part is the bitstring's first bytes");
    }
    return 0;
}
