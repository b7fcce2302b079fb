/*
 * Runs one recurrence, FewestBits, over two kinds of storage. The table needs by_copy for each
 * position, so its storage keeps them all and is read from 1 to n afterwards. The length needs
 * only where the parse ends, so a ring is enough there.
 */
#include "reference_checks.hpp"

#include "fewest_bits.hpp"

namespace bitstring {
namespace {

// Every position with its by_copy[q] too.
class EveryPositionWithByCopy {
public:
    static constexpr bool KEEPS_NEAR = true;
    static constexpr bool KEEPS_BY_COPY = true;
    // One element more than `end`, because positions run from 0 to `end` inclusive.
    explicit EveryPositionWithByCopy(std::size_t end) : every_(end), by_copy_(end + 1) {}
    static std::size_t slot(std::size_t q) { return EveryPositionKept::slot(q); }
    std::uint32_t* low() { return every_.low(); }
    std::uint8_t* near() { return every_.near(); }
    std::uint8_t* by_copy() { return by_copy_.data(); }
    const std::uint32_t* low() const { return every_.low(); }
    const std::uint8_t* near() const { return every_.near(); }
    const std::uint8_t* by_copy() const { return by_copy_.data(); }

private:
    EveryPositionKept every_;
    std::vector<std::uint8_t> by_copy_;
};

}  // namespace

FewestBitsTable reference_fewest_bits(Bytes deltas, const CopyTable& copies, int cache_value) {
    const std::size_t n = deltas.size();
    const FewestBits<EveryPositionWithByCopy> fewest(deltas, copies, cache_value, n);
    FewestBitsTable table{std::vector<std::int64_t>(n + 1, 0), std::vector<bool>(n + 1, false)};
    for (std::size_t q = 1; q <= n; ++q) {
        // Totals are rebuilt from the differences between neighbours, so q must rise from
        // fewest[0] = 0: gaps of 1 and 10 give 1, then 11.
        table.fewest[q] = table.fewest[q - 1] + fewest.gap(q, q - 1);
        table.by_copy[q] = fewest.by_copy(q);
    }
    return table;
}

std::int64_t reference_optimal_length(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value) {
    const FewestBits<RingKept<false>> fewest(deltas, copies, cache_value, deltas.size());
    return bitstring_length(reference_parse_end(deltas, copies, cache_value, fewest).bits);
}

}  // namespace bitstring
