// Names for parameterised test cases, made from the text each case prints as.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quindle::testsupport {

// A case's text as a test name: its words joined in camel case, with every character a test name
// may not hold taken as a break between words ("part of the settings" is "PartOfTheSettings",
// ":/pictures/screen.bmp" is "PicturesScreenBmp").
inline std::string casename(std::string_view text) {
    std::string name;
    bool wordstart = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) {
            wordstart = true;
            continue;
        }
        name += wordstart ? char(std::toupper(u)) : c;
        wordstart = false;
    }
    return name.empty() ? std::string("Unnamed") : name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: each case by its PrintTo text, so a failing
// case names itself in the test's name as well as in its message.
struct PrintedName {
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return casename(::testing::PrintToString(info.param));
    }
};

} // namespace quindle::testsupport
