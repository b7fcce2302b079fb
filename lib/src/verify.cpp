#include <cstdint>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "decoder.hpp"

namespace bitstring {

bool verify(Bytes bitstring, std::uint8_t byte_after, const DeltaBlock& block) {
    const Bytes deltas = block.deltas;
    if (deltas.empty()) return true;
    if (bitstring.empty()) return false;
    std::vector<std::uint8_t> stored(bitstring.begin(), bitstring.end());
    stored.push_back(byte_after);
    const DecodedComparison decoded = compare_decoded(stored, static_cast<std::int64_t>(bitstring.size()), deltas);
    // The data bytes are the running sums of the deltas, so the data comes
    // back exactly when the deltas do.
    return decoded.prefix_matches && decoded.count == deltas.size();
}

}  // namespace bitstring
