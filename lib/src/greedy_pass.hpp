// The greedy pass of the default mode: at every position the longest copy
// where it pays off, else the delta on its own, a block of positions at a
// time with the kernels of one instruction set (copy_kernels.hpp).  The
// token choice is AND-chains, a popcount and table reads; the single deltas
// between copies go out a group of tokens at a time.  Compiled once per
// instruction set, in search_passes.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bit_writer.hpp"
#include "copy_kernels.hpp"
#include "copy_search.hpp"
#include "tokens.hpp"

namespace bitstring {
// In an unnamed namespace, as the greedy pass has always been: GCC compiles
// the passes in about 1 % fewer instructions so than from functions of
// external linkage.  Only search_passes.cpp and the tests include it.
namespace {

// True when no copy starts at the `count` positions whose masks start at
// `masks`: no two neighbouring masks share a distance.
template <std::size_t count>
[[gnu::always_inline]] inline bool no_copy_in_group(const std::uint64_t* masks) {
    std::uint64_t pairs = 0;
    for (std::size_t k = 0; k < count; ++k) pairs |= masks[k] & masks[k + 1];
    return pairs == 0;
}

// Bit i % 64 of starts[i / 64] on when a copy may start at position i of
// the block: some distance matches there and at the next position.  Every
// other position is coded on its own, with no search.
[[gnu::always_inline]] inline void fill_copy_starts(const std::uint64_t* masks, std::size_t count,
                                                    std::uint64_t* starts) {
    for (std::size_t word = 0; word * WINDOW < count; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < WINDOW; ++k) {
            const std::size_t i = word * WINDOW + k;
            bits |= std::uint64_t{(masks[i] & masks[i + 1]) != 0} << k;
        }
        starts[word] = bits;
    }
}

// The first position from i on where a copy may start, or `end`.
[[gnu::always_inline]] inline std::size_t next_copy_start(const std::uint64_t* starts, std::size_t i,
                                                          std::size_t end) {
    if (i >= end) return end;
    std::size_t word = i / WINDOW;
    const std::uint64_t from_i = starts[word] >> (i % WINDOW);
    if (from_i != 0) return std::min(end, i + static_cast<std::size_t>(std::countr_zero(from_i)));
    for (++word; word * WINDOW < end; ++word) {
        if (starts[word] != 0) return std::min(end, word * WINDOW + static_cast<std::size_t>(std::countr_zero(starts[word])));
    }
    return end;
}

// Deltas coded one at a time go out a group of tokens at a time, without a
// branch per token.  Two ways to do it, with one interface: fill() for each
// block, put() for the deltas at block positions from..to-1, put_one(); and
// how the pass finds the deltas to code on their own: with
// FIND_STRETCHES, every stretch up to the next position where a copy may
// start (from a bitmap of those positions), except after a block that
// copies coded nearly whole; otherwise GROUP deltas at a time where no copy
// starts among them.  Measured: the bitmap pays where a group takes five
// tokens at once, not where it takes four, nor where copies are everywhere.

// Plain C++: the token of each delta worked out for the whole block, then
// up to four of them gathered per group (40 bits at most).
class SingleTokens {
public:
    explicit SingleTokens(std::size_t size) : value_(size), count_(size) {}

    // A loop without branches, which compilers turn into vector code.
    // (Through plain pointers: Clang vectorises it only when it need not
    // load the vectors' own pointers again after each byte store.)
    void fill(Bytes block, std::uint8_t cache_value, const std::uint64_t*) {
        const std::uint8_t* const deltas = block.data();
        std::uint8_t* const values = value_.data();
        std::uint8_t* const counts = count_.data();
        for (std::size_t i = 0; i < block.size(); ++i) {
            const EncodedToken token = encode_single(deltas[i], cache_value);
            values[i] = static_cast<std::uint8_t>(token.bits);
            counts[i] = static_cast<std::uint8_t>(token.count);
        }
    }

    static constexpr std::size_t GROUP = 4;
    static constexpr bool FIND_STRETCHES = false;
    static_assert(GROUP * LITERAL_TOKEN_BITS <= BitPacker::MAX_PUT_BITS);

    template <class Packer>
    [[gnu::always_inline]] void put(Packer& packer, std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; i += GROUP) {
            const std::size_t group_end = std::min(to, i + GROUP);
            TokenGroup group;
            for (std::size_t k = 0; k < GROUP; ++k) {
                // Tokens past the group's end add nothing (count 0, value 0).
                const bool inside = i + k < group_end;
                group.put_bits(inside ? value_[i + k] : 0u, inside ? count_[i + k] : 0);
            }
            packer.put_bits(group.value, group.count);
        }
    }

    // The GROUP deltas from i on, all inside the block: no token to leave out.
    template <class Packer>
    [[gnu::always_inline]] void put_group(Packer& packer, std::size_t i) const {
        TokenGroup group;
        for (std::size_t k = 0; k < GROUP; ++k) group.put_bits(value_[i + k], count_[i + k]);
        packer.put_bits(group.value, group.count);
    }

    template <class Packer>
    [[gnu::always_inline]] void put_one(Packer& packer, std::size_t i) const {
        packer.put_bits(value_[i], count_[i]);
    }

private:
    std::vector<std::uint8_t> value_;
    std::vector<std::uint8_t> count_;
};

#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
// With the bit extract and deposit instructions (BMI2): five tokens at a
// time straight from the deltas and the literal flags.  For each pattern of
// literals among five tokens, a table gives which of the deltas' bytes are
// literals, where their bits go in the group's bits, the cache tokens' 1
// bits and the bit counts.  Only the AVX-512 variant uses it: some CPUs that
// have AVX2 run these two instructions in microcode, slower than the plain
// way.
constexpr std::size_t PACKED_GROUP = 5;  // 50 bits at most
static_assert(PACKED_GROUP * LITERAL_TOKEN_BITS <= BitPacker::MAX_PUT_BITS);

struct GroupLayout {
    std::uint64_t literal_bytes = 0;  // the literals' bytes in 8 deltas read most significant first
    std::uint64_t literal_bits = 0;   // where their 8 bits go in the group's bits
    std::uint64_t cache_bits = 0;     // the cache tokens' 1 bits
    std::array<std::uint8_t, PACKED_GROUP + 1> bits{};  // bits of the first r tokens
};

constexpr std::array<GroupLayout, 1u << PACKED_GROUP> make_group_layouts() {
    std::array<GroupLayout, 1u << PACKED_GROUP> layouts{};
    for (unsigned literals = 0; literals < layouts.size(); ++literals) {
        GroupLayout& layout = layouts[literals];
        for (std::size_t k = 0; k < PACKED_GROUP; ++k) {
            const bool literal = (literals >> k & 1u) != 0;
            const EncodedToken token = literal ? encode_literal(0) : encode_cache_token();
            layout.bits[k + 1] = static_cast<std::uint8_t>(layout.bits[k] + token.count);
        }
        const unsigned total = layout.bits[PACKED_GROUP];
        for (std::size_t k = 0; k < PACKED_GROUP; ++k) {
            const unsigned end = total - layout.bits[k + 1];  // the token's lowest bit in the group
            if ((literals >> k & 1u) != 0) {
                layout.literal_bytes |= std::uint64_t{0xFF} << (56 - 8 * k);
                layout.literal_bits |= std::uint64_t{0xFF} << end;
            } else {
                layout.cache_bits |= std::uint64_t{encode_cache_token().bits} << end;
            }
        }
    }
    return layouts;
}

constexpr std::array<GroupLayout, 1u << PACKED_GROUP> GROUP_LAYOUTS = make_group_layouts();

class PackedSingles {
public:
    static constexpr std::size_t GROUP = PACKED_GROUP;
    static constexpr bool FIND_STRETCHES = true;

    explicit PackedSingles(std::size_t size) : deltas_(size + 8) {}

    void fill(Bytes block, std::uint8_t cache_value, const std::uint64_t* literal_flags) {
        // A copy with room to read 8 deltas from any position.
        std::copy(block.begin(), block.end(), deltas_.begin());
        cache_value_ = cache_value;
        flags_ = literal_flags;
    }

    template <class Packer>
    [[BITSTRING_TARGET_AVX512BW]] void put(Packer& packer, std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; i += PACKED_GROUP) {
            const std::size_t count = std::min(to - i, PACKED_GROUP);
            const GroupLayout& layout = GROUP_LAYOUTS[flags_from(flags_, i) & ((1u << PACKED_GROUP) - 1)];
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, deltas_.data() + i, sizeof bytes);
            bytes = __builtin_bswap64(bytes);
            const std::uint64_t bits = _pdep_u64(_pext_u64(bytes, layout.literal_bytes), layout.literal_bits) | layout.cache_bits;
            packer.put_bits(bits >> (layout.bits[PACKED_GROUP] - layout.bits[count]), layout.bits[count]);
        }
    }

    template <class Packer>
    [[BITSTRING_TARGET_AVX512BW]] void put_group(Packer& packer, std::size_t i) const {
        put(packer, i, i + GROUP);
    }

    template <class Packer>
    [[gnu::always_inline]] void put_one(Packer& packer, std::size_t i) const {
        put_token(packer, encode_single(deltas_[i], cache_value_));
    }

private:
    std::vector<std::uint8_t> deltas_;
    std::uint8_t cache_value_ = 0;
    const std::uint64_t* flags_ = nullptr;
};
#endif

// The greedy pass's choice among equally long copies: the highest slot.
[[gnu::always_inline]] inline Match highest_slot_copy(const std::uint64_t* masks, std::uint64_t alive,
                                                      std::size_t position) {
    const LongestCopies copies = longest_copies(masks, alive);
    // Rotated by hand: std::rotl takes an int in one standard library and an
    // unsigned int in another.
    const std::size_t shift = position % WINDOW;
    const std::uint64_t by_slot = shift == 0 ? copies.alive : (copies.alive << shift) | (copies.alive >> (WINDOW - shift));
    return {WINDOW_SIZE - 1 - std::countl_zero(by_slot), static_cast<int>(copies.length)};
}

// The greedy pass's token at block position i, a token boundary: the
// longest copy where one pays off, else (length 0) the delta on its own.
[[gnu::always_inline]] inline Match greedy_copy_at(const std::uint64_t* masks, const std::uint64_t* literal_flags,
                                                   std::size_t i, std::size_t position) {
    const std::uint64_t alive = masks[i] & masks[i + 1];
    if (alive == 0) return {};
    const Match match = highest_slot_copy(masks + i, alive, position);
    if (!copy_pays_off_flags(literal_flags, i, static_cast<std::size_t>(match.length))) return {};
    return match;
}



// What the greedy pass works out for a block, sized for any block.
template <class Singles>
struct GreedyTables {
    static constexpr std::size_t FLAG_WORDS = (BLOCK + LOOKAHEAD) / WINDOW + 2;

    std::vector<std::uint64_t> masks = std::vector<std::uint64_t>(BLOCK + LOOKAHEAD);
    std::vector<std::uint64_t> literal_flags = std::vector<std::uint64_t>(FLAG_WORDS);
    Singles singles{BLOCK + LOOKAHEAD};
    std::vector<std::uint64_t> copy_starts = std::vector<std::uint64_t>(BLOCK / WINDOW);
    // At most 10 bits per delta a block's tokens cover, and the 8-byte store.
    std::vector<std::uint8_t> packed = std::vector<std::uint8_t>((BLOCK + LOOKAHEAD) * 10 / 8 + 16);

    // The masks, literal flags and single tokens of the block from
    // `block_start` on and of the deltas its copies may read after it.
    template <EqualMask equal_mask>
    [[gnu::always_inline]] void fill(Bytes deltas, std::size_t block_start, std::size_t block_size,
                                     std::uint8_t cache_value) {
        fill_masks<equal_mask>(deltas, block_start, block_start + block_size + LOOKAHEAD, masks.data());
        const Bytes read = deltas.subspan(block_start, std::min(block_size + LOOKAHEAD, deltas.size() - block_start));
        fill_literal_flags<equal_mask>(read, cache_value, literal_flags.data(), FLAG_WORDS);
        singles.fill(read, cache_value, literal_flags.data());
    }
};

// Whether the greedy pass's last token in the block of `block_size`
// positions, which ends the deltas, is a copy.  Its tokens are followed
// again, without coding them, from the last position that no copy can go on
// to from the one before (their masks share no distance), which is a token
// boundary, as the block's first position is.  Called once a pass, and not
// inlined: inside the pass it costs the pass's loops up to 2 % more
// instructions.
template <class Tables>
[[gnu::noinline]] bool ends_on_copy(const Tables& tables, std::size_t block_start, std::size_t block_size) {
    const std::uint64_t* const masks = tables.masks.data();
    const std::uint64_t* const literal_flags = tables.literal_flags.data();
    std::size_t i = block_size - 1;
    while (i > 0 && (masks[i - 1] & masks[i]) != 0) --i;
    bool copy = false;
    while (i < block_size) {
        const Match match = greedy_copy_at(masks, literal_flags, i, block_start + i);
        copy = match.length != 0;
        i += copy ? static_cast<std::size_t>(match.length) : 1;
    }
    return copy;
}

// A whole greedy pass (see GreedyPass in copy_search.hpp), a block at a
// time.  The token at block position i (put_token, which returns the
// position after it): the longest copy where one pays off, else the delta
// on its own.  The single deltas are found by stretches
// where the singles take them (a bitmap of the positions where a copy may
// start), except after a block that copies coded nearly whole, where the
// bitmap costs more than it saves; else by groups where no copy starts.
// (The token's choice written out in a lambda, rather than through
// greedy_copy_at or a function of its own: GCC makes either take up to
// 0.8 % more instructions.)
template <EqualMask equal_mask, class Singles = SingleTokens>
[[gnu::always_inline]] inline bool block_greedy_pass(Bytes deltas, std::uint8_t cache_value, BitWriter& writer,
                                                     SinglesLoop loop) {
    const std::size_t n = deltas.size();
    GreedyTables<Singles> tables;
    std::vector<std::uint64_t>& masks = tables.masks;
    const Singles& singles = tables.singles;
    BitPacker packer(tables.packed.data(), writer.pending_bits());
    bool copies_dense = false;  // copies coded nearly all of the last block
    bool last_token_copy = false;
    std::size_t block_start = 0;
    while (block_start < n) {
        const std::size_t block_size = std::min(BLOCK, n - block_start);
        tables.template fill<equal_mask>(deltas, block_start, block_size, cache_value);
        std::size_t copied = 0;  // deltas of the block that copies code
        // (Inlined by name: Clang's flatten does not reach the calls of
        // the functions it inlines.)
        const auto put_token = [&](std::size_t i) __attribute__((always_inline)) {
            const std::uint64_t alive = masks[i] & masks[i + 1];
            if (alive != 0) {
                const Match match = highest_slot_copy(masks.data() + i, alive, block_start + i);
                const auto length = static_cast<std::size_t>(match.length);
                if (copy_pays_off_flags(tables.literal_flags.data(), i, length)) {
                    bitstring::put_token(packer, encode_copy(match.slot, match.length));
                    copied += length;
                    return i + length;
                }
            }
            singles.put_one(packer, i);
            return i + 1;
        };
        std::size_t i = 0;
        if (loop == SinglesLoop::adaptive ? Singles::FIND_STRETCHES && !copies_dense
                                          : loop == SinglesLoop::stretches) {
            fill_copy_starts(masks.data(), block_size, tables.copy_starts.data());
            while (i < block_size) {
                if ((masks[i] & masks[i + 1]) == 0) {
                    const std::size_t next = next_copy_start(tables.copy_starts.data(), i + 1, block_size);
                    singles.put(packer, i, next);
                    i = next;
                } else {
                    i = put_token(i);
                }
            }
        } else {
            while (i < block_size) {
                if (i + Singles::GROUP <= block_size && no_copy_in_group<Singles::GROUP>(masks.data() + i)) {
                    singles.put_group(packer, i);
                    i += Singles::GROUP;
                } else {
                    i = put_token(i);
                }
            }
        }
        copies_dense = copied * 8 > block_size * 7;
        if (block_start + i == n) last_token_copy = ends_on_copy(tables, block_start, block_size);
        block_start += i;
        writer.take(tables.packed.data(), packer);
    }
    return last_token_copy;
}

}  // namespace
}  // namespace bitstring
