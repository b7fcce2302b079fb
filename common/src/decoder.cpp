/*
 * Turns a stored bitstring back into data bytes, with an optional text listing of its tokens. Byte
 * 0 gives the cache value; the rest is a bit stream of cache, copy and literal tokens. Each delta
 * a token yields updates window, running sum and output together, so later copies can read what
 * earlier tokens produced.
 */
#include "bitstring/decoder.hpp"

#include <cstdio>

namespace bitstring {
namespace {

// The decoder's run-wide state, with the starting values of the format.
class Decoder {
public:
    Decoder(Bytes stored, std::string* listing) : stored_(stored), listing_(listing) {
        cache_value_ = read_stored(0);
    }

    // Stops after the token that loads byte length - 1, even if bits remain. With length 3, a
    // leading literal takes 10 bits, loads byte 2 and leaves 6 bits unread.
    std::vector<std::uint8_t> run(std::int64_t length) {
        while (consumed_ < length - 1) decode_token();
        return std::move(output_);
    }

private:
    // Past the end every bit reads as 1, a cache token, so a length beyond the stored data still
    // terminates.
    std::uint8_t read_stored(std::int64_t index) const {
        return index < static_cast<std::int64_t>(stored_.size())
                   ? stored_[static_cast<std::size_t>(index)]
                   : std::uint8_t{0xFF};
    }

    // Highest bit first. The index advances before the load, so the first call skips the cache
    // byte.
    int get_bit() {
        if (bits_left_ == 0) {
            ++consumed_;
            bits_left_ = 8;
            current_byte_ = read_stored(consumed_);
        }
        --bits_left_;
        return (current_byte_ >> bits_left_) & 1;
    }

    unsigned get_bits(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) value = (value << 1) | static_cast<unsigned>(get_bit());
        return value;
    }

    // The sum wraps modulo 256: deltas 0xFF, 0x02 give bytes 0xFF, 0x01.
    void put_delta(std::uint8_t delta) {
        window_[write_counter_ % WINDOW_SIZE] = delta;
        ++write_counter_;
        running_sum_ = static_cast<std::uint8_t>(running_sum_ + delta);
        output_.push_back(running_sum_);
    }

    template <typename... Values>
    void list(const char* format, Values... values) {
        if (listing_ == nullptr) return;
        if constexpr (sizeof...(Values) == 0) {  // plain text: no format to apply
            listing_->append(format);
        } else {
            char line[96];
            const int size = std::snprintf(line, sizeof line, format, values...);
            listing_->append(line, static_cast<std::size_t>(size));
        }
    }

    void decode_token() {
        if (get_bit() == 1) {
            list("$%04X - 0x%02X (cache)\n", listing_position_, cache_value_);
            ++listing_position_;
            put_delta(cache_value_);
        } else if (get_bit() == 1) {
            unsigned slot = get_bits(6);
            // Six bits plus 2 give 2..65. If the next write goes to slot 5, a copy from slot 4
            // repeats that one delta throughout.
            const unsigned length = get_bits(6) + MIN_COPY_LENGTH;
            list("$%04X - (LZ Copy) Source: 0x%02X, Length: 0x%02X, Data:  ",
                 listing_position_, slot, length);
            listing_position_ += length;
            for (unsigned j = 0; j < length; ++j) {
                // Read before store, one delta at a time: a copy can overtake
                // and repeat its own output.
                const std::uint8_t delta = window_[slot % WINDOW_SIZE];
                ++slot;
                put_delta(delta);
                list("%02X ", delta);
            }
            list("\n");
        } else {
            const auto literal = static_cast<std::uint8_t>(get_bits(8));
            list("$%04X - 0x%02X\n", listing_position_, literal);
            ++listing_position_;
            put_delta(literal);
        }
    }

    Bytes stored_;
    std::string* listing_;
    std::uint8_t cache_value_ = 0;
    std::uint8_t current_byte_ = 0;
    int bits_left_ = 0;
    std::int64_t consumed_ = 0;
    std::uint8_t window_[WINDOW_SIZE] = {};
    std::uint8_t write_counter_ = 0;  // wraps at 256, a multiple of 64
    std::uint8_t running_sum_ = 0;
    unsigned listing_position_ = 0;
    std::vector<std::uint8_t> output_;
};

}  // namespace

// A null listing turns the text off; otherwise lines are appended to what it holds.
std::vector<std::uint8_t> decode_bitstring(Bytes stored, std::int64_t length,
                                           std::string* listing) {
    return Decoder(stored, listing).run(length);
}

}  // namespace bitstring
