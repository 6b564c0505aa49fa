// Each example program, run headless.
#include <gtest/gtest.h>

#include "harness.h"
#include "screen_program.h"

void frames_and_titles();
void halt_with_code();
void divide_by_zero();
void exit_message_example();

using namespace harness;

namespace {

PcSetup one_key() {
    PcSetup setup;
    setup.keys = {typed(key('\r', 0x1C))};
    return setup;
}

TEST(Examples, FramesAndTitlesDrawsItsBoxesAndEndsOnAKey) {
    const auto result = run([] { run_screen_program(frames_and_titles); }, one_key());
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(cells(*result.state, 5, 3, 4), "╔═══");
    EXPECT_EQ(cells(*result.state, 9, 6, 3), "┌──");
    EXPECT_EQ(cells(*result.state, 43, 12, 18), "+---------- Plain ");
    EXPECT_EQ(cells(*result.state, 31, 3, 19), " Frames and titles ");
    EXPECT_EQ(result.state->keys_left_count, 0);
}

TEST(Examples, HaltWithCodeShowsTheBlueReport) {
    const auto result = run([] { run_screen_program(halt_with_code); });
    EXPECT_EQ(result.exit_code, 42);
    EXPECT_EQ(cells(*result.state, 11, 11, 14), "Exit Code = 42");
    EXPECT_EQ(attribute_at(*result.state, 11, 11), 0x1F);
}

TEST(Examples, DivideByZeroShowsTheRedReportAndTakesAKey) {
    const auto result = run([] { run_screen_program(divide_by_zero); }, one_key());
    EXPECT_EQ(result.exit_code, 200);
    EXPECT_EQ(cells(*result.state, 11, 11, 19), "Fatal Error 200 at ");
    EXPECT_EQ(cells(*result.state, 11, 12, 14), "Press a key...");
    EXPECT_EQ(attribute_at(*result.state, 11, 11), 0x4F);
    EXPECT_EQ(result.state->keys_left_count, 0);
    EXPECT_EQ(text_row(*result.state, 1).substr(0, 23), "Dividing 100 by zero...");
    EXPECT_EQ(text_row(*result.state, 2).substr(0, 5), "     ");
}

TEST(Examples, ExitMessageIsWrittenInsideTheReport) {
    const auto result = run([] { run_screen_program(exit_message_example); });
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(cells(*result.state, 11, 12, 53),
              "The settings could not be saved; nothing was changed.");
}

} // namespace
