// SPDX-License-Identifier: MIT
// The row of a parameterised test's table, named, so that a failure and the instantiated test
// carry the row's name:
//   using TextCase = testsupport::Case<QString, QString>;
//   INSTANTIATE_TEST_SUITE_P(Cases, MenuText, testing::Values(TextCase{"fits", ...}, ...),
//                            testsupport::CaseName());
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

// One row: its name, what goes in, and what should come out.
template <typename Input, typename Expected>
struct Case
{
    const char* name;
    Input input;
    Expected expected;
};

// Failure messages name the row rather than dump its bytes.
template <typename Input, typename Expected>
void PrintTo(const Case<Input, Expected>& row, std::ostream* out)
{
    *out << row.name;
}

// The name of each instantiated test: its row's.
struct CaseName
{
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return info.param.name;
    }
};

} // namespace testsupport
