// SPDX-License-Identifier: MIT
// The names by which the cases of a table of parameterised tests show in
// CTest, made from the text that says what each case is.
#ifndef TESTS_CASENAME_H
#define TESTS_CASENAME_H

#include <string>

#include "gtest/gtest.h"

namespace testing_support {

// `what` as a test's name, which takes letters, digits and underscores only:
// each run of other characters becomes one underscore, and none stands at
// either end. "a size of 2 GiB - 1" is "a_size_of_2_GiB_1".
inline std::string caseName(const std::string& what) {
    std::string name;
    bool gap = false;
    for (const char c : what) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = !name.empty();
            continue;
        }
        if (gap) {
            name += '_';
            gap = false;
        }
        name += c;
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a case with a `what`.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.what);
    }
};

}  // namespace testing_support

#endif
