// The demonstration program, run whole on the headless PC.
#include <gtest/gtest.h>

#include "console.h"
#include "demo.h"
#include "front.h"
#include "harness.h"

using namespace harness;

namespace {

const char* const banner =
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    ";

// The demo's screen once the banner is written: 24 rows of it and an empty last row.
const char* const banner_screen =
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
    "                                                                                ";

// The banner's colour, cyan on black, as the attribute legend draws it.
const char* const all_cyan =
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\n"
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc";

// The attributes as the body halts, before the exit handler.
struct AtHalt {
    uint8_t text_attribute, startup_attribute;
};
AtHalt* at_halt;
ExitHook unit_hook;

// The demo with a look at the PC as the body halts, before the exit handler.
void demo_seen_at_halt(AtHalt& seen) {
    start_up();
    at_halt = &seen;
    unit_hook = exit_hook;
    exit_hook = [] {
        headless_checkpoint();
        *at_halt = AtHalt{text_attribute, startup_attribute};
        exit_hook = unit_hook;
    };
    demo_body();
}

TEST(Demo, AtTheHaltTheBannerStandsRecolouredAndTheCursorIsBackOnRow25) {
    const auto result = run<AtHalt>(demo_seen_at_halt, with_keys({typed(key('q', 0x10), 20000)}));
    ASSERT_TRUE(result.checkpoint);
    const PcState& halt = *result.checkpoint;
    EXPECT_SCREEN(whole_screen(halt), banner_screen);
    int recoloured = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const uint8_t attribute = attribute_at(halt, column, row);
            ASSERT_TRUE(attribute >= 0x01 && attribute <= 0x0F)
                << std::hex << int(attribute) << " at " << column << "," << row;
            recoloured += attribute != 0x03;
        }
    EXPECT_GT(recoloured, 1000); // 20000 passes reach most of the 2000 cells
    EXPECT_EQ(halt.cursor_column, 0);
    EXPECT_EQ(halt.cursor_row, 24);
    EXPECT_EQ(halt.cursor_start, 6);
    EXPECT_EQ(halt.cursor_end, 7);
    EXPECT_EQ(result.seen.text_attribute, result.seen.startup_attribute);

    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(result.state->keys_left_count, 1); // the key that stopped the loop waits on
    EXPECT_EQ(result.state->keys_left[0], key('q', 0x10));
    EXPECT_EQ(result.state->cursor_column, 0); // the window reset sends it home
    EXPECT_EQ(result.state->cursor_row, 0);
    EXPECT_EQ(dos_output(*result.state), "");
}

TEST(Demo, AKeyTypedBeforeTheLoopLeavesTheBannerAllCyan) {
    for (const uint16_t stopper : {key('x', 0x2D), extended_key(0x48)}) {
        const auto result = run(demo_program, with_keys({typed(stopper)}));
        EXPECT_SCREEN(whole_screen(*result.state), banner_screen);
        EXPECT_SCREEN(attribute_crop(*result.state, 1, 1, 80, 25, {{0x03, 'c'}}), all_cyan);
        EXPECT_EQ(result.exit_code, 0);
        ASSERT_EQ(result.state->keys_left_count, 1);
        EXPECT_EQ(result.state->keys_left[0], stopper);
    }
}

TEST(Demo, ACtrlBreakInTheLoopIsOnlyNotedThenEndsWith255AfterTheNextKey) {
    const auto result =
        run<AtHalt>(demo_seen_at_halt, with_keys({ctrl_break(500), typed(key('a', 0x1E), 3000)}));
    ASSERT_TRUE(result.checkpoint); // the loop ran on to the key; the body halted with 0
    EXPECT_GE(result.checkpoint->key_polls, 3000u);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_SCREEN(crop(*result.state, 1, 1, 8, 1), "^Cmrel N");
    EXPECT_EQ(attribute_at(*result.state, 1, 1), 0x07); // the start-up attribute
    EXPECT_EQ(attribute_at(*result.state, 2, 1), 0x07);
    EXPECT_EQ(result.state->keys_left_count, 0);   // waiting keys are dropped
    EXPECT_SCREEN(row(*result.state, 10), banner); // no report box
    EXPECT_EQ(result.state->cursor_row, 1);
    EXPECT_EQ(result.state->cursor_column, 0);
}

TEST(Demo, ACtrlBreakDuringTheBannerEndsWith255AtTheNextWrite) {
    // The banner writes make no keyboard calls, so a break typed before the first
    // poll is the one a user types while the banner is being written.
    const auto result = run([] {
        start_up();
        host::break_requested = true; // as the terminal's Ctrl-C would
        demo_body();
    });
    EXPECT_EQ(result.exit_code, 255);
    const char* const screen = // the fill stopped at the break
        "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    \n"
        "^C                                                                              \n"
        "                                                                                ";
    EXPECT_SCREEN(crop(*result.state, 1, 1, 80, 3), screen);
    // The exit handler shows the break as a halt with 255.
    EXPECT_SCREEN(crop(*result.state, 10, 10, 70, 11),
                  "╔═════════════════════ Program Halted ══════════════════════╗\n"
                  "║Exit Code = 255                                            ║");
    EXPECT_EQ(attribute_at(*result.state, 11, 11), 0x1F);
    EXPECT_EQ(result.state->bells, 0u);
}

} // namespace
