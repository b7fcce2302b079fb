// Round-trip target: any bytes as the data of a block, packed with and
// without allow_zero and decoded with the bitstring's own length.  The format
// cannot tell cache tokens inside the last byte from its fill, so the result
// is the data or a prefix of it missing at most 7 trailing bytes, whose
// deltas all equal the cache value.  An empty block decodes to one byte, the
// cache value (the first fill bit reads as a cache token).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "bitstring/format.hpp"
#include "encoder.hpp"
#include "optimal.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace bitstring;
using ByteVector = std::vector<std::uint8_t>;

struct EncoderMode {
    const char* name;
    ByteVector (*pack)(Bytes deltas, std::uint8_t cache_value);
    bool exact;  // the decoded data is always the whole input
};

ByteVector pack_greedy(Bytes deltas, std::uint8_t cache_value) {
    return pack_bitstring(deltas, cache_value);
}

// The smallest bitstring for this cache value; an empty block is packed as
// in the greedy mode.
ByteVector pack_smallest(Bytes deltas, std::uint8_t cache_value) {
    if (deltas.empty()) return pack_bitstring(deltas, cache_value);
    return reference_optimal_bitstring(deltas, fastest_search().copy_table(deltas), cache_value);
}

// Every way the packer can code a block.
const EncoderMode ENCODER_MODES[] = {
    {"greedy", pack_greedy, false},
    {"optimal", pack_smallest, true},
};

void check_round_trip(const ByteVector& data, bool allow_zero, const EncoderMode& mode) {
    ByteVector deltas = data;
    const DeltaCounts counts = make_deltas(deltas);
    const CacheChoice cache = choose_cache_value(counts, allow_zero);
    fuzz::check(cache.count == counts[cache.value], "the cache count is the count of its value");

    const ByteVector bitstring = mode.pack(deltas, cache.value);
    fuzz::check(bitstring.size() >= 2 && bitstring[0] == cache.value,
                "a bitstring is at least the cache byte and one more");
    const ByteVector decoded =
        unpack(bitstring, static_cast<std::int64_t>(bitstring.size()));

    if (data.empty()) {
        fuzz::check(decoded == ByteVector{cache.value}, "an empty block decodes to the cache value");
        return;
    }
    if (mode.exact) {
        fuzz::check(decoded == data, "an exact mode gives back the whole data");
        return;
    }
    fuzz::check(decoded.size() <= data.size() && data.size() - decoded.size() <= 7,
                "at most 7 trailing bytes are missing");
    fuzz::check(std::equal(decoded.begin(), decoded.end(), data.begin()),
                "the decoded data is a prefix of the data");
    fuzz::check(std::all_of(deltas.begin() + static_cast<std::ptrdiff_t>(decoded.size()),
                            deltas.end(),
                            [&](std::uint8_t delta) { return delta == cache.value; }),
                "every missing delta is the cache value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteVector block(data, data + size);
    for (const EncoderMode& mode : ENCODER_MODES) {
        check_round_trip(block, false, mode);
        check_round_trip(block, true, mode);
    }
    return 0;
}
