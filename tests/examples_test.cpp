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

const Legend colours{{0x07, '.'}, {0x17, 'b'}, {0x1F, 'B'}, {0x3E, 'c'}, {0x4F, 'R'}};

PcSetup one_key() {
    return with_keys({typed(key('\r', 0x1C))});
}

TEST(Examples, FramesAndTitlesDrawsItsBoxesAndEndsOnAKey) {
    const auto result = run([] { run_screen_program(frames_and_titles); }, one_key());
    EXPECT_EQ(result.exit_code, 0);
    const char* const screen =
        "                                                                                \n"
        "                                                                                \n"
        "    ╔═════════════════════════ Frames and titles ══════════════════════════╗    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║   ┌───────── Single ───────────┐    +----------------------------+   ║    \n"
        "    ║   │                            │    |                            |   ║    \n"
        "    ║   │                            │    |                            |   ║    \n"
        "    ║   │ Six characters make a frame.    |                            |   ║    \n"
        "    ║   │                            │    |                            |   ║    \n"
        "    ║   │                            │    |                            |   ║    \n"
        "    ║   └────────────────────────────┘    +---------- Plain -----------+   ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ╚════════════════════════ Press a key to end ══════════════════════════╝    \n"
        "                                                                                \n"
        "                                                                                \n"
        "                                                                                ";
    EXPECT_SCREEN(whole_screen(*result.state), screen);
    const char* const screen_colours =
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
        "bbbbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbccccccccccccccccccccccccccccccbbbbRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBbbbb\n"
        "bbbbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbbbb\n"
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 1, 80, 25, colours), screen_colours);
    EXPECT_EQ(result.state->keys_left_count, 0);
}

TEST(Examples, HaltWithCodeShowsTheBlueReport) {
    const auto result = run([] { run_screen_program(halt_with_code); });
    EXPECT_EQ(result.exit_code, 42);
    const char* const report = "╔═════════════════════ Program Halted ══════════════════════╗\n"
                               "║Exit Code = 42                                             ║\n"
                               "║                                                           ║";
    EXPECT_SCREEN(crop(*result.state, 10, 10, 70, 12), report);
    EXPECT_SCREEN(attribute_crop(*result.state, 9, 10, 71, 10, colours),
                  ".BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.");
}

TEST(Examples, DivideByZeroShowsTheRedReportAndTakesAKey) {
    const auto result = run([] { run_screen_program(divide_by_zero); }, one_key());
    EXPECT_EQ(result.exit_code, 200);
    EXPECT_SCREEN(crop(*result.state, 11, 11, 29, 12), "Fatal Error 200 at \n"
                                                       "Press a key...     ");
    EXPECT_SCREEN(attribute_crop(*result.state, 9, 10, 71, 10, colours),
                  ".RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.");
    EXPECT_EQ(result.state->keys_left_count, 0);
    EXPECT_SCREEN(crop(*result.state, 1, 1, 24, 2), "Dividing 100 by zero... \n"
                                                    "                        ");
}

TEST(Examples, ExitMessageIsWrittenInsideTheReport) {
    const auto result = run([] { run_screen_program(exit_message_example); });
    EXPECT_EQ(result.exit_code, 3);
    const char* const report = "╔═════════════════════ Program Halted ══════════════════════╗\n"
                               "║Exit Code = 3                                              ║\n"
                               "║The settings could not be saved; nothing was changed.      ║\n"
                               "║                                                           ║";
    EXPECT_SCREEN(crop(*result.state, 10, 10, 70, 13), report);
}

} // namespace
