// The bit packers (forward for the greedy pass, backward for the optimal
// parse's trace backs), the token groups that gather tokens for them, the
// bit writer that hands the packed bytes to the bitstring, and the bitstring
// written backward.  The tokens' bits come from tokens.hpp.
//
// One convention for the bits put but not yet in a whole byte: they wait in
// the low `count` bits of a 64-bit word, the earliest most significant, and
// a byte is stored as soon as it is whole, so 0 to 7 bits wait between puts.
// Whether the last byte is the bitstring's final byte as it is, or needs its
// free low bits filled with 1s, is decided once, at the end (BitWriter::
// finish, and the backward packer's start).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bitstring/format.hpp"
#include "cpu_features.hpp"  // store_big_endian
#include "tokens.hpp"

namespace bitstring {

constexpr unsigned MAX_WAITING_BITS = 7;
constexpr int BITS_PER_BYTE = 8;

constexpr std::int64_t bytes_for_bits(std::int64_t bits) { return (bits + BITS_PER_BYTE - 1) / BITS_PER_BYTE; }

// Bytes of a bitstring of `token_bits` token bits: the cache byte and the
// token bytes, at least one.
constexpr std::int64_t bitstring_length(std::int64_t token_bits) {
    return 1 + std::max<std::int64_t>(1, bytes_for_bits(token_bits));
}

// The bits that wait, as a packer leaves them: the low `count` bits of
// `bits` (the bits above them are not read).
struct PendingBits {
    std::uint64_t bits = 0;
    unsigned count = 0;
};

// Packs bits most significant first into a byte buffer, with one 8-byte
// store per put and no branch.  A plain value: a loop that keeps it in a
// local has it in registers (a member of an object whose address escapes
// would be reloaded after every byte store, which may alias it).  The
// buffer needs 8 bytes of room from `next` at every put.
struct BitPacker {
    // The waiting bits and the new ones must fit the 64-bit word stored.
    static constexpr unsigned MAX_PUT_BITS = 64 - MAX_WAITING_BITS;  // 57

    std::uint8_t* next;  // the byte the waiting bits go into
    std::uint64_t bits;  // the low `count` bits wait; those above are stored already
    unsigned count;

    BitPacker(std::uint8_t* next_byte, PendingBits pending)
        : next(next_byte), bits(pending.bits), count(pending.count) {}

    // Appends the low `value_count` bits of `value`, which has no higher
    // bits on; 1 to MAX_PUT_BITS of them.
    [[gnu::always_inline]] void put_bits(std::uint64_t value, int value_count) {
        bits = (bits << value_count) | value;
        count += static_cast<unsigned>(value_count);
        store_big_endian(bits << (64 - count), next);
        next += count / 8;
        count %= 8;
    }

    PendingBits pending() const { return {bits, count}; }
};

// The packer's mirror, for a bitstring written from its last token back to
// its first: each put goes before the bits put so far.  The 8-byte store
// reaches up to 8 bytes below `next`.
struct BackwardBitPacker {
    // The waiting bits and the new ones must fit the 64-bit word stored, and
    // the whole bytes leave by a shift below 64.
    static constexpr unsigned MAX_PUT_BITS = 63 - MAX_WAITING_BITS;  // 56

    std::uint8_t* next;  // the first byte that holds only bits put
    std::uint64_t bits;  // the low `count` bits wait for the bits before them; those above are 0
    unsigned count;

    // The low `value_count` bits of `value`, which has no higher bits on,
    // written before the bits put so far; up to MAX_PUT_BITS of them.
    [[gnu::always_inline]] void put_bits(std::uint64_t value, int value_count) {
        bits |= value << count;
        count += static_cast<unsigned>(value_count);
        store_whole_bytes();
    }

    // The 8 bytes below `next` take the waiting bits, the lowest last; the
    // whole bytes among them leave the waiting bits.
    [[gnu::always_inline]] void store_whole_bytes() {
        store_big_endian(bits, next - 8);
        const unsigned whole = count / 8;
        next -= whole;
        bits >>= 8 * whole;
        count %= 8;
    }
};

// The bits of a few tokens, gathered to go to a packer in one put: the low
// `count` bits of `value`.  TokenGroup puts each token after those gathered,
// for the packer; BackwardTokenGroup before them, for the backward packer.
struct TokenGroup {
    std::uint64_t value = 0;
    int count = 0;
    [[gnu::always_inline]] void put_bits(unsigned token, int token_count) {
        value = (value << token_count) | token;
        count += token_count;
    }
};

struct BackwardTokenGroup {
    std::uint64_t value = 0;
    int count = 0;
    [[gnu::always_inline]] void put_bits(unsigned token, int token_count) {
        value |= std::uint64_t{token} << count;
        count += token_count;
    }
};

// The bitstring's token bytes, taken from packers and appended to `out`.
// Once `out` holds `keep_limit` bytes, further bytes are counted but not
// stored (the caller adds nothing to `out` while the writer uses it).
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out,
                       std::size_t keep_limit = std::numeric_limits<std::size_t>::max())
        : out_(&out), room_(keep_limit > out.size() ? keep_limit - out.size() : 0) {}

    // The bits put that wait for a whole byte, for a packer to go on from.
    PendingBits pending_bits() const { return pending_; }

    // Takes the whole bytes `packer` stored from `begin` on and its waiting
    // bits; the packer goes on from `begin`.
    void take(std::uint8_t* begin, BitPacker& packer);

    // Appends one token (through a packer of its own), for the rare token
    // put outside a pass.
    void put(EncodedToken token);

    // The waiting bits with the free low bits of their byte set to 1 (the
    // fill); 0xFF when none wait.
    std::uint8_t flush_bits() const;

    // Ends the bitstring with the byte that holds the last bit put: hands
    // out flush_bits() unless that byte was whole and is out already.  With
    // no bits put at all, the bitstring's one token byte is all fill.
    void finish();

    // Token bits put so far.
    std::int64_t bit_count() const { return 8 * token_bytes_ + pending_.count; }

    // For a bitstring whose last token put is a cache token: when that token
    // starts after the first bit of the final byte, the unpacker stops before
    // it (the cache tokens there cannot be told from the fill) and the data
    // would come back short.  The token is then put again as a literal of
    // the same delta, which holds the first bit of the new final byte, so
    // that every token is decoded.  Every other bit stays as it was.
    void reveal_hidden_cache_token(std::uint8_t cache_value);

    // Bytes of the whole bitstring once finished, counting the cache byte
    // that the caller writes itself.
    std::int64_t byte_count() const { return bitstring_length(bit_count()); }

private:
    void put_bytes(const std::uint8_t* bytes, std::size_t count);
    void take_back_last_bit();

    std::vector<std::uint8_t>* out_;
    std::size_t room_;  // bytes `out` may still take
    PendingBits pending_;
    std::int64_t token_bytes_ = 0;  // handed out, whether kept or not
    std::int64_t dropped_bytes_ = 0;  // handed out past the keep limit
    // put's packer stores 8 bytes from the start; 7 waiting bits and a token
    // of up to 32 make at most 4 whole ones.
    std::array<std::uint8_t, sizeof(std::uint64_t)> buffer_{};
};

static_assert(COPY_TOKEN_BITS <= BackwardBitPacker::MAX_PUT_BITS && BackwardBitPacker::MAX_PUT_BITS <= BitPacker::MAX_PUT_BITS);
static_assert(32 <= BitPacker::MAX_PUT_BITS);  // BitWriter::put

// Definitions of the bit writer, inline for the greedy pass's loops.

[[gnu::always_inline]] inline void BitWriter::take(std::uint8_t* begin, BitPacker& packer) {
    put_bytes(begin, static_cast<std::size_t>(packer.next - begin));
    pending_ = packer.pending();
    packer.next = begin;
}

inline void BitWriter::put(EncodedToken token) {
    BitPacker packer(buffer_.data(), pending_);
    put_token(packer, token);
    take(buffer_.data(), packer);
}

inline std::uint8_t BitWriter::flush_bits() const {
    return static_cast<std::uint8_t>((pending_.bits << (8 - pending_.count)) | (0xFFu >> pending_.count));
}

inline void BitWriter::finish() {
    if (pending_.count > 0 || token_bytes_ == 0) {
        const std::uint8_t last = flush_bits();
        put_bytes(&last, 1);
    }
    pending_ = {};
}

inline void BitWriter::put_bytes(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t kept = std::min(count, room_);
    out_->insert(out_->end(), bytes, bytes + kept);
    room_ -= kept;
    token_bytes_ += static_cast<std::int64_t>(count);
    dropped_bytes_ += static_cast<std::int64_t>(count - kept);
}

inline void BitWriter::reveal_hidden_cache_token(std::uint8_t cache_value) {
    const std::int64_t token_bit = bit_count() - CACHE_TOKEN_BITS;  // where the cache token starts
    if (token_bit < 0 || token_bit % 8 == 0) return;  // it starts the final byte: it is decoded
    take_back_last_bit();
    put(encode_literal(cache_value));
}

inline void BitWriter::take_back_last_bit() {
    if (pending_.count == 0) {
        // The bit ends the last byte handed out: that byte waits again.  One
        // past the keep limit was not kept, and neither is anything after
        // it, so its bits no longer matter.
        std::uint8_t last = 0xFF;
        if (dropped_bytes_ > 0) {
            --dropped_bytes_;
        } else {
            last = out_->back();
            out_->pop_back();
            ++room_;
        }
        --token_bytes_;
        pending_ = {last, 8};
    }
    pending_.bits >>= 1;
    --pending_.count;
}

// A bitstring whose token bits are known in number, written from its last
// token back to its first, as a trace back finds them, by the backward
// packer.  The packer's stores reach up to 8 bytes below the token bytes,
// into room that is cut off at the end.
class BackwardBitstring {
public:
    BackwardBitstring(std::uint8_t cache_value, std::int64_t bits)
        : out_(SLACK + static_cast<std::size_t>(bitstring_length(bits))), cache_value_(cache_value) {
        // The free low bits of the last byte are 1 (the fill), a whole byte
        // of them when there are no token bits.
        const auto fill = static_cast<unsigned>(
            bits == 0 ? BITS_PER_BYTE : (BITS_PER_BYTE - bits % BITS_PER_BYTE) % BITS_PER_BYTE);
        packer_ = {out_.data() + out_.size(), (std::uint64_t{1} << fill) - 1, fill};
        packer_.store_whole_bytes();
    }

    std::uint8_t cache_value() const { return cache_value_; }
    // The packer as a value, for a loop to keep in registers and hand back.
    BackwardBitPacker packer() const { return packer_; }
    void move_to(const BackwardBitPacker& packer) { packer_ = packer; }

    // The token before all those put so far.
    void put(EncodedToken token) { put_token(packer_, token); }

    // The first token byte, after the cache byte: `next` comes down to it
    // when the tokens take exactly the bits the bitstring was made for.  A
    // trace back whose tokens take more passes it, and stops there before a
    // store can leave the buffer.
    const std::uint8_t* first_token_byte() const { return out_.data() + SLACK + 1; }

    // The bitstring: the cache byte and the token bytes; nothing when the
    // tokens put do not take exactly the bits it was made for (the trace
    // back that put them went wrong).
    std::optional<std::vector<std::uint8_t>> finish() {
        if (packer_.next != first_token_byte() || packer_.count != 0) return std::nullopt;
        *--packer_.next = cache_value_;
        out_.erase(out_.begin(), out_.begin() + (packer_.next - out_.data()));
        return std::move(out_);
    }

private:
    static constexpr std::size_t SLACK = 8;

    std::vector<std::uint8_t> out_;
    std::uint8_t cache_value_;
    BackwardBitPacker packer_{};
};

}  // namespace bitstring
