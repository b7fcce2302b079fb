#include "bitstring/encoder.hpp"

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
    for (int i = count - 1; i >= 0; --i) {
        if (free_bits_ == 0) {
            out_.push_back(pending_);
            ++byte_count_;
            pending_ = 0;
            free_bits_ = 8;
        }
        --free_bits_;
        pending_ = static_cast<std::uint8_t>(pending_ | (((value >> i) & 1u) << free_bits_));
    }
}

std::uint8_t BitWriter::flush_bits() const {
    return static_cast<std::uint8_t>(pending_ | (0xFFu >> (8 - free_bits_)));
}

void put_single_delta(BitWriter& writer, std::uint8_t delta, std::uint8_t cache_value) {
    if (delta == cache_value) {
        writer.put_bits(1, 1);
    } else {
        writer.put_bits(0, 2);
        writer.put_bits(delta, 8);
    }
}

void put_copy(BitWriter& writer, int slot, int length) {
    writer.put_bits(1, 2);
    writer.put_bits(static_cast<unsigned>(slot), 6);
    writer.put_bits(static_cast<unsigned>(length - MIN_COPY_LENGTH), 6);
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

std::vector<std::uint8_t> pack_bitstring(Bytes deltas, std::uint8_t cache_value,
                                         MatchFinder finder) {
    std::vector<std::uint8_t> bitstring;
    bitstring.reserve(deltas.size() / 4 + 16);
    bitstring.push_back(cache_value);
    BitWriter writer(bitstring);
    const std::uint8_t final_byte = encode_bitstring(deltas, cache_value, writer, finder);
    bitstring.push_back(final_byte);
    return bitstring;
}

}  // namespace bitstring
