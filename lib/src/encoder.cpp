#include "encoder.hpp"

#include <algorithm>
#include <cstring>

namespace bitstring {

namespace {

constexpr std::size_t DELTA_CHUNK = 4096;

// The deltas of the `size` bytes at `bytes` (`before`: the byte ahead of
// them) into `deltas`, which does not overlap them, counted into `partial`:
// a plain subtraction of neighbours that the compiler turns into vector
// code.
void chunk_deltas(const std::uint8_t* bytes, std::uint8_t before, std::size_t size, std::uint8_t* deltas,
                  ValueCounts<std::uint16_t>& partial) {
    deltas[0] = static_cast<std::uint8_t>(bytes[0] - before);
    for (std::size_t i = 1; i < size; ++i) deltas[i] = static_cast<std::uint8_t>(bytes[i] - bytes[i - 1]);
    count_values({deltas, size}, partial);
}

DeltaCounts summed(const ValueCounts<std::uint16_t>& partial) {
    DeltaCounts counts{};
    for (std::size_t value = 0; value < counts.size(); ++value) {
        unsigned sum = 0;
        for (const DeltaCounts& lane : partial) sum += lane[value];
        counts[value] = static_cast<std::uint16_t>(sum);
    }
    return counts;
}

}  // namespace

DeltaCounts make_deltas(std::span<std::uint8_t> data) {
    // A chunk at a time, its bytes copied aside first.
    std::array<std::uint8_t, DELTA_CHUNK> bytes{};
    ValueCounts<std::uint16_t> partial{};
    std::uint8_t before = 0;
    for (std::size_t start = 0; start < data.size(); start += DELTA_CHUNK) {
        const std::size_t size = std::min(DELTA_CHUNK, data.size() - start);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(start), size, bytes.begin());
        chunk_deltas(bytes.data(), before, size, data.data() + start, partial);
        before = bytes[size - 1];
    }
    return summed(partial);
}

DeltaCounts make_deltas_from(Bytes data, std::uint8_t* deltas) {
    ValueCounts<std::uint16_t> partial{};
    for (std::size_t start = 0; start < data.size(); start += DELTA_CHUNK) {
        const std::size_t size = std::min(DELTA_CHUNK, data.size() - start);
        chunk_deltas(data.data() + start, start == 0 ? std::uint8_t{0} : data[start - 1], size, deltas + start,
                     partial);
    }
    return summed(partial);
}

CacheChoice choose_cache_value(const DeltaCounts& counts, bool allow_zero) {
    std::uint16_t best_count = 0;
    int value = 0;
    for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
        if (counts[static_cast<std::size_t>(v)] > best_count) {
            best_count = counts[static_cast<std::size_t>(v)];
            value = v;
        }
    }
    return {static_cast<std::uint8_t>(value), counts[static_cast<std::size_t>(value)]};
}

BitstringPrefix pack_bitstring_prefix(Bytes deltas, std::uint8_t cache_value, std::size_t limit,
                                      GreedyPass pass) {
    BitstringPrefix prefix;
    // At most 10 bits per delta and the two bytes around the tokens: the
    // room reserved is never outgrown, and only the part written is touched.
    prefix.bytes.reserve(std::min(limit, deltas.size() + deltas.size() / 4 + 3));
    if (limit > 0) prefix.bytes.push_back(cache_value);
    BitWriter writer(prefix.bytes, limit);
    if (pass == nullptr) pass = fastest_search().greedy_pass;
    const bool ends_on_copy = pass(deltas, cache_value, writer);
    // The last delta coded on its own as the cache value: a cache token.
    if (!deltas.empty() && !ends_on_copy && deltas.back() == cache_value) {
        writer.reveal_hidden_cache_token(cache_value);
    }
    writer.finish();
    prefix.length = writer.byte_count();
    return prefix;
}

std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value, GreedyPass pass) {
    return pack_bitstring_prefix(deltas, cache_value, std::numeric_limits<std::size_t>::max(), pass).bytes;
}

}  // namespace bitstring
