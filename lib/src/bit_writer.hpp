// The bit writer and the token writers that every parse shares.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "bitstring/format.hpp"

namespace bitstring {

// Packs bits most significant first into bytes appended to `out`.  Once
// `out` holds `keep_limit` bytes, further bytes are counted but not stored
// (the caller adds nothing to `out` while the writer uses it).
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out,
                       std::size_t keep_limit = std::numeric_limits<std::size_t>::max())
        : out_(&out), room_(keep_limit > out.size() ? keep_limit - out.size() : 0) {}

    // Appends the low `count` bits of `value`.  A byte is handed out only
    // when one more bit needs room, never at the moment it fills.
    void put_bits(unsigned value, int count);

    // The pending byte with its free low bits set to 1 (the fill).
    std::uint8_t flush_bits() const;

    // For a caller that packs bits itself: takes out the bits put but not yet
    // handed out (0 to 8 of them, in the low bits), leaving none pending.
    struct PendingBits {
        unsigned value = 0;
        int count = 0;
    };
    PendingBits take_pending_bits();

    // Appends whole bytes, as put_bits of 8 bits each would but handing out
    // the last one too; only while no bits are pending.
    void put_bytes(const std::uint8_t* bytes, std::size_t count);

    // Bytes of the bitstring so far, counting the cache byte and the final
    // byte that the caller writes itself.
    std::int64_t byte_count() const { return byte_count_; }

private:
    std::vector<std::uint8_t>* out_;
    std::size_t room_;  // bytes `out` may still take
    std::uint8_t pending_ = 0;
    int free_bits_ = 8;
    std::int64_t byte_count_ = 2;
};

// Token writers, shared by every parse.  `writer` is a BitWriter, or
// anything else with its put_bits.
template <class Writer>
void put_single_delta(Writer& writer, std::uint8_t delta, std::uint8_t cache_value);
template <class Writer>
void put_copy(Writer& writer, int slot, int length);



// Stores the 8 bytes of `value`, most significant first.
inline void store_big_endian(std::uint64_t value, std::uint8_t* out) {
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    if constexpr (std::endian::native == std::endian::little || std::endian::native == std::endian::big) {
        std::memcpy(out, &value, sizeof value);
        return;
    }
#endif
    for (unsigned k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(value >> (56 - 8 * k));
}

// Definitions of the bit writer and the token writers, inline for the
// greedy pass's inner loop.

[[gnu::always_inline]] inline void BitWriter::put_bits(unsigned value, int count) {
    // The pending bits followed by the new ones, `total` bits in all.  Bytes
    // go out while more than 8 bits are left, so the last byte stays pending
    // even when full: a byte leaves only when one more bit needs room.
    int total = 8 - free_bits_ + count;
    const std::uint64_t bits = (std::uint64_t{pending_} >> free_bits_ << count) |
                               (value & ((std::uint64_t{1} << count) - 1));
    while (total > 8) {
        total -= 8;
        ++byte_count_;
        if (room_ > 0) {
            --room_;
            out_->push_back(static_cast<std::uint8_t>(bits >> total));
        }
    }
    free_bits_ = 8 - total;
    pending_ = static_cast<std::uint8_t>(bits << free_bits_);
}

inline std::uint8_t BitWriter::flush_bits() const {
    return static_cast<std::uint8_t>(pending_ | (0xFFu >> (8 - free_bits_)));
}

inline BitWriter::PendingBits BitWriter::take_pending_bits() {
    const PendingBits bits{static_cast<unsigned>(pending_ >> free_bits_), 8 - free_bits_};
    pending_ = 0;
    free_bits_ = 8;
    return bits;
}

inline void BitWriter::put_bytes(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t kept = std::min(count, room_);
    out_->insert(out_->end(), bytes, bytes + kept);
    room_ -= kept;
    byte_count_ += static_cast<std::int64_t>(count);
}

template <class Writer>
[[gnu::always_inline]] inline void put_single_delta(Writer& writer, std::uint8_t delta,
                                                  std::uint8_t cache_value) {
    // A 1 for the cache value, else 00 and the 8 bits of the delta; chosen
    // without a branch, as the two mix unpredictably.
    // Arithmetic rather than ?:, which compilers may turn into a branch.
    const auto cached = static_cast<unsigned>(delta == cache_value);
    writer.put_bits(cached | (delta & (cached - 1u)),
                    LITERAL_TOKEN_BITS - static_cast<int>(cached) * (LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS));
}

template <class Writer>
[[gnu::always_inline]] inline void put_copy(Writer& writer, int slot, int length) {
    // 01, then 6 bits of slot and 6 bits of length - 2.
    const auto token = (1u << 12) | (static_cast<unsigned>(slot) << 6) |
                       static_cast<unsigned>(length - MIN_COPY_LENGTH);
    writer.put_bits(token, COPY_TOKEN_BITS);
}

}  // namespace bitstring
