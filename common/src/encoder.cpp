#include "bitstring/encoder.hpp"

#include <algorithm>

namespace bitstring {

DeltaCounts make_deltas(std::span<std::uint8_t> data) {
    DeltaCounts counts{};
    std::uint8_t previous = 0;
    for (std::uint8_t& byte : data) {
        const std::uint8_t current = byte;
        byte = static_cast<std::uint8_t>(current - previous);
        previous = current;
        ++counts[byte];  // wraps at 0x10000, as the format's counters do
    }
    return counts;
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

Match find_match_exhaustive(Bytes deltas, std::size_t position) {
    const std::size_t n = deltas.size();
    Match best;
    for (int slot = WINDOW_SIZE - 1; slot >= 0; --slot) {
        int length = 0;
        std::size_t own = 0;  // steps so far that read the trial's own output
        for (int j = 0; j < MAX_COPY_LENGTH && position + static_cast<std::size_t>(j) < n; ++j) {
            const std::size_t source = static_cast<std::size_t>(slot + j) % WINDOW_SIZE;
            std::uint8_t produced;
            if (j >= 1 && source == (position + own) % WINDOW_SIZE) {
                produced = deltas[position + own];
                ++own;
            } else {
                produced = window_slot(deltas, position, static_cast<int>(source));
            }
            if (produced != deltas[position + static_cast<std::size_t>(j)]) break;
            ++length;
        }
        if (length >= MIN_COPY_LENGTH && length > best.length) best = {slot, length};
    }
    return best;
}

void BitWriter::put_bits(unsigned value, int count) {
    if (count <= 0) return;
    // The pending bits followed by the new ones, `total` bits in all.  Every
    // whole byte but the last goes out; the last stays pending even when
    // full, as a byte leaves only when one more bit needs room.
    const int used = 8 - free_bits_;
    const int total = used + count;
    const std::uint64_t bits = (std::uint64_t{pending_} >> free_bits_ << count) |
                               (value & ((std::uint64_t{1} << count) - 1));
    const int handed_out = (total - 1) / 8;
    for (int byte = 1; byte <= handed_out; ++byte) {
        if (out_->size() < keep_limit_) {
            out_->push_back(static_cast<std::uint8_t>(bits >> (total - 8 * byte)));
        }
    }
    byte_count_ += handed_out;
    const int kept = total - 8 * handed_out;  // 1..8
    free_bits_ = 8 - kept;
    pending_ = static_cast<std::uint8_t>((bits & ((1u << kept) - 1u)) << free_bits_);
}

std::uint8_t BitWriter::flush_bits() const {
    return static_cast<std::uint8_t>(pending_ | (0xFFu >> (8 - free_bits_)));
}

void put_single_delta(BitWriter& writer, std::uint8_t delta, std::uint8_t cache_value) {
    if (delta == cache_value) {
        writer.put_bits(1, CACHE_TOKEN_BITS);
    } else {
        writer.put_bits(delta, LITERAL_TOKEN_BITS);  // 00, then the 8 bits of the delta
    }
}

void put_copy(BitWriter& writer, int slot, int length) {
    // 01, then 6 bits of slot and 6 bits of length - 2.
    const auto token = (1u << 12) | (static_cast<unsigned>(slot) << 6) |
                       static_cast<unsigned>(length - MIN_COPY_LENGTH);
    writer.put_bits(token, COPY_TOKEN_BITS);
}

bool copy_pays_off(Bytes deltas, std::size_t position, int length, std::uint8_t cache_value) {
    int single_bits = 0;
    for (int j = 0; j < length; ++j) {
        single_bits += deltas[position + static_cast<std::size_t>(j)] == cache_value
                           ? CACHE_TOKEN_BITS
                           : LITERAL_TOKEN_BITS;
    }
    return single_bits >= COPY_TOKEN_BITS;
}

std::uint8_t encode_bitstring(Bytes deltas, std::uint8_t cache_value, BitWriter& writer,
                              MatchFinder finder) {
    // The window needs no copy of its own: every delta produced equals the
    // input delta at its index, so the slots are read from the delta buffer.
    std::size_t position = 0;
    while (position < deltas.size()) {
        const Match match = finder(deltas, position);
        if (match.length >= MIN_COPY_LENGTH &&
            copy_pays_off(deltas, position, match.length, cache_value)) {
            put_copy(writer, match.slot, match.length);
            position += static_cast<std::size_t>(match.length);
        } else {
            put_single_delta(writer, deltas[position], cache_value);
            ++position;
        }
    }
    return writer.flush_bits();
}

BitstringPrefix pack_bitstring_prefix(Bytes deltas, std::uint8_t cache_value, std::size_t limit,
                                      MatchFinder finder) {
    BitstringPrefix prefix;
    // Literals alone take 1.25 bytes per delta; growth beyond is amortised.
    prefix.bytes.reserve(std::min(limit, deltas.size() / 4 + 16));
    if (limit > 0) prefix.bytes.push_back(cache_value);
    BitWriter writer(prefix.bytes, limit);
    const std::uint8_t final_byte = encode_bitstring(deltas, cache_value, writer, finder);
    if (prefix.bytes.size() < limit) prefix.bytes.push_back(final_byte);
    prefix.length = writer.byte_count();
    return prefix;
}

std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value,
                                         MatchFinder finder) {
    return pack_bitstring_prefix(deltas, cache_value, std::numeric_limits<std::size_t>::max(),
                                 finder)
        .bytes;
}

}  // namespace bitstring
