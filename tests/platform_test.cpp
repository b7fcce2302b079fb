// The conversions of the Windows front end, which are plain text work and so
// are tested on every system: UTF-8 and UTF-16 each way, and the long form of
// a Windows path.
#include <gtest/gtest.h>

#include <string>

#include "platform.hpp"

namespace {
using namespace bitstring::platform;

struct Conversion {
    const char* label;
    // Non-ASCII rows written as plain text match only if the compiler encodes narrow literals as
    // UTF-8.
    std::string utf8;
    std::u16string utf16;
};

// Both directions run on the same row, so a new row must be a pair that survives the round trip
// unchanged.
TEST(NameConversion, Utf8AndUtf16EachWay) {
    // U+10FFFF less 0x10000 is 0xFFFFF, which splits into the pair DBFF DFFF. In the last row the
    // low half comes first, so the two units must stay separate three-byte forms.
    const Conversion conversions[] = {
        {"empty", "", u""},
        {"ASCII", "game image.rom", u"game image.rom"},
        {"two bytes", "Ünïcödé δεδομένα данные", u"Ünïcödé δεδομένα данные"},
        {"three bytes", "ゲーム 数据 게임 ملف", u"ゲーム 数据 게임 ملف"},
        {"surrogate pairs", "😀 𠀋 𩸽", u"😀 𠀋 𩸽"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // Windows allows lone surrogates in names; they keep their three-byte form.
        {"lone high surrogate", "a\xED\xA0\x80z", std::u16string{u'a', char16_t(0xD800), u'z'}},
        {"lone low surrogate at the end", "a\xED\xBF\xBF", std::u16string{u'a', char16_t(0xDFFF)}},
        {"low before high", "\xED\xB0\x80\xED\xA0\x80", std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
    };
    for (const Conversion& conversion : conversions) {
        SCOPED_TRACE(conversion.label);
        EXPECT_EQ(utf16_from_utf8(conversion.utf8), conversion.utf16);
        EXPECT_EQ(utf8_from_utf16(conversion.utf16), conversion.utf8);
    }
}

// U+FFFD does not lead back to the original bytes, so this goes one way, and the number of
// replacements is left open.
TEST(NameConversion, BytesThatStartNoSequenceBecomeReplacementCharacters) {
    const std::pair<const char*, std::string> invalid[] = {
        {"stray continuation byte", "a\x80z"},
        {"cut sequence", "a\xE3\x83"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"byte never used", "\xFF"},
    };
    for (const auto& [label, utf8] : invalid) {
        SCOPED_TRACE(label);
        const std::u16string converted = utf16_from_utf8(utf8);
        EXPECT_NE(converted.find(u'\uFFFD'), std::u16string::npos);
        // Simply joining the bits of C0 AF would give 0x2F, a slash, which this check refuses.
        EXPECT_EQ(converted.find_first_not_of(u"az\uFFFD"), std::u16string::npos);
    }
}

TEST(LongPathForm, PrefixesFullPaths) {
    const std::pair<std::u16string, std::u16string> forms[] = {
        {u"C:\\games\\ゲーム.rom", u"\\\\?\\C:\\games\\ゲーム.rom"},
        {u"\\\\server\\share\\game.rom", u"\\\\?\\UNC\\server\\share\\game.rom"},
        {u"\\\\?\\C:\\games\\game.rom", u"\\\\?\\C:\\games\\game.rom"},
        {u"\\\\?\\UNC\\server\\share\\game.rom", u"\\\\?\\UNC\\server\\share\\game.rom"},
        {u"\\\\.\\NUL", u"\\\\.\\NUL"},
    };
    for (const auto& [full, prefixed] : forms) EXPECT_EQ(long_path_form(full), prefixed);
}

}  // namespace
