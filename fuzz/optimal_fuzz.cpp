// -optimal target: the first byte is flags (bit 0: allow_zero; bit 1: pack
// once more keeping only the first `flags >> 2` bytes), the rest the data of
// a block, packed as the packer packs it with -optimal.  The pack succeeds;
// its bitstring gives back the whole data whatever byte follows it; its cache
// value is the one whose smallest bitstring is shortest (the lower value on a
// tie, only values that occur, 0 when none does); and it is no larger than
// the default mode's, except where the default mode loses trailing bytes,
// and then by at most 2 bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "copy_search.hpp"
#include "optimal.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const std::uint8_t flags = size > 0 ? input[0] : 0;
    const bool allow_zero = (flags & ALLOW_ZERO) != 0;
    const DeltaBlock block = to_deltas(size > 0 ? std::vector<std::uint8_t>(input + 1, input + size)
                                                : std::vector<std::uint8_t>{});

    const Packed packed = pack(block, {.allow_zero = allow_zero, .smallest = true});
    fuzz::check(packed.ok, "the smallest bitstring is made without a fault");
    fuzz::check(packed.length == static_cast<std::int64_t>(packed.bitstring.size()),
                "the length counts the bytes of the bitstring");
    fuzz::check(packed.bitstring.size() >= 2 && packed.bitstring[0] == packed.cache_value,
                "a bitstring is the cache byte and at least one more");
    fuzz::check(packed.cache_count == block.counts[packed.cache_value], "the cache count is the count of its value");
    for (const std::uint8_t byte_after : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        fuzz::check(verify(packed.bitstring, byte_after, block, /*exact=*/true),
                    "the smallest bitstring gives back the whole data, whatever follows it");
    }

    const Packed greedy = pack(block, {.allow_zero = allow_zero});
    const bool greedy_whole = verify(greedy.bitstring, 0xFF, block, /*exact=*/true);
    fuzz::check(packed.length <= greedy.length + (greedy_whole ? 0 : 2),
                "no larger than the default mode's, but where that loses bytes, and then by 2 at most");

    if (block.deltas.empty()) {
        fuzz::check(packed.bitstring == greedy.bitstring, "an empty block is packed as in the default mode");
    } else {
        const ExpectedChoice expected = expected_choice(block, allow_zero);
        fuzz::check(packed.cache_value == expected.cache_value,
                    "the cache value is the lowest of those with the shortest bitstring");
        fuzz::check(packed.length == expected.length, "the length is the fewest bytes for that cache value");
    }

    if ((flags & CUT) != 0) {
        const std::size_t keep_limit = flags >> KEEP_LIMIT_SHIFT;
        const Packed cut = pack(block, {.allow_zero = allow_zero, .smallest = true, .keep_limit = keep_limit});
        fuzz::check(cut.ok && cut.length == packed.length && cut.cache_value == packed.cache_value,
                    "a kept part changes neither the length nor the cache value");
        const std::size_t kept = std::min(keep_limit, packed.bitstring.size());
        fuzz::check(cut.bitstring.size() == kept &&
                        std::equal(cut.bitstring.begin(), cut.bitstring.end(), packed.bitstring.begin()),
                    "the kept part is the bitstring's first bytes");
    }
    return 0;
}
