// UTF-8 and UTF-16 each way, and the long form of a Windows path: plain
// text work, used by the Windows back end and tested on every system.
#include <string>
#include <string_view>

#include "platform.hpp"

namespace bitstring::platform {

namespace {

// Stands in for a malformed sequence, so decoding carries on instead of failing.
constexpr char32_t REPLACEMENT = 0xFFFD;

// Surrogates are not refused: a lone 0xD800 takes the three-byte branch and becomes ED A0 80,
// which next_code reads back, so text holding one survives the round trip.
void append_utf8(std::string& text, char32_t code) {
    const auto byte = [&text](char32_t value) { text += static_cast<char>(static_cast<unsigned char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6);
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12);
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18);
        byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the sequence at text[i], moves i past it.  Lone surrogates in their
// three-byte form are taken; overlong forms and values past U+10FFFF are not.
char32_t next_code(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    // C0 and C1 could only start overlong forms, so they get -1 like a stray continuation byte. F5
    // and above fall into the 2 case and are turned away by the next test.
    const int continuation = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (continuation < 0 || lead > 0xF4) return REPLACEMENT;
    char32_t code = lead & (0x3F >> continuation);
    for (int k = 0; k < continuation; ++k) {
        // The offending byte is not consumed and starts the next sequence: E2 41 gives U+FFFD,
        // then A.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return REPLACEMENT;
        code = code << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // Indexed by the continuation count: E0 80 80 decodes to 0, below 0x800, so it is replaced as
    // overlong.
    const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[continuation] || code > 0x10FFFF) return REPLACEMENT;
    return code;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (is_high_surrogate(code) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i uses up the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        append_utf8(converted, code);
    }
    return converted;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string converted;
    // No step here: next_code moves i by at least one byte, so the loop ends on malformed input
    // too.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code(text, i);
        if (code < 0x10000) {
            converted += static_cast<char16_t>(code);
        } else {
            converted += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            converted += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return converted;
}

std::u16string long_path_form(std::u16string_view full_path) {
    // Tested first, since these prefixes also begin with the two backslashes of a network path,
    // where \\server\share becomes \\?\UNC\server\share.
    if (full_path.starts_with(u"\\\\?\\") || full_path.starts_with(u"\\\\.\\")) return std::u16string(full_path);
    if (full_path.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + std::u16string(full_path.substr(2));
    return u"\\\\?\\" + std::u16string(full_path);
}

}  // namespace bitstring::platform
