#include "bitstring/optimal.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace bitstring {
namespace {

constexpr int BITS_PER_BYTE = 8;
constexpr std::int64_t UNREACHABLE = std::numeric_limits<std::int64_t>::max() / 2;

// What a parse does at one position and bit offset.
constexpr std::uint8_t CODE_CACHE_TOKEN = 0;
constexpr std::uint8_t CODE_LITERAL = 1;  // any larger value is a copy of that length

// The smallest value over a window of later positions, for the backward
// passes below.  The window of a copy from position p is p + 2 to p + L(p).
// As p goes down both ends go down too: the longest copy at p + 1 is at
// least one shorter than the one at p, so p + L(p) never grows as p falls.
// That makes the window a queue whose minimum is kept at its front.
class WindowMinimum {
public:
    struct Entry {
        std::size_t position;
        std::int64_t value;
    };

    // Adds the window's new lowest position.  Entries that are no smaller
    // can never be the minimum again, so they leave (a tie goes to the new,
    // shorter copy).
    void push(std::size_t position, std::int64_t value) {
        while (tail_ != head_ && entries_[(tail_ - 1) & MASK].value >= value) --tail_;
        entries_[tail_ & MASK] = {position, value};
        ++tail_;
    }

    // Removes positions past the window's top end.
    void drop_above(std::size_t last) {
        while (head_ != tail_ && entries_[head_ & MASK].position > last) ++head_;
    }

    bool empty() const { return head_ == tail_; }
    const Entry& minimum() const { return entries_[head_ & MASK]; }

private:
    static constexpr std::size_t CAPACITY = 128;  // a window spans at most 64 positions
    static constexpr std::size_t MASK = CAPACITY - 1;
    std::array<Entry, CAPACITY> entries_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// Values of the positions just after the current one; a copy reaches at most
// MAX_COPY_LENGTH positions ahead, and the window queue keeps its own values.
template <typename Value>
class NearPositions {
public:
    Value& operator[](std::size_t position) { return values_[position & MASK]; }

private:
    static constexpr std::size_t MASK = 127;
    std::array<Value, MASK + 1> values_{};
};

// Top end of the copy window at a position; one below the next position
// when there is no copy, so that the window is empty.
std::size_t copy_reach(const CopyTable& copies, std::size_t position) {
    return position + std::max<std::size_t>(copies.length[position], 1);
}

int single_delta_bits(std::uint8_t delta, int cache_value) {
    return delta == cache_value ? CACHE_TOKEN_BITS : LITERAL_TOKEN_BITS;
}

// The fewest token bits of any parse, ignoring where the decoder stops; a
// cache value of -1 means no cache tokens.  A lower bound for the sizes.
std::int64_t fewest_bits(Bytes deltas, const CopyTable& copies, int cache_value) {
    const std::size_t n = deltas.size();
    NearPositions<std::int64_t> bits;  // fewest bits from a position to the end
    bits[n] = 0;
    WindowMinimum window;
    for (std::size_t p = n; p-- > 0;) {
        if (p + MIN_COPY_LENGTH <= n) window.push(p + MIN_COPY_LENGTH, bits[p + MIN_COPY_LENGTH]);
        window.drop_above(copy_reach(copies, p));
        std::int64_t best = bits[p + 1] + single_delta_bits(deltas[p], cache_value);
        if (!window.empty()) best = std::min(best, window.minimum().value + COPY_TOKEN_BITS);
        bits[p] = best;
    }
    return bits[0];
}

std::int64_t bytes_for_bits(std::int64_t bits) {
    return bits <= 0 ? 0 : (bits + BITS_PER_BYTE - 1) / BITS_PER_BYTE;
}

// The fewest bitstring bytes whatever the cache value, from a bound in bits.
std::int64_t length_bound(std::int64_t token_bits) {
    return 1 + std::max<std::int64_t>(1, bytes_for_bits(token_bits));
}

using Offsets = std::array<std::int64_t, BITS_PER_BYTE>;

// The shortest path over (position, bit offset within the byte).  For every
// position p and offset r (token bits so far, mod 8) it finds the fewest
// token bytes from p to the end: a token of w bits from offset r completes
// (r + w) / 8 bytes and leaves offset (r + w) % 8; at the end a byte is open
// when the offset is not 0.  The decoder stops after the token that loads
// the last byte, so the last token may be a cache token only when it is the
// first bit of a byte.  When `codes` is given, it receives the best choice
// per position and offset.  Returns the token bytes from the start.
std::int64_t fewest_token_bytes(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value,
                                std::vector<std::uint8_t>* codes) {
    const std::size_t n = deltas.size();
    NearPositions<Offsets> bytes;
    for (int r = 0; r < BITS_PER_BYTE; ++r) bytes[n][static_cast<std::size_t>(r)] = r > 0 ? 1 : 0;
    std::array<WindowMinimum, BITS_PER_BYTE> windows;  // one per offset after the copy
    if (codes != nullptr) codes->assign(n * BITS_PER_BYTE, CODE_LITERAL);

    const auto after = [&bytes](std::size_t position, int offset, int bits) {
        const int end = offset + bits;
        return end / BITS_PER_BYTE + bytes[position][static_cast<std::size_t>(end % BITS_PER_BYTE)];
    };

    for (std::size_t p = n; p-- > 0;) {
        const std::size_t copy_start = p + MIN_COPY_LENGTH;
        const std::size_t reach = copy_reach(copies, p);
        for (std::size_t r = 0; r < BITS_PER_BYTE; ++r) {
            if (copy_start <= n) windows[r].push(copy_start, bytes[copy_start][r]);
            windows[r].drop_above(reach);
        }
        const bool is_cache = deltas[p] == cache_value;
        const bool is_last = p + 1 == n;
        Offsets& best = bytes[p];
        for (int r = 0; r < BITS_PER_BYTE; ++r) {
            std::int64_t cost = after(p + 1, r, LITERAL_TOKEN_BITS);
            std::uint8_t code = CODE_LITERAL;
            if (is_cache && (!is_last || r == 0)) {
                const std::int64_t cache_cost = after(p + 1, r, CACHE_TOKEN_BITS);
                if (cache_cost <= cost) {
                    cost = cache_cost;
                    code = CODE_CACHE_TOKEN;
                }
            }
            const WindowMinimum& window =
                windows[static_cast<std::size_t>((r + COPY_TOKEN_BITS) % BITS_PER_BYTE)];
            if (!window.empty()) {
                const std::int64_t copy_cost =
                    (r + COPY_TOKEN_BITS) / BITS_PER_BYTE + window.minimum().value;
                if (copy_cost < cost) {
                    cost = copy_cost;
                    code = static_cast<std::uint8_t>(window.minimum().position - p);
                }
            }
            best[static_cast<std::size_t>(r)] = cost;
            if (codes != nullptr) (*codes)[p * BITS_PER_BYTE + static_cast<std::size_t>(r)] = code;
        }
    }
    return bytes[0][0];
}

// Exact occurrences of every delta value (the format's own counts wrap).
std::array<std::uint64_t, 256> count_exactly(Bytes deltas) {
    std::array<std::uint64_t, 256> occurrences{};
    for (const std::uint8_t delta : deltas) ++occurrences[delta];
    return occurrences;
}

// The values to try, most frequent first (the likely winners, which make the
// bounds of the others tightest), then by value.  A value that never occurs
// codes like having no cache token at all, which an occurring value never
// loses to; 0 stands in when none occurs.
std::vector<int> cache_candidates(const std::array<std::uint64_t, 256>& occurrences,
                                  bool allow_zero) {
    std::vector<int> candidates;
    for (int v = allow_zero ? 0 : 1; v < 256; ++v) {
        if (occurrences[static_cast<std::size_t>(v)] > 0) candidates.push_back(v);
    }
    if (candidates.empty()) candidates.push_back(0);
    std::stable_sort(candidates.begin(), candidates.end(), [&occurrences](int a, int b) {
        return occurrences[static_cast<std::size_t>(a)] > occurrences[static_cast<std::size_t>(b)];
    });
    return candidates;
}

// One step back for every distance: lane k counts the deltas from p on that
// equal the one 64 - k places before them, given before[k] = the delta
// 64 - k places before p.  Written without branches so that it vectorizes.
void extend_runs(std::array<std::uint8_t, WINDOW_SIZE>& run, const std::uint8_t* before,
                 std::uint8_t here) {
    for (std::size_t lane = 0; lane < run.size(); ++lane) {
        const auto same = static_cast<std::uint8_t>(0 - static_cast<unsigned>(before[lane] == here));
        const auto grown = static_cast<std::uint8_t>(run[lane] + (run[lane] < MAX_COPY_LENGTH ? 1 : 0));
        run[lane] = static_cast<std::uint8_t>(grown & same);
    }
}

}  // namespace

CopyTable find_all_copies(Bytes deltas) {
    // A copy from slot s at position p reads, at step j, the delta that lies
    // D = 64 - ((s - p) mod 64) places before delta p + j (a zero of the
    // starting window before delta 0): first the window's old content, then,
    // once D steps have run, the copy's own output, which equals the input
    // as long as the copy matches.  So the length from slot s is the number
    // of leading deltas from p on that equal the delta D places before them,
    // at most 65.  Going backward, that count for every distance follows
    // from the one at p + 1.  Lane k stands for distance 64 - k, whose slot
    // at p is (p + k) mod 64.
    const std::size_t n = deltas.size();
    constexpr std::size_t LANES = WINDOW_SIZE;
    CopyTable copies{std::vector<std::uint8_t>(n, 0), std::vector<std::uint8_t>(n, 0)};
    std::array<std::uint8_t, LANES> run{};
    for (std::size_t p = n; p-- > 0;) {
        const std::uint8_t here = deltas[p];
        if (p >= LANES) {
            extend_runs(run, deltas.data() + (p - LANES), here);
        } else {
            std::array<std::uint8_t, LANES> before{};  // zeros before delta 0
            std::copy(deltas.begin(), deltas.begin() + static_cast<std::ptrdiff_t>(p),
                      before.end() - static_cast<std::ptrdiff_t>(p));
            extend_runs(run, before.data(), here);
        }
        std::uint8_t longest = 0;
        for (const std::uint8_t length : run) longest = std::max(longest, length);
        if (longest < MIN_COPY_LENGTH) continue;
        const auto lane = static_cast<std::size_t>(std::find(run.begin(), run.end(), longest) - run.begin());
        copies.length[p] = longest;
        copies.slot[p] = static_cast<std::uint8_t>((p + lane) % LANES);
    }
    return copies;
}

std::int64_t optimal_length(Bytes deltas, const CopyTable& copies, std::uint8_t cache_value) {
    return 1 + fewest_token_bytes(deltas, copies, cache_value, nullptr);
}

std::vector<std::uint8_t> pack_optimal_with_cache(Bytes deltas, const CopyTable& copies,
                                                  std::uint8_t cache_value) {
    std::vector<std::uint8_t> codes;
    fewest_token_bytes(deltas, copies, cache_value, &codes);

    std::vector<std::uint8_t> bitstring;
    bitstring.push_back(cache_value);
    BitWriter writer(bitstring);
    std::size_t position = 0;
    int offset = 0;
    while (position < deltas.size()) {
        const std::uint8_t code =
            codes[position * BITS_PER_BYTE + static_cast<std::size_t>(offset)];
        if (code == CODE_CACHE_TOKEN) {
            writer.put_bits(1, 1);
            offset += CACHE_TOKEN_BITS;
            ++position;
        } else if (code == CODE_LITERAL) {
            writer.put_bits(0, 2);
            writer.put_bits(deltas[position], 8);
            offset += LITERAL_TOKEN_BITS;
            ++position;
        } else {
            put_copy(writer, copies.slot[position], code);
            offset += COPY_TOKEN_BITS;
            position += code;
        }
        offset %= BITS_PER_BYTE;
    }
    bitstring.push_back(writer.flush_bits());
    return bitstring;
}

OptimalBitstring pack_optimal(Bytes deltas, bool allow_zero) {
    if (deltas.empty()) return {0, pack_bitstring(deltas, 0)};

    const std::array<std::uint64_t, 256> occurrences = count_exactly(deltas);
    const CopyTable copies = find_all_copies(deltas);
    // A cache token saves 9 bits over a literal, so no cache value beats the
    // parse without cache tokens by more than 9 bits per occurrence.
    const std::int64_t bits_without_cache = fewest_bits(deltas, copies, -1);

    int best_value = -1;
    std::int64_t best_length = UNREACHABLE;
    for (const int value : cache_candidates(occurrences, allow_zero)) {
        const auto could_win = [&](std::int64_t length) {
            return length < best_length || (length == best_length && value < best_value);
        };
        const auto occurring = static_cast<std::int64_t>(occurrences[static_cast<std::size_t>(value)]);
        if (!could_win(length_bound(bits_without_cache - (LITERAL_TOKEN_BITS - CACHE_TOKEN_BITS) * occurring))) continue;
        if (!could_win(length_bound(fewest_bits(deltas, copies, value)))) continue;
        const std::int64_t length = optimal_length(deltas, copies, static_cast<std::uint8_t>(value));
        if (could_win(length)) {
            best_length = length;
            best_value = value;
        }
    }
    const auto cache_value = static_cast<std::uint8_t>(best_value);
    return {cache_value, pack_optimal_with_cache(deltas, copies, cache_value)};
}

}  // namespace bitstring
