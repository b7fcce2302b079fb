// A C++ program that uses the installed C interface through the CMake
// package (bitstring::bitstring, the shared library): packs six 05 bytes
// into a buffer of the pack bound and unpacks them again.  Exit status 0
// when the bytes are the format's (05 BD 87) and come back.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <bitstring/bitstring.h>

int main() {
    const std::vector<std::uint8_t> data(6, 0x05);
    std::vector<std::uint8_t> packed(bitstring_pack_bound(data.size(), 0));
    bitstring_info info{};
    if (bitstring_pack(data.data(), data.size(), 0, packed.data(), packed.size(), &info) != BITSTRING_OK) return 1;
    packed.resize(info.length);
    std::vector<std::uint8_t> back(bitstring_unpack_bound(packed.size()));
    std::size_t produced = 0;
    if (bitstring_unpack(packed.data(), packed.size(), packed.size(), back.data(), back.size(), &produced) !=
        BITSTRING_OK) {
        return 1;
    }
    back.resize(produced);
    const bool right = packed == std::vector<std::uint8_t>{0x05, 0xBD, 0x87} && back == data;
    std::printf("C interface %s from C++: %s\n", bitstring_version(), right ? "agrees" : "DISAGREES");
    return right ? 0 : 1;
}
