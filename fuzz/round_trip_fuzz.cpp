// Round-trip target: any bytes as the data of a block, packed with and
// without allow_zero, in every mode, and decoded with the bitstring's own
// length: the data comes back whole.  An empty block decodes to one byte,
// the cache value (the first fill bit reads as a cache token).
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
};

ByteVector pack_greedy(Bytes deltas, std::uint8_t cache_value) {
    return pack_bitstring(deltas, cache_value);
}

// The optimal parse's bitstring for this cache value; an empty block is
// packed as in the greedy mode.
ByteVector pack_optimal_for(Bytes deltas, std::uint8_t cache_value) {
    if (deltas.empty()) return pack_bitstring(deltas, cache_value);
    return reference_optimal_bitstring(deltas, fastest_search().copy_table(deltas), cache_value).value_or(ByteVector{});
}

// Every way the packer can code a block.
const EncoderMode ENCODER_MODES[] = {
    {"greedy", pack_greedy},
    {"optimal", pack_optimal_for},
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
    fuzz::check(decoded == data, "the data comes back whole");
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
