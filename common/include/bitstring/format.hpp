// The bitstring format shared by both tools: constants, the virtual window
// and the token layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bitstring {

inline constexpr std::int32_t ROM_IMAGE_SIZE = 262160;  // 0x40010
inline constexpr int WINDOW_SIZE = 64;
inline constexpr std::int32_t MAX_BITSTRING_LENGTH = 0x2000;

inline constexpr int MIN_COPY_LENGTH = 2;
inline constexpr int MAX_COPY_LENGTH = 65;

// Bit costs of the three tokens.
inline constexpr int CACHE_TOKEN_BITS = 1;
inline constexpr int LITERAL_TOKEN_BITS = 10;
inline constexpr int COPY_TOKEN_BITS = 14;

using Bytes = std::span<const std::uint8_t>;

// Content of window slot `slot` just before the delta with index
// `position` is produced.  Every delta produced is stored in slot
// index mod 64, so the slot holds the latest delta whose index is congruent
// to the slot, or one of the 64 zeros the window starts with.
inline std::uint8_t window_slot(Bytes deltas, std::size_t position, int slot) {
    const std::size_t back =
        static_cast<std::size_t>(WINDOW_SIZE) -
        ((static_cast<std::size_t>(slot) - position) % WINDOW_SIZE);  // 1..64
    return position >= back ? deltas[position - back] : std::uint8_t{0};
}

}  // namespace bitstring
