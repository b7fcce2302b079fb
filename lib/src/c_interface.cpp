// The C interface (bitstring/bitstring.h) over the C++ one: checks the
// buffers it is given, calls the library and copies the result out.  No
// exception crosses it: each call turns them into return codes.
#include "bitstring/bitstring.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "encoder.hpp"  // make_deltas_from

#ifndef BITSTRING_VERSION_TEXT
#error "BITSTRING_VERSION_TEXT must name the library's version (set by lib/CMakeLists.txt)"
#endif

#define BITSTRING_TEXT_OF(number) #number
#define BITSTRING_TEXT(number) BITSTRING_TEXT_OF(number)
static_assert(std::string_view(BITSTRING_VERSION_TEXT) ==
                  BITSTRING_TEXT(BITSTRING_VERSION_MAJOR) "." BITSTRING_TEXT(BITSTRING_VERSION_MINOR) "." BITSTRING_TEXT(
                      BITSTRING_VERSION_PATCH),
              "the version macros of bitstring.h must give the project's version (CMakeLists.txt)");

namespace {

using namespace bitstring;

constexpr unsigned KNOWN_PACK_FLAGS = BITSTRING_ALLOW_ZERO | BITSTRING_OPTIMAL;

// A buffer is usable when it has a pointer or nothing in it.
bool usable(const void* pointer, std::size_t size) { return pointer != nullptr || size == 0; }

Bytes as_bytes(const std::uint8_t* pointer, std::size_t size) {
    return size == 0 ? Bytes{} : Bytes{pointer, size};
}

// Runs a call's body and turns whatever it throws into a return code.
template <typename Body>
int guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return BITSTRING_ERROR_MEMORY;
    } catch (const std::length_error&) {  // a buffer larger than a vector may hold
        return BITSTRING_ERROR_TOO_LARGE;
    } catch (...) {
        return BITSTRING_ERROR_INTERNAL;
    }
}

// The data's deltas, worked out straight from the caller's bytes.
DeltaBlock deltas_of(Bytes input) {
    DeltaBlock block;
    block.deltas.resize(input.size());
    block.counts = make_deltas_from(input, block.deltas.data());
    return block;
}

void copy_out(const std::vector<std::uint8_t>& bytes, std::uint8_t* out) {
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), out);
}

int pack_checked(const std::uint8_t* data, std::size_t size, unsigned flags, std::uint8_t* out,
                 std::size_t capacity, bitstring_info* info) {
    const DeltaBlock block = deltas_of(as_bytes(data, size));
    PackOptions options;
    options.allow_zero = (flags & BITSTRING_ALLOW_ZERO) != 0;
    options.optimal = (flags & BITSTRING_OPTIMAL) != 0;
    // A bitstring that cannot fit costs no more memory than the room given.
    options.keep_limit = capacity;
    const Packed packed = pack(block, options);
    if (!packed.ok) return BITSTRING_ERROR_INTERNAL;
    const auto length = static_cast<std::size_t>(packed.length);
    if (info != nullptr) *info = {packed.cache_value, packed.cache_count, length};
    if (length > capacity) return BITSTRING_ERROR_CAPACITY;
    // The repacker's own check before it writes; nothing follows the
    // bitstring here, so the byte after it reads as past an image's end.
    if (!verify(packed.bitstring, 0xFF, block)) return BITSTRING_ERROR_INTERNAL;
    copy_out(packed.bitstring, out);
    return BITSTRING_OK;
}

int unpack_checked(const std::uint8_t* stored, std::size_t stored_size, std::size_t length,
                   std::uint8_t* out, std::size_t capacity, std::size_t* produced) {
    // The decoder reads at most the bitstring and the one byte after it.
    const Bytes region = as_bytes(stored, length < stored_size ? length + 1 : stored_size);
    const std::vector<std::uint8_t> data = unpack(region, static_cast<std::int64_t>(length));
    if (produced != nullptr) *produced = data.size();
    if (data.size() > capacity) return BITSTRING_ERROR_CAPACITY;
    copy_out(data, out);
    return BITSTRING_OK;
}

int verify_checked(const std::uint8_t* bitstring, std::size_t bitstring_size, std::uint8_t byte_after,
                   const std::uint8_t* data, std::size_t size) {
    const DeltaBlock block = deltas_of(as_bytes(data, size));
    return verify(as_bytes(bitstring, bitstring_size), byte_after, block) ? BITSTRING_OK : BITSTRING_ERROR_MISMATCH;
}

// Every token that starts up to the first bit of the last byte is decoded,
// at 8 * (length - 2) bits at most; the most deltas come from copies of 65
// deltas in 14 bits, the bits left before them (under 14) as cache tokens of
// one delta each, and a last copy that starts at that bit.
std::size_t unpack_bound(std::size_t length) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    constexpr auto COPY_BITS = static_cast<std::size_t>(COPY_TOKEN_BITS);
    constexpr auto COPY_DELTAS = static_cast<std::size_t>(MAX_COPY_LENGTH);
    if (length <= 1) return 0;
    if (length - 2 > most / 8) return most;
    const std::size_t last_start = 8 * (length - 2);
    const std::size_t copies = last_start / COPY_BITS + 1;
    if (copies > (most - COPY_BITS) / COPY_DELTAS) return most;
    return copies * COPY_DELTAS + last_start % COPY_BITS;
}

}  // namespace

extern "C" {

size_t bitstring_pack_bound(size_t size, unsigned flags) {
    if (size > BITSTRING_MAX_INPUT_SIZE || (flags & ~KNOWN_PACK_FLAGS) != 0) return 0;
    return BITSTRING_PACK_BOUND(size);
}

size_t bitstring_unpack_bound(size_t length) { return unpack_bound(length); }

int bitstring_pack(const uint8_t* data, size_t size, unsigned flags, uint8_t* out, size_t capacity,
                   bitstring_info* info) {
    if (!usable(data, size) || !usable(out, capacity) || (flags & ~KNOWN_PACK_FLAGS) != 0) {
        return BITSTRING_ERROR_ARGUMENT;
    }
    if (size > BITSTRING_MAX_INPUT_SIZE) return BITSTRING_ERROR_TOO_LARGE;
    return guarded([&] { return pack_checked(data, size, flags, out, capacity, info); });
}

int bitstring_unpack(const uint8_t* stored, size_t stored_size, size_t length, uint8_t* out, size_t capacity,
                     size_t* produced) {
    if (!usable(stored, stored_size) || !usable(out, capacity)) return BITSTRING_ERROR_ARGUMENT;
    if (length > stored_size) return BITSTRING_ERROR_LENGTH;
    return guarded([&] { return unpack_checked(stored, stored_size, length, out, capacity, produced); });
}

int bitstring_verify(const uint8_t* bitstring, size_t bitstring_size, uint8_t byte_after, const uint8_t* data,
                     size_t size, int /*exact: kept for callers, the data must always come back whole*/) {
    if (!usable(bitstring, bitstring_size) || !usable(data, size)) return BITSTRING_ERROR_ARGUMENT;
    if (size > BITSTRING_MAX_INPUT_SIZE) return BITSTRING_ERROR_TOO_LARGE;
    return guarded([&] { return verify_checked(bitstring, bitstring_size, byte_after, data, size); });
}

const char* bitstring_version(void) { return BITSTRING_VERSION_TEXT; }

unsigned bitstring_version_number(void) { return BITSTRING_VERSION_NUMBER; }

const char* bitstring_error_message(int code) {
    switch (code) {
        case BITSTRING_OK: return "success";
        case BITSTRING_ERROR_ARGUMENT: return "invalid argument: a null pointer with a size, or an unknown flag";
        case BITSTRING_ERROR_CAPACITY: return "the output buffer is too small";
        case BITSTRING_ERROR_LENGTH: return "the length runs past the stored bytes";
        case BITSTRING_ERROR_MISMATCH: return "the bitstring does not decode to the data";
        case BITSTRING_ERROR_MEMORY: return "out of memory";
        case BITSTRING_ERROR_INTERNAL: return "internal error: the encoder failed its own check";
        case BITSTRING_ERROR_TOO_LARGE: return "the data is too large to pack";
        default: return "unknown error code";
    }
}

}  // extern "C"
