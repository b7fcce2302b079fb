// The library's entry points of the encode side, over the greedy pass and
// the optimal parse.
#include "bitstring/bitstring.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "encoder.hpp"
#include "optimal.hpp"

namespace bitstring {

DeltaBlock to_deltas(std::vector<std::uint8_t> data) {
    DeltaBlock block{std::move(data), {}};
    block.counts = make_deltas(block.deltas);
    return block;
}

Packed pack(const DeltaBlock& block, const PackOptions& options) {
    if (!options.optimal && !options.smallest) {
        const CacheChoice cache = choose_cache_value(block.counts, options.allow_zero);
        BitstringPrefix prefix = pack_bitstring_prefix(block.deltas, cache.value, options.keep_limit);
        return {cache.value, cache.count, prefix.length, std::move(prefix.bytes)};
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
    return {optimal->cache_value, block.counts[optimal->cache_value], length, std::move(bitstring)};
}

}  // namespace bitstring
