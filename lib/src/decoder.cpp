#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_features.hpp"
#include "decoder.hpp"
#include "listing.hpp"

namespace bitstring {
namespace {

constexpr std::size_t WINDOW = static_cast<std::size_t>(WINDOW_SIZE);
constexpr std::size_t MAX_LENGTH = static_cast<std::size_t>(MAX_COPY_LENGTH);
constexpr std::size_t CHUNK = 8;  // bytes a copy moves at once

// Deltas of a run at a time: BUFFER of them (a few pages to fill, whatever
// the size), then they go to the sink and only the last 64 stay, for the
// copies that follow.
constexpr std::size_t BUFFER = 16384;

// The decoder's run-wide state, with the starting values of the format.  It
// reads a token at a time from a 64-bit look at the stream, and keeps the
// deltas it produced after the 64 before them (at first 64 zeros, the
// window's starting contents): slot s then holds the delta D places back,
// D = ((i - s - 1) mod 64) + 1 at delta i, so a copy reads the deltas at a
// fixed distance behind it.  `sink.take(deltas, count)` gets every delta
// produced, in order, and the visitor, when there is one, every token.
template <class Sink>
class Decoder {
public:
    Decoder(Bytes stored, const TokenVisitor* visit, Sink& sink)
        : stored_(stored), visit_(visit != nullptr && *visit ? visit : nullptr), sink_(sink),
          deltas_(WINDOW + BUFFER + MAX_LENGTH + CHUNK) {
        cache_value_ = read_stored(0);
    }

    // Decodes the tokens decoded while fewer than length - 1 token bytes
    // have been loaded, a byte being loaded when a token reads its first
    // bit.
    void run(std::int64_t length) {
        // (The count of loaded bytes in a local of its own: GCC then keeps
        // the loop's state in registers, 1.3 instructions fewer a token.)
        const std::int64_t token_bytes = length - 1;
        for (std::int64_t loaded = 0; loaded < token_bytes;) {
            decode_token();
            loaded = static_cast<std::int64_t>((bits_read_ + 7) / 8);
        }
        hand_over();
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
            word = load_big_endian(stored_.data() + first);
        } else {
            for (std::size_t k = 0; k < 8; ++k) word = (word << 8) | read_stored(first + k);
        }
        return word << (bits_read_ % 8);
    }

    // The deltas buffered go to the sink; the last 64 stay in front.
    void hand_over() {
        sink_.take(deltas_.data() + WINDOW, buffered_);
        std::memmove(deltas_.data(), deltas_.data() + buffered_, WINDOW);
        buffered_ = 0;
    }

    // Room for one more copy, and for the chunks that a copy may write
    // past its end.
    void make_room() {
        if (WINDOW + buffered_ + MAX_LENGTH + CHUNK > deltas_.size()) hand_over();
    }

    // Produces `length` deltas from slot `slot` by the copy rule, read
    // before store: once the copy has run D steps it repeats its own output.
    void copy_deltas(unsigned slot, std::size_t length) {
        const std::size_t distance = (count_ + WINDOW - slot - 1) % WINDOW + 1;
        std::uint8_t* const to = deltas_.data() + WINDOW + buffered_;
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
        buffered_ += length;
    }

    // One token: 1 (cache), 01 + 6 bits slot + 6 bits n (copy of n + 2),
    // or 00 + 8 bits (literal); its first 14 bits are at the top of `bits`.
    void decode_token() {
        make_room();
        const std::uint64_t bits = peek_bits();
        Token token{count_, TokenKind::cache, 0, {}};
        const std::size_t first = buffered_;  // where its deltas go in the buffer
        if ((bits >> 63) == 1) {
            bits_read_ += CACHE_TOKEN_BITS;
            produce(cache_value_);
        } else if ((bits >> 62) == 1) {
            bits_read_ += COPY_TOKEN_BITS;
            token.kind = TokenKind::copy;
            token.slot = static_cast<unsigned>((bits >> 56) & 0x3F);
            copy_deltas(token.slot, static_cast<std::size_t>((bits >> 50) & 0x3F) + MIN_COPY_LENGTH);
        } else {
            bits_read_ += LITERAL_TOKEN_BITS;
            token.kind = TokenKind::literal;
            produce(static_cast<std::uint8_t>(bits >> 54));
        }
        if (visit_ == nullptr) return;
        token.deltas = Bytes(deltas_.data() + WINDOW + first, buffered_ - first);
        (*visit_)(token);
    }

    void produce(std::uint8_t delta) {
        deltas_[WINDOW + buffered_++] = delta;
        ++count_;
    }

    Bytes stored_;
    const TokenVisitor* visit_;  // null when there is none
    Sink& sink_;
    std::uint8_t cache_value_ = 0;
    std::size_t bits_read_ = 0;        // token bits read, from byte 1 on
    std::vector<std::uint8_t> deltas_;  // the 64 deltas before, then those buffered
    std::size_t buffered_ = 0;         // deltas in the buffer
    std::size_t count_ = 0;            // deltas produced
};

// Keeps every delta.
struct AppendDeltas {
    std::vector<std::uint8_t>& deltas;
    void take(const std::uint8_t* from, std::size_t count) { deltas.insert(deltas.end(), from, from + count); }
};

// Compares the deltas with the expected ones as they come.
struct CompareDeltas {
    Bytes expected;
    DecodedComparison result{0, true};
    void take(const std::uint8_t* from, std::size_t count) {
        const std::size_t at = result.count;
        result.count += count;
        result.prefix_matches = result.prefix_matches && result.count <= expected.size() &&
                                same_bytes(from, expected.data() + at, count);
    }

    // Whether the `count` bytes at `a` and `b` are the same.  Without an
    // early exit, a loop that every compiler makes vector code of: the
    // WebAssembly build's memcmp goes a byte at a time.
    static bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
        std::uint8_t differing = 0;
        for (std::size_t i = 0; i < count; ++i) differing |= static_cast<std::uint8_t>(a[i] ^ b[i]);
        return differing == 0;
    }
};

std::vector<std::uint8_t> decode(Bytes stored, std::int64_t length, const TokenVisitor* visit) {
    std::vector<std::uint8_t> deltas;
    AppendDeltas sink{deltas};
    Decoder(stored, visit, sink).run(length);
    return deltas;
}

}  // namespace

DecodedComparison compare_decoded(Bytes stored, std::int64_t length, Bytes expected) {
    CompareDeltas sink{expected};
    Decoder(stored, nullptr, sink).run(length);
    return sink.result;
}

std::vector<std::uint8_t> unpack(Bytes stored, std::int64_t length, std::string* listing, const TokenVisitor& visit) {
    // The listing's lines are made from the tokens, before the caller's
    // visitor sees each.
    TokenVisitor each_token = visit;
    if (listing != nullptr) {
        each_token = [listing, &visit](const Token& token) {
            append_listing_line(*listing, token);
            if (visit) visit(token);
        };
    }
    std::vector<std::uint8_t> data = decode(stored, length, &each_token);
    // The data bytes are the running sums of the deltas.
    std::uint8_t running_sum = 0;
    for (std::uint8_t& byte : data) {
        running_sum = static_cast<std::uint8_t>(running_sum + byte);
        byte = running_sum;
    }
    return data;
}

}  // namespace bitstring
