// A deliberately literal decoder of the bitstring format, kept apart from the
// shipped one so that the two can be compared (in the unit tests and by the
// decode fuzz target).  It follows the format's description step by step:
// a 16-bit bit register that a load replaces and every bit shifts left, a
// one-byte write counter that wraps at 256, a one-byte running sum, and the
// token loop that runs while fewer than length - 1 token bytes are loaded.
// Speed does not matter here; being obviously right does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace reference {

struct ReferenceResult {
    std::vector<std::uint8_t> output;  // the decoded data bytes
    std::string listing;               // the debug listing, one line per token, when asked for
    std::int64_t highest_index_read = 0;  // highest index of `stored` loaded (0 is the cache byte)
    bool read_past_end = false;        // a load went past the end of `stored`
};

class ReferenceDecoder {
public:
    // `stored[0]` is the cache byte; loads past the end of `stored` give FF,
    // as reads at the end of an image do, and are recorded.  One decoder
    // decodes one bitstring once.
    ReferenceDecoder(const std::vector<std::uint8_t>& stored, bool with_listing)
        : stored_(stored), with_listing_(with_listing) {}

    ReferenceResult decode(std::int64_t length) {
        cache_value_ = load(0);
        while (consumed_ < length - 1) decode_one_token();
        return result_;
    }

private:
    std::uint8_t load(std::int64_t index) {
        if (index > result_.highest_index_read) result_.highest_index_read = index;
        if (index < 0 || index >= static_cast<std::int64_t>(stored_.size())) {
            result_.read_past_end = true;
            return 0xFF;
        }
        return stored_[static_cast<std::size_t>(index)];
    }

    // When no bits are left, count one more token byte and load it into the
    // register (replacing all 16 bits); then shift the register left by one
    // and take bit 8.
    int get_bit() {
        if (bits_left_ == 0) {
            consumed_ = consumed_ + 1;
            bits_left_ = 8;
            bit_register_ = load(consumed_);
        }
        bit_register_ = static_cast<std::uint16_t>(bit_register_ << 1);
        bits_left_ = bits_left_ - 1;
        return (bit_register_ & 0x100) != 0 ? 1 : 0;
    }

    void put_delta(std::uint8_t delta) {
        window_[write_counter_ % 64] = delta;
        write_counter_ = static_cast<std::uint8_t>(write_counter_ + 1);
        running_sum_ = static_cast<std::uint8_t>(running_sum_ + delta);
        result_.output.push_back(running_sum_);
    }

    void print(const char* text) {
        if (with_listing_) result_.listing += text;
    }

    void print_number(const char* format, unsigned value) {
        if (!with_listing_) return;
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        result_.listing += text;
    }

    void decode_one_token() {
        if (get_bit() == 1) {  // cache token
            print_number("$%04X - ", listing_position_);
            print_number("0x%02X (cache)\n", cache_value_);
            listing_position_ = listing_position_ + 1;
            put_delta(cache_value_);
            return;
        }
        if (get_bit() == 1) {  // copy token: 6 bits slot, 6 bits length - 2
            unsigned source = 0;
            for (int bit = 0; bit < 6; bit++) source = source * 2 + static_cast<unsigned>(get_bit());
            unsigned n = 0;
            for (int bit = 0; bit < 6; bit++) n = n * 2 + static_cast<unsigned>(get_bit());
            const std::uint8_t copy_length = static_cast<std::uint8_t>(n + 2);
            print_number("$%04X - (LZ Copy) ", listing_position_);
            print_number("Source: 0x%02X, ", source);
            print_number("Length: 0x%02X, Data:  ", copy_length);
            listing_position_ = listing_position_ + copy_length;
            for (unsigned step = 0; step < copy_length; step++) {
                const std::uint8_t value = window_[source % 64];  // read before the store
                source = source + 1;
                put_delta(value);
                print_number("%02X ", value);
            }
            print("\n");
            return;
        }
        unsigned literal = 0;  // literal token: 8 bits
        for (int bit = 0; bit < 8; bit++) literal = literal * 2 + static_cast<unsigned>(get_bit());
        print_number("$%04X - ", listing_position_);
        print_number("0x%02X\n", literal);
        listing_position_ = listing_position_ + 1;
        put_delta(static_cast<std::uint8_t>(literal));
    }

    const std::vector<std::uint8_t>& stored_;
    bool with_listing_;
    ReferenceResult result_;
    std::uint8_t cache_value_ = 0;
    std::uint16_t bit_register_ = 0;
    int bits_left_ = 0;
    std::int64_t consumed_ = 0;
    std::uint8_t window_[64] = {};
    std::uint8_t write_counter_ = 0;
    std::uint8_t running_sum_ = 0;
    unsigned listing_position_ = 0;
};

// Decodes `stored` (cache byte first) with the given length.
inline ReferenceResult reference_decode(const std::vector<std::uint8_t>& stored,
                                        std::int64_t length, bool with_listing = true) {
    return ReferenceDecoder(stored, with_listing).decode(length);
}

}  // namespace reference
