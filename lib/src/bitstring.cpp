// The library's entry points, over the encoder and the smallest-bitstring
// parse.
#include "bitstring/bitstring.hpp"

#include <utility>

#include "encoder.hpp"
#include "optimal.hpp"

namespace bitstring {

DeltaBlock to_deltas(std::vector<std::uint8_t> data) {
    DeltaBlock block{std::move(data), {}};
    // make_deltas rewrites the moved-in bytes as deltas in place, so the original data is gone
    // from the block after this.
    block.counts = make_deltas(block.deltas);
    return block;
}

Packed pack(const DeltaBlock& block, const PackOptions& options) {
    if (!options.smallest) {
        const CacheChoice cache = choose_cache_value(block.counts, options.allow_zero);
        BitstringPrefix prefix = pack_bitstring_prefix(block.deltas, cache.value, options.keep_limit);
        return {cache.value, cache.count, prefix.length, std::move(prefix.bytes)};
    }
    OptimalBitstring smallest = pack_optimal(block.deltas, options.allow_zero);
    // An empty result is the parse's failure signal: a real bitstring holds at least the cache
    // byte and a final byte.
    if (smallest.bitstring.empty()) {
        Packed failed;
        failed.ok = false;
        return failed;
    }
    // Taken before the cut below: 10 bytes with a keep_limit of 4 give length 10 and 4 kept bytes,
    // so the caller can tell it did not fit.
    const auto length = static_cast<std::int64_t>(smallest.bitstring.size());
    if (smallest.bitstring.size() > options.keep_limit) smallest.bitstring.resize(options.keep_limit);
    return {smallest.cache_value, block.counts[smallest.cache_value], length, std::move(smallest.bitstring)};
}

}  // namespace bitstring
