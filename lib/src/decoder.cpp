#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "decoder.hpp"

namespace bitstring {
namespace {

constexpr std::size_t WINDOW = static_cast<std::size_t>(WINDOW_SIZE);
constexpr std::size_t MAX_LENGTH = static_cast<std::size_t>(MAX_COPY_LENGTH);
constexpr std::size_t CHUNK = 8;  // bytes a copy moves at once

// The decoder's run-wide state, with the starting values of the format.  It
// reads a token at a time from a 64-bit look at the stream, and keeps every
// delta it produced after 64 zeros, the window's starting contents: slot s
// then holds the delta D places back, D = ((i - s - 1) mod 64) + 1 at delta
// i, so a copy reads the deltas at a fixed distance behind it.
class Decoder {
public:
    Decoder(Bytes stored, std::string* listing, std::size_t expected_size)
        : stored_(stored), listing_(listing) {
        cache_value_ = read_stored(0);
        deltas_.resize(WINDOW + std::max<std::size_t>(expected_size, 4096) + MAX_LENGTH + CHUNK);
    }

    // The deltas of the tokens decoded while fewer than length - 1 token
    // bytes have been loaded, a byte being loaded when a token reads its
    // first bit.
    std::vector<std::uint8_t> run(std::int64_t length) {
        while (static_cast<std::int64_t>((bits_read_ + 7) / 8) < length - 1) decode_token();
        deltas_.erase(deltas_.begin(), deltas_.begin() + WINDOW);
        deltas_.resize(count_);
        return std::move(deltas_);
    }

private:
    std::uint8_t read_stored(std::size_t index) const {
        return index < stored_.size() ? stored_[index] : std::uint8_t{0xFF};
    }

    // The next 64 bits of the stream from the token bits' `bits_read_` on,
    // most significant first; bytes past the end of `stored` read as FF.
    std::uint64_t peek_bits() const {
        const std::size_t first = 1 + bits_read_ / 8;
        std::uint64_t word = 0;
        if (first + 8 <= stored_.size()) {
            std::uint8_t bytes[8];
            std::memcpy(bytes, stored_.data() + first, sizeof bytes);
            for (const std::uint8_t byte : bytes) word = (word << 8) | byte;
        } else {
            for (std::size_t k = 0; k < 8; ++k) word = (word << 8) | read_stored(first + k);
        }
        return word << (bits_read_ % 8);
    }

    // Room for one more copy, and for the chunks that a copy may write
    // past its end.
    void make_room() {
        if (WINDOW + count_ + MAX_LENGTH + CHUNK > deltas_.size()) deltas_.resize(2 * deltas_.size());
    }

    // Produces `length` deltas from slot `slot` by the copy rule, read
    // before store: once the copy has run D steps it repeats its own output.
    void copy_deltas(unsigned slot, std::size_t length) {
        const std::size_t distance = (count_ + WINDOW - slot - 1) % WINDOW + 1;
        std::uint8_t* const to = deltas_.data() + WINDOW + count_;
        // A chunk at a distance of at least CHUNK reads only deltas already
        // produced.  A copy from nearer repeats its first `distance` deltas,
        // so once it has made a multiple of them that is CHUNK or more, it
        // goes on in chunks from that multiple back.
        std::size_t chunk_distance = distance;
        std::size_t j = 0;
        if (distance < CHUNK) {
            chunk_distance = (CHUNK + distance - 1) / distance * distance;
            const std::uint8_t* const from = to - distance;  // inside the 64 zeros at the start
            for (; j < std::min(length, chunk_distance); ++j) to[j] = from[j];
        }
        for (; j < length; j += CHUNK) std::memcpy(to + j, to + j - chunk_distance, CHUNK);
        count_ += length;
    }

    // A value in the listing: upper-case hex with at least `digits` digits,
    // as "%0*X" prints it.
    struct Hex {
        unsigned value;
        int digits;
    };

    template <class... Parts>
    void list(const Parts&... parts) {
        (append(parts), ...);
    }
    void append(const char* text) { listing_->append(text); }
    void append(Hex hex) {
        char digits[16];
        const char* const end = std::to_chars(digits, digits + sizeof digits, hex.value, 16).ptr;
        const auto count = static_cast<int>(end - digits);
        if (count < hex.digits) listing_->append(static_cast<std::size_t>(hex.digits - count), '0');
        for (const char* c = digits; c != end; ++c) {
            listing_->push_back(*c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
        }
    }

    // One token: 1 (cache), 01 + 6 bits slot + 6 bits n (copy of n + 2),
    // or 00 + 8 bits (literal); its first 14 bits are at the top of `bits`.
    void decode_token() {
        make_room();
        const std::uint64_t bits = peek_bits();
        const auto position = static_cast<unsigned>(count_);  // the listing's, wrapping as it does
        if ((bits >> 63) == 1) {
            bits_read_ += CACHE_TOKEN_BITS;
            deltas_[WINDOW + count_++] = cache_value_;
            if (listing_ != nullptr) list("$", Hex{position, 4}, " - 0x", Hex{cache_value_, 2}, " (cache)\n");
        } else if ((bits >> 62) == 1) {
            bits_read_ += COPY_TOKEN_BITS;
            const auto slot = static_cast<unsigned>((bits >> 56) & 0x3F);
            const auto length = static_cast<unsigned>((bits >> 50) & 0x3F) + MIN_COPY_LENGTH;
            copy_deltas(slot, length);
            if (listing_ != nullptr) list_copy(position, slot, length);
        } else {
            bits_read_ += LITERAL_TOKEN_BITS;
            const auto literal = static_cast<std::uint8_t>(bits >> 54);
            deltas_[WINDOW + count_++] = literal;
            if (listing_ != nullptr) list("$", Hex{position, 4}, " - 0x", Hex{literal, 2}, "\n");
        }
    }

    void list_copy(unsigned position, unsigned slot, unsigned length) {
        list("$", Hex{position, 4}, " - (LZ Copy) Source: 0x", Hex{slot, 2}, ", Length: 0x", Hex{length, 2},
             ", Data:  ");
        for (std::size_t j = count_ - length; j < count_; ++j) list(Hex{deltas_[WINDOW + j], 2}, " ");
        list("\n");
    }

    Bytes stored_;
    std::string* listing_;
    std::uint8_t cache_value_ = 0;
    std::size_t bits_read_ = 0;        // token bits read, from byte 1 on
    std::vector<std::uint8_t> deltas_;  // 64 zeros, then every delta produced
    std::size_t count_ = 0;            // deltas produced
};

}  // namespace

std::vector<std::uint8_t> decode_deltas(Bytes stored, std::int64_t length, std::size_t expected_size) {
    return Decoder(stored, nullptr, expected_size).run(length);
}

std::vector<std::uint8_t> unpack(Bytes stored, std::int64_t length, std::string* listing) {
    std::vector<std::uint8_t> data = Decoder(stored, listing, 0).run(length);
    // The data bytes are the running sums of the deltas.
    std::uint8_t running_sum = 0;
    for (std::uint8_t& byte : data) {
        running_sum = static_cast<std::uint8_t>(running_sum + byte);
        byte = running_sum;
    }
    return data;
}

}  // namespace bitstring
