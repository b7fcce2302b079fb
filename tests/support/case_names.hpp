// Names of parameterised test cases: a case shows as its `name` member.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace bitstring::testing {

// Names parameterised cases after their `name` member.
struct NameOfCase {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
        return param_info.param.name;
    }
};

// Shows a parameterised case by its name instead of its bytes.
template <typename Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace bitstring::testing
