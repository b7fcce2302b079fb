// The library's entry points of the encode side, over the greedy pass and
// the optimal parse.
#include "bitstring/bitstring.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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
    if (!options.optimal && !options.smallest) {
        const CacheChoice cache = choose_cache_value(block.counts, options.allow_zero);
        BitstringPrefix prefix = pack_bitstring_prefix(block.deltas, cache.value, options.keep_limit);
        return {cache.value, true_count(block, cache.value), prefix.length, std::move(prefix.bytes)};
    }
    std::optional<OptimalBitstring> optimal = pack_optimal(block.deltas, options.allow_zero);
    if (!optimal) {
        // The encoder caught itself going wrong: the one failure the
        // library reports, through `ok`.
        Packed failed;
        failed.ok = false;
        return failed;
    }
    std::vector<std::uint8_t>& bitstring = optimal->bitstring;
    const auto length = static_cast<std::int64_t>(bitstring.size());
    if (bitstring.size() > options.keep_limit) bitstring.resize(options.keep_limit);
    return {optimal->cache_value, true_count(block, optimal->cache_value), length, std::move(bitstring)};
}

}  // namespace bitstring
