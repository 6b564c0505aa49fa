// Screen expectations for GoogleTest over headless runs (<textscreen/headless.h>):
//
//     const auto result = textscreen::headless::run(body);
//     EXPECT_SCREEN(crop(result.screen, 1, 1, 4, 2), "╔══╗\n"
//                                                   "╚══╝");
//
// A crop that differs fails the test with its rows and the expected ones,
// and leaves a picture of the whole screen in screen-failures/ of the working
// directory (CTest's: the test's build folder), named after the test.
#pragma once

#include <textscreen/version.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <textscreen/headless.h>

#define EXPECT_SCREEN(crop, expected)                                                              \
    EXPECT_PRED_FORMAT2(::textscreen::headless::gtest_screen_matches, crop, expected)
#define ASSERT_SCREEN(crop, expected)                                                              \
    ASSERT_PRED_FORMAT2(::textscreen::headless::gtest_screen_matches, crop, expected)

namespace textscreen::headless {

inline testing::AssertionResult gtest_screen_matches(const char* crop_expression, const char*,
                                                     const Crop& crop, std::string_view expected) {
    if (crop.text == expected) return testing::AssertionSuccess();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test == nullptr
                                 ? "outside_a_test"
                                 : std::string(test->test_suite_name()) + "." + test->name();
    return testing::AssertionFailure()
           << crop_expression << " differs from the picture. "
           << screen_mismatch(crop, expected, failure_picture_name(name));
}

} // namespace textscreen::headless
