#include <charconv>
#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"

namespace bitstring {
namespace {

// The decoder's run-wide state, with the starting values of the format.
class Decoder {
public:
    Decoder(Bytes stored, std::string* listing) : stored_(stored), listing_(listing) {
        cache_value_ = read_stored(0);
    }

    std::vector<std::uint8_t> run(std::int64_t length) {
        while (consumed_ < length - 1) decode_token();
        return std::move(output_);
    }

private:
    std::uint8_t read_stored(std::int64_t index) const {
        return index < static_cast<std::int64_t>(stored_.size())
                   ? stored_[static_cast<std::size_t>(index)]
                   : std::uint8_t{0xFF};
    }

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

    void put_delta(std::uint8_t delta) {
        window_[write_counter_ % WINDOW_SIZE] = delta;
        ++write_counter_;
        running_sum_ = static_cast<std::uint8_t>(running_sum_ + delta);
        output_.push_back(running_sum_);
    }

    // A value in the listing: upper-case hex with at least `digits` digits,
    // as "%0*X" prints it.
    struct Hex {
        unsigned value;
        int digits;
    };

    template <class... Parts>
    void list(const Parts&... parts) {
        if (listing_ != nullptr) (append(parts), ...);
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

    void decode_token() {
        if (get_bit() == 1) {
            list("$", Hex{listing_position_, 4}, " - 0x", Hex{cache_value_, 2}, " (cache)\n");
            ++listing_position_;
            put_delta(cache_value_);
        } else if (get_bit() == 1) {
            unsigned slot = get_bits(6);
            const unsigned length = get_bits(6) + MIN_COPY_LENGTH;
            list("$", Hex{listing_position_, 4}, " - (LZ Copy) Source: 0x", Hex{slot, 2}, ", Length: 0x",
                 Hex{length, 2}, ", Data:  ");
            listing_position_ += length;
            for (unsigned j = 0; j < length; ++j) {
                // Read before store, one delta at a time: a copy can overtake
                // and repeat its own output.
                const std::uint8_t delta = window_[slot % WINDOW_SIZE];
                ++slot;
                put_delta(delta);
                list(Hex{delta, 2}, " ");
            }
            list("\n");
        } else {
            const auto literal = static_cast<std::uint8_t>(get_bits(8));
            list("$", Hex{listing_position_, 4}, " - 0x", Hex{literal, 2}, "\n");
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

std::vector<std::uint8_t> unpack(Bytes stored, std::int64_t length, std::string* listing) {
    return Decoder(stored, listing).run(length);
}

}  // namespace bitstring
