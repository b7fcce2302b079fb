// The bitstring format shared by both tools: the image, the window and the
// token sizes.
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

}  // namespace bitstring
