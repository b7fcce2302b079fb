// The library's entry points, over the encoder and the smallest-bitstring
// parse.
#include "bitstring/bitstring.hpp"

#include <algorithm>
#include <utility>

#include "encoder.hpp"
#include "optimal.hpp"

namespace bitstring {

DeltaBlock to_deltas(std::vector<std::uint8_t> data) {
    DeltaBlock block{std::move(data), {}};
    block.counts = make_deltas(block.deltas);
    return block;
}

namespace {

// The block's 16-bit counts wrap as the format's choice of the cache value
// counts; the result gives the true count, counted again only when it may
// have wrapped.
std::size_t true_count(const DeltaBlock& block, std::uint8_t value) {
    if (block.deltas.size() <= 0xFFFF) return block.counts[value];
    return static_cast<std::size_t>(std::count(block.deltas.begin(), block.deltas.end(), value));
}

}  // namespace

Packed pack(const DeltaBlock& block, const PackOptions& options) {
    if (!options.smallest) {
        const CacheChoice cache = choose_cache_value(block.counts, options.allow_zero);
        BitstringPrefix prefix = pack_bitstring_prefix(block.deltas, cache.value, options.keep_limit);
        return {cache.value, true_count(block, cache.value), prefix.length, std::move(prefix.bytes)};
    }
    OptimalBitstring smallest = pack_optimal(block.deltas, options.allow_zero);
    if (smallest.bitstring.empty()) {
        Packed failed;
        failed.ok = false;
        return failed;
    }
    const auto length = static_cast<std::int64_t>(smallest.bitstring.size());
    if (smallest.bitstring.size() > options.keep_limit) smallest.bitstring.resize(options.keep_limit);
    return {smallest.cache_value, true_count(block, smallest.cache_value), length, std::move(smallest.bitstring)};
}

}  // namespace bitstring
