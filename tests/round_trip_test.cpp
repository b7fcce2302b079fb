// Encode then decode with the length the packer prints: the data comes back
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "encoder.hpp"
#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"

namespace {
using namespace bitstring;
using namespace bitstring::testing;
using bitstring::testing::PrintTo;

struct DataCase {
    std::string name;
    ByteVector data;
};

std::vector<DataCase> data_cases() {
    std::vector<DataCase> cases{
        {"OneByte", {0x42}},
        {"OneZero", {0x00}},
        {"Random1000", random_bytes(1000, 1)},
        {"Random4096", random_bytes(4096, 2)},
        {"Runs3000", generate("runs", 3000, 3)},
        {"Alphabet2", random_bytes(2000, 4, 2)},
        {"Alphabet3", random_bytes(2000, 5, 3)},
        {"Alphabet16", random_bytes(2000, 6, 16)},
        {"RampStep1", ramp(1000, 1)},
        {"RampStep3", ramp(1000, 3)},
        {"RampStep255", ramp(1000, 255)},
        {"Zeros5000", ByteVector(5000, 0)},
        {"FF5000", ByteVector(5000, 0xFF)},
        // Many times the deltas the decoder holds at once: copies and
        // literals across its hand-overs.
        {"Tiles200000", optimal_corpus::tiles(200000)},
        {"Runs200000", generate("runs", 200000, 8)},
        {"Mixed200000", optimal_corpus::mixed(200000)},
        {"TextLineEnds", [] {
             ByteVector data;
             for (int i = 0; i < 300; ++i) data.insert(data.end(), {0x0A, 0x0D, 0x1A, 0x0D, 0x0A});
             return data;
         }()},
    };
    for (const std::size_t size : {2u, 7u, 8u, 9u, 63u, 64u, 65u, 66u, 127u, 128u, 129u, 130u}) {
        cases.push_back({"RandomSize" + std::to_string(size), random_bytes(size, static_cast<unsigned>(size))});
        cases.push_back({"ZerosSize" + std::to_string(size), ByteVector(size, 0)});
    }
    for (std::size_t period = 1; period <= 70; ++period) {
        cases.push_back({"Period" + std::to_string(period),
                         periodic(700, period, static_cast<unsigned>(100 + period))});
    }
    return cases;
}

struct RoundTripCase {
    DataCase data;
    bool allow_zero;
};

std::vector<RoundTripCase> round_trip_cases() {
    std::vector<RoundTripCase> cases;
    for (const DataCase& data : data_cases()) {
        cases.push_back({data, false});
        cases.push_back({data, true});
    }
    return cases;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, GivesTheWholeData) {
    const ByteVector& data = GetParam().data.data;
    const Packed packed = pack(data, GetParam().allow_zero);

    // Bytes after the bitstring that would change the output if read.
    ByteVector stored = packed.bitstring;
    stored.insert(stored.end(), {0x00, 0x55, 0x00});
    EXPECT_EQ(unpack(stored, static_cast<std::int64_t>(packed.bitstring.size())), data);
    // Verification, which compares as it decodes, agrees.
    EXPECT_TRUE(verify(packed.bitstring, 0x00, to_deltas(data)));
}

// A block that differs from what the bitstring decodes to in one delta, at
// either side of the decoder's hand-overs, or in its length, fails
// verification.
TEST(VerifyLargeBlock, RefusesEveryChange) {
    const ByteVector data = optimal_corpus::mixed(200000);
    const Packed packed = pack(data, false);
    const DeltaBlock block = to_deltas(data);
    ASSERT_TRUE(verify(packed.bitstring, 0xFF, block));
    for (const std::size_t changed : {std::size_t{0}, std::size_t{16383}, std::size_t{16384}, std::size_t{65535},
                                      std::size_t{65536}, std::size_t{140000}, data.size() - 1}) {
        DeltaBlock other = block;
        other.deltas[changed] ^= 0x40;
        EXPECT_FALSE(verify(packed.bitstring, 0xFF, other)) << "delta " << changed << " changed";
    }
    DeltaBlock longer = block;
    longer.deltas.insert(longer.deltas.end(), 8, 0x3C);
    EXPECT_FALSE(verify(packed.bitstring, 0xFF, longer)) << "8 more deltas";
    DeltaBlock shorter = block;
    shorter.deltas.resize(shorter.deltas.size() - 1);
    EXPECT_FALSE(verify(packed.bitstring, 0xFF, shorter)) << "one delta fewer";
}

INSTANTIATE_TEST_SUITE_P(
    VariedData, RoundTrip, ::testing::ValuesIn(round_trip_cases()),
    [](const ::testing::TestParamInfo<RoundTripCase>& param_info) {
        return param_info.param.data.name + (param_info.param.allow_zero ? "_AllowZero" : "");
    });

// The empty block is the one case where a fill bit is decoded.
TEST(RoundTripEmpty, GivesTheCacheValue) {
    for (const bool allow_zero : {false, true}) {
        const Packed packed = pack({}, allow_zero);
        EXPECT_EQ(unpack(packed.bitstring, 2), ByteVector{0x00});
    }
}

}  // namespace
