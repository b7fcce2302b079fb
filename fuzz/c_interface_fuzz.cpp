// C interface target: any bytes as the arguments of the C calls
// (bitstring/bitstring.h), with output buffers of any capacity, null
// pointers where a size is 0 and flags this library does not know.  Every
// call returns a code that its arguments explain, writes its output within
// the buffer given (each buffer is a heap block of exactly its capacity, so
// AddressSanitizer sees any byte outside) and nothing on an error, and gives
// the C++ interface's result.
//
// Input layout:
//   byte 0      bits 0-1: the call (pack, unpack, verify, round trip);
//               bits 2-4: the pack flags as given (bit 4 is no known flag);
//               bit 5: verify with exact; bit 6: the byte after is 00, not FF
//   bytes 1-2   the output capacity, little endian
//   bytes 3-4   unpack's length, little endian
//   bytes 5-    the data, stored bytes or bitstring
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitstring/bitstring.h"
#include "bitstring/bitstring.hpp"
#include "fuzz_check.hpp"

namespace {

using ByteVector = std::vector<std::uint8_t>;

constexpr std::size_t HEADER_SIZE = 5;
constexpr std::uint8_t UNTOUCHED = 0xA5;

// An output buffer of exactly `capacity` bytes, all UNTOUCHED; a null
// pointer when the capacity is 0.
struct Output {
    explicit Output(std::size_t capacity) : bytes(capacity, UNTOUCHED) {}
    std::uint8_t* pointer() { return bytes.empty() ? nullptr : bytes.data(); }
    bool untouched() const {
        for (const std::uint8_t byte : bytes) {
            if (byte != UNTOUCHED) return false;
        }
        return true;
    }
    bool starts_with(const ByteVector& expected) const {
        return expected.size() <= bytes.size() && std::equal(expected.begin(), expected.end(), bytes.begin());
    }
    ByteVector bytes;
};

// The same bytes in a heap block of their own size (a null pointer when
// empty), so that a read past them is caught.
struct Input {
    Input(const std::uint8_t* data, std::size_t size) : bytes(data, data + size) {}
    const std::uint8_t* pointer() const { return bytes.empty() ? nullptr : bytes.data(); }
    ByteVector bytes;
};

bitstring::Packed cpp_pack(const ByteVector& data, unsigned flags) {
    bitstring::PackOptions options;
    options.allow_zero = (flags & BITSTRING_ALLOW_ZERO) != 0;
    options.optimal = (flags & BITSTRING_OPTIMAL) != 0;
    return bitstring::pack(bitstring::to_deltas(data), options);
}

void check_pack(const Input& data, unsigned flags, std::size_t capacity) {
    Output out(capacity);
    bitstring_info info{};
    const int code = bitstring_pack(data.pointer(), data.bytes.size(), flags, out.pointer(), capacity, &info);
    if ((flags & ~static_cast<unsigned>(BITSTRING_ALLOW_ZERO | BITSTRING_OPTIMAL)) != 0) {
        fuzz::check(code == BITSTRING_ERROR_ARGUMENT && out.untouched(), "an unknown flag is refused");
        return;
    }
    const bitstring::Packed expected = cpp_pack(data.bytes, flags);
    fuzz::check(expected.ok, "the encoder succeeds");
    const auto length = static_cast<std::size_t>(expected.length);
    fuzz::check(info.length == length && info.cache_value == expected.cache_value &&
                    info.cache_count == expected.cache_count,
                "pack reports the C++ interface's length, cache value and count");
    fuzz::check(length <= bitstring_pack_bound(data.bytes.size(), flags), "the bitstring is within the pack bound");
    if (length > capacity) {
        fuzz::check(code == BITSTRING_ERROR_CAPACITY && out.untouched(),
                    "a bitstring longer than the capacity is refused and nothing written");
        return;
    }
    fuzz::check(code == BITSTRING_OK, "a bitstring that fits is packed");
    fuzz::check(out.starts_with(expected.bitstring), "pack gives the C++ interface's bitstring");
    for (std::size_t i = length; i < capacity; ++i) {
        fuzz::check(out.bytes[i] == UNTOUCHED, "pack writes nothing after the bitstring");
    }
}

void check_unpack(const Input& stored, std::size_t length, std::size_t capacity) {
    Output out(capacity);
    std::size_t produced = 0;
    const int code = bitstring_unpack(stored.pointer(), stored.bytes.size(), length, out.pointer(), capacity,
                                      &produced);
    if (length > stored.bytes.size()) {
        fuzz::check(code == BITSTRING_ERROR_LENGTH && out.untouched(), "a length past the stored bytes is refused");
        return;
    }
    // What the unpacker reads: the bitstring and the byte after it, FF when
    // there is none.
    ByteVector region(stored.bytes.begin(), stored.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    region.push_back(length < stored.bytes.size() ? stored.bytes[length] : 0xFF);
    const ByteVector expected = bitstring::unpack(region, static_cast<std::int64_t>(length));
    fuzz::check(produced == expected.size(), "unpack reports the decoded size");
    fuzz::check(expected.size() <= bitstring_unpack_bound(length), "the data is within the unpack bound");
    if (expected.size() > capacity) {
        fuzz::check(code == BITSTRING_ERROR_CAPACITY && out.untouched(),
                    "data longer than the capacity is refused and nothing written");
        return;
    }
    fuzz::check(code == BITSTRING_OK && out.starts_with(expected), "unpack gives the decoder's data");
}

void check_verify(const Input& bitstring, std::uint8_t byte_after, bool exact, const Input& data) {
    const int code = bitstring_verify(bitstring.pointer(), bitstring.bytes.size(), byte_after, data.pointer(),
                                      data.bytes.size(), exact ? 1 : 0);
    // `exact` is kept in the C interface for its callers; it changes nothing.
    const bool expected = bitstring::verify(bitstring.bytes, byte_after, bitstring::to_deltas(data.bytes));
    fuzz::check(code == (expected ? BITSTRING_OK : BITSTRING_ERROR_MISMATCH),
                "verify agrees with the C++ interface");
}

// Packs with the length the first call asks for, then verifies and unpacks.
void check_round_trip(const Input& data, unsigned flags) {
    flags &= BITSTRING_ALLOW_ZERO | BITSTRING_OPTIMAL;
    bitstring_info info{};
    const int asked = bitstring_pack(data.pointer(), data.bytes.size(), flags, nullptr, 0, &info);
    fuzz::check(asked == BITSTRING_ERROR_CAPACITY && info.length >= 2, "capacity 0 asks for the length");
    Output packed(info.length);
    fuzz::check(bitstring_pack(data.pointer(), data.bytes.size(), flags, packed.pointer(), info.length, &info) ==
                    BITSTRING_OK,
                "the length asked for is enough");
    const Input bitstring(packed.bytes.data(), packed.bytes.size());
    for (const std::uint8_t byte_after : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        for (const int exact : {0, 1}) {
            fuzz::check(bitstring_verify(bitstring.pointer(), info.length, byte_after, data.pointer(),
                                         data.bytes.size(), exact) == BITSTRING_OK,
                        "a packed bitstring verifies");
        }
    }
    check_unpack(bitstring, info.length, data.bytes.size() + 8);
    // Every block comes back whole; empty data as the one byte 00.
    Output back(data.bytes.size() + 1);
    std::size_t produced = 0;
    fuzz::check(bitstring_unpack(bitstring.pointer(), info.length, info.length, back.pointer(), back.bytes.size(),
                                 &produced) == BITSTRING_OK,
                "a packed bitstring unpacks");
    const ByteVector whole = data.bytes.empty() ? ByteVector{0x00} : data.bytes;
    fuzz::check(produced == whole.size() && back.starts_with(whole), "the data comes back whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER_SIZE) return 0;
    const unsigned call = data[0] & 3u;
    const unsigned flags = (data[0] >> 2) & 7u;
    const bool exact = (data[0] & 0x20) != 0;
    const std::uint8_t byte_after = (data[0] & 0x40) != 0 ? 0x00 : 0xFF;
    const std::size_t capacity = static_cast<std::size_t>(data[1] | data[2] << 8);
    const std::size_t length = static_cast<std::size_t>(data[3] | data[4] << 8);
    const Input payload(data + HEADER_SIZE, size - HEADER_SIZE);
    switch (call) {
        case 0: check_pack(payload, flags, capacity); break;
        case 1: check_unpack(payload, length, capacity); break;
        case 2: {
            // The payload split at `length`: the bitstring, then the data.
            const std::size_t split = length < payload.bytes.size() ? length : payload.bytes.size();
            check_verify(Input(payload.bytes.data(), split), byte_after, exact,
                         Input(payload.bytes.data() + split, payload.bytes.size() - split));
            break;
        }
        default: check_round_trip(payload, flags); break;
    }
    return 0;
}
