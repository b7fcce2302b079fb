// The command-line frame: hexadecimal arguments, flags and the invocation name.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "parse_hex.hpp"
#include "support/case_names.hpp"

namespace {
using namespace bitstring;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;

// ---------------------------------------------------------------- parse_hex

// Texts on which the scan must agree with the C library's "%x".
const char* const hex_texts[] = {
    "0", "1", "100", "0x100", "0X100", "3Fk", "3fK", "abcdef", "ABCDEF", "  7", "\t\n 7",
    "\v5", "\f5", "\r5", "+5", "-5", "+0", "-0", "-80000000", "80000000", "7FFFFFFF",
    "FFFFFFFF", "100000000", "123456789", "FFFFFFFFFFFFFFFF", "10000000000000000",
    "-10000000000000000", "-FFFFFFFF", "-FFFFFFFFFFFFFFFF", "00000000000000000001", "0x",
    "0X", "0xg", "0x-5", "-0x5", "+0x5", "0x0x5", "-0x", "0x 5", "1 2", "dead beef", "-debug",
    "", " ", "-", "+", "x5", "g", "- 5", "+-5", "--5", "0-5",
};

class ParseHexLikeScanf : public ::testing::TestWithParam<const char*> {};

// Each text goes through the C library and through both of our entry points, so the expected
// result is computed at run time and a new row in hex_texts needs no expected value.
TEST_P(ParseHexLikeScanf, AgreesWithTheCLibrary) {
    const char* text = GetParam();
    // Both variables start from the same pattern. When nothing converts, neither may be written,
    // and the comparison of target with scanned below then proves that parse_hex left its target
    // alone.
    unsigned scanned = 0x12345678;
    // sscanf gives 0 for a text such as "g" and EOF for an empty or blank one; comparing with 1
    // turns both into "not converted".
    const bool library_converted = std::sscanf(text, "%x", &scanned) == 1;

    std::int32_t target = 0x12345678;
    EXPECT_EQ(parse_hex(text, target), library_converted);
    // The cast keeps the 32 bits and changes only the sign reading: FFFFFFFF is scanned as
    // 4294967295 and compared as -1.
    EXPECT_EQ(target, static_cast<std::int32_t>(scanned));
    EXPECT_EQ(scan_hex(text).converted, library_converted);
    // Without a conversion scanned still holds the start pattern, which says nothing about
    // scan_hex's value.
    if (library_converted) {
        EXPECT_EQ(scan_hex(text).value, static_cast<std::int32_t>(scanned));
    }
}

// No name generator is given, so the cases are numbered by their place in hex_texts: a text
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHexLikeScanf, ::testing::ValuesIn(hex_texts));

TEST(ParseHex, LeavesTheTargetAloneWithoutADigit) {
    std::int32_t target = 42;
    EXPECT_FALSE(parse_hex("zz", target));
    EXPECT_EQ(target, 42);
    EXPECT_TRUE(parse_hex("3Fk", target));
    EXPECT_EQ(target, 0x3F);
}

struct OffsetCase {
    const char* text;
    bool converted;
    // Digits left after the sign, the 0x prefix and leading zeros: 8 for "0x000000007FFFFFFF", 0
    // for "0".
    int significant_digits;
    // The low 32 bits read as signed, so "123456789" leaves 0x23456789.
    std::int32_t value;
    bool valid;
};

class ScanHexOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ScanHexOffset, CountsDigitsAndJudgesTheRange) {
    const OffsetCase& c = GetParam();
    const HexScan scan = scan_hex(c.text);
    EXPECT_EQ(scan.converted, c.converted);
    EXPECT_EQ(scan.significant_digits, c.significant_digits);
    EXPECT_EQ(scan.value, c.value);
    EXPECT_EQ(is_valid_offset(scan), c.valid);
}

// Value and digit count are both needed to judge an offset. "100000000" wraps to 0, which looks
// valid, and only its nine digits give it away. "-FFFFFFFF" wraps to 1 with eight digits and is
// accepted. "zz" has the same value and count as "0" and differs only in converted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanHexOffset,
    ::testing::Values(OffsetCase{"0", true, 0, 0, true}, OffsetCase{"-0", true, 0, 0, true},
                      OffsetCase{"0x", true, 0, 0, true},
                      OffsetCase{"00000000000000000001", true, 1, 1, true},
                      OffsetCase{"0x000000007FFFFFFF", true, 8, INT32_MAX, true},
                      OffsetCase{"7FFFFFFF", true, 8, INT32_MAX, true},
                      OffsetCase{"80000000", true, 8, INT32_MIN, false},
                      OffsetCase{"100000000", true, 9, 0, false},
                      OffsetCase{"123456789", true, 9, 0x23456789, false},
                      OffsetCase{"-1", true, 1, -1, false},
                      OffsetCase{"-80000000", true, 8, INT32_MIN, false},
                      OffsetCase{"-FFFFFFFF", true, 8, 1, true},
                      OffsetCase{"-0x10", true, 2, -16, false},
                      OffsetCase{"+100", true, 3, 0x100, true},
                      OffsetCase{"3Fk", true, 2, 0x3F, true},
                      OffsetCase{"zz", false, 0, 0, false}, OffsetCase{"", false, 0, 0, false},
                      OffsetCase{"-", false, 0, 0, false}));

// ---------------------------------------------------------------- base_name

struct BaseNameCase {
    // A std::string rather than a pointer, since some rows build their text at run time.
    std::string invocation;
    std::string shown;
};

class BaseName : public ::testing::TestWithParam<BaseNameCase> {};

// Slash and backslash both separate, on every platform, and whichever comes last counts: "a\\b/c"
// and "Z:\\a/b\\c" both give "c". A trailing separator leaves an empty name, and long names are
// not cut.
TEST_P(BaseName, ShowsThePartAfterTheLastSeparator) {
    EXPECT_EQ(base_name(GetParam().invocation), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseName,
    ::testing::Values(BaseNameCase{"repacker", "repacker"},
                      BaseNameCase{"./build/repacker", "repacker"},
                      BaseNameCase{"C:\\tools\\repacker.exe", "repacker.exe"},
                      BaseNameCase{"Z:\\a/b\\c", "c"}, BaseNameCase{"a\\b/c", "c"},
                      BaseNameCase{"dir/", ""}, BaseNameCase{"\\", ""}, BaseNameCase{"", ""},
                      BaseNameCase{std::string(200, 'x'), std::string(200, 'x')},
                      BaseNameCase{"d\\" + std::string(150, 'y'), std::string(150, 'y')}));

// ---------------------------------------------------------------- find_flag

struct FlagCase {
    const char* name;
    // Position 0 is included and holds "t" here, so position four is the fifth element.
    std::vector<const char*> arguments;
    const char* flag;
    bool found;
};

class FindFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FindFlag, MatchesWholeArgumentsFromPositionFour) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(find_flag(c.flag, c.arguments), c.found);
}

// The names become part of the test names, so googletest needs them unique and made of letters and
// digits. "-debug" at position 3 is not found, while the same text at position 4 is.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFlag,
    ::testing::Values(
        FlagCase{"NoArguments", {}, "-debug", false},
        FlagCase{"FewerThanFive", {"t", "a", "b", "-debug"}, "-debug", false},
        FlagCase{"PositionsOneToThreeNotScanned", {"t", "-debug", "-debug", "-debug", "x"}, "-debug", false},
        FlagCase{"AtPositionFour", {"t", "a", "b", "c", "-debug"}, "-debug", true},
        FlagCase{"AtPositionFive", {"t", "a", "b", "c", "x", "-debug"}, "-debug", true},
        FlagCase{"PastPositionFive", {"t", "a", "b", "c", "x", "y", "z", "-0"}, "-0", true},
        FlagCase{"EitherOrder", {"t", "a", "b", "c", "-debug", "-0"}, "-0", true},
        FlagCase{"Repeated", {"t", "a", "b", "c", "-0", "-0"}, "-0", true},
        FlagCase{"CaseSensitive", {"t", "a", "b", "c", "-DEBUG"}, "-debug", false},
        FlagCase{"LongerWord", {"t", "a", "b", "c", "-debugx"}, "-debug", false},
        FlagCase{"ShorterWord", {"t", "a", "b", "c", "-debu"}, "-debug", false},
        FlagCase{"ZeroIsNotZeroX", {"t", "a", "b", "c", "-00"}, "-0", false}),
    NameOfCase{});

}  // namespace
