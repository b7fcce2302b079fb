// Encodes buffers into bitstrings and decodes them again in memory, through
// the installed headers and library only.  Exit status 0 when all agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <bitstring/bitstring.hpp>

namespace {

std::vector<std::uint8_t> encode(std::vector<std::uint8_t> data, bool optimal = false) {
    const bitstring::DeltaBlock block = bitstring::to_deltas(std::move(data));
    bitstring::PackOptions options;
    options.optimal = optimal;
    const bitstring::Packed packed = bitstring::pack(block, options);
    return packed.ok && bitstring::verify(packed.bitstring, 0xFF, block) ? packed.bitstring
                                                                                  : std::vector<std::uint8_t>{};
}

// The decoded data is the start of the original, short of at most the 7
// bytes that may sit as cache tokens in the bitstring's last byte.
bool round_trips(const std::string& name, const std::vector<std::uint8_t>& data) {
    const std::vector<std::uint8_t> packed = encode(data);
    const std::vector<std::uint8_t> unpacked =
        bitstring::unpack(packed, static_cast<std::int64_t>(packed.size()));
    const bool is_prefix = unpacked.size() <= data.size() && unpacked.size() + 7 >= data.size() &&
                           std::equal(unpacked.begin(), unpacked.end(), data.begin());
    std::printf("%s: %zu bytes, bitstring of %zu bytes, %zu decoded: %s\n", name.c_str(),
                data.size(), packed.size(), unpacked.size(), is_prefix ? "ok" : "MISMATCH");
    return is_prefix;
}

}  // namespace

int main() {
    bool ok = true;

    // Six equal bytes pack into the three bytes 05 BD 87.
    const std::vector<std::uint8_t> sixes(6, 0x05);
    ok = encode(sixes) == std::vector<std::uint8_t>{0x05, 0xBD, 0x87} && ok;
    ok = round_trips("six equal bytes", sixes) && ok;

    std::vector<std::uint8_t> mixed;
    for (int i = 0; i < 3000; ++i) {
        mixed.push_back(static_cast<std::uint8_t>((i * i / 7) ^ (i % 13 == 0 ? 0xA5 : 0x0D)));
    }
    ok = round_trips("mixed bytes", mixed) && ok;

    const std::string text = "the same words again and again and again, the same words";
    ok = round_trips("text", std::vector<std::uint8_t>(text.begin(), text.end())) && ok;

    // The smallest bitstring decodes back whole.
    const std::vector<std::uint8_t> words(text.begin(), text.end());
    const std::vector<std::uint8_t> smallest = encode(words, true);
    const bool whole = bitstring::unpack(smallest, static_cast<std::int64_t>(smallest.size())) == words;
    std::printf("text, smallest: bitstring of %zu bytes: %s\n", smallest.size(), whole ? "ok" : "MISMATCH");
    ok = whole && ok;

    std::puts(ok ? "consumer: all round trips ok" : "consumer: FAILED");
    return ok ? 0 : 1;
}
