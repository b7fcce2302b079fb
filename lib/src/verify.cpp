#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "decoder.hpp"

namespace bitstring {

namespace {
constexpr std::size_t MAX_LOST_BYTES = 7;
}

bool verify(Bytes bitstring, std::uint8_t byte_after, const DeltaBlock& block, bool exact) {
    const Bytes deltas = block.deltas;
    if (deltas.empty()) return true;
    if (bitstring.empty()) return false;
    std::vector<std::uint8_t> stored(bitstring.begin(), bitstring.end());
    stored.push_back(byte_after);
    const DecodedComparison decoded = compare_decoded(stored, static_cast<std::int64_t>(bitstring.size()), deltas);
    // The data bytes are the running sums of the deltas, so the data comes
    // back exactly when the deltas do.
    if (!decoded.prefix_matches) return false;
    const std::size_t lost = deltas.size() - decoded.count;
    if (exact ? lost != 0 : lost > MAX_LOST_BYTES) return false;
    // Only cache tokens inside the final byte can go missing.
    const std::uint8_t cache_value = bitstring[0];
    return std::all_of(deltas.end() - static_cast<std::ptrdiff_t>(lost), deltas.end(),
                       [cache_value](std::uint8_t delta) { return delta == cache_value; });
}

}  // namespace bitstring
