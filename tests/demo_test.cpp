// The demonstration program, run whole on the headless PC.
#include <gtest/gtest.h>

#include "console.h"
#include "demo.h"
#include "front.h"
#include "harness.h"

using namespace harness;

namespace {

const std::string banner =
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    ";
const std::string blank_row(80, ' ');

ExitHook unit_hook;

// The demo with a look at the PC as the body halts, before the exit handler.
void demo_seen_at_halt() {
    start_up();
    unit_hook = exit_hook;
    exit_hook = [] {
        headless_checkpoint();
        headless_note(text_attribute == startup_attribute ? "start-up attribute" : "other");
        exit_hook = unit_hook;
    };
    demo_body();
}

PcSetup with_keys(std::vector<ScriptedKey> keys) {
    PcSetup setup;
    setup.keys = std::move(keys);
    return setup;
}

void expect_banner_characters(const PcState& state) {
    for (int row = 1; row <= 24; ++row) ASSERT_EQ(text_row(state, row), banner) << "row " << row;
    EXPECT_EQ(text_row(state, 25), blank_row);
}

TEST(Demo, AtTheHaltTheBannerStandsRecolouredAndTheCursorIsBackOnRow25) {
    const auto result = run(demo_seen_at_halt, with_keys({typed(key('q', 0x10), 20000)}));
    ASSERT_TRUE(result.checkpoint);
    const PcState& halt = *result.checkpoint;
    expect_banner_characters(halt);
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
    EXPECT_EQ(result.notes, "start-up attribute\n");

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
        expect_banner_characters(*result.state);
        const std::string cyan(80, 'c');
        EXPECT_EQ(attribute_rows(*result.state, 1, 25, {{0x03, 'c'}}), [&] {
            std::string rows;
            for (int i = 0; i < 25; ++i) rows += cyan + "\n";
            return rows;
        }());
        EXPECT_EQ(result.exit_code, 0);
        ASSERT_EQ(result.state->keys_left_count, 1);
        EXPECT_EQ(result.state->keys_left[0], stopper);
    }
}

TEST(Demo, ACtrlBreakInTheLoopIsOnlyNotedThenEndsWith255AfterTheNextKey) {
    const auto result =
        run(demo_seen_at_halt, with_keys({ctrl_break(500), typed(key('a', 0x1E), 3000)}));
    ASSERT_TRUE(result.checkpoint); // the loop ran on to the key; the body halted with 0
    EXPECT_GE(result.checkpoint->key_polls, 3000u);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(text_row(*result.state, 1).substr(0, 8), "^Cmrel N");
    EXPECT_EQ(attribute_at(*result.state, 1, 1), 0x07); // the start-up attribute
    EXPECT_EQ(attribute_at(*result.state, 2, 1), 0x07);
    EXPECT_EQ(result.state->keys_left_count, 0);    // waiting keys are dropped
    EXPECT_EQ(text_row(*result.state, 10), banner); // no report box
    EXPECT_EQ(result.state->cursor_row, 1);
    EXPECT_EQ(result.state->cursor_column, 0);
}

TEST(Demo, ACtrlBreakDuringTheBannerEndsWith255AtTheNextWrite) {
    // The banner writes make no keyboard calls, so a break typed before the first
    // poll is the one a user types while the banner is being written.
    PcSetup setup;
    const auto result = run(
        [] {
            start_up();
            host::pc_ask_break(); // as the terminal's Ctrl-C would
            demo_body();
        },
        setup);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(text_row(*result.state, 1), banner);
    EXPECT_EQ(text_row(*result.state, 2).substr(0, 2), "^C");
    EXPECT_EQ(text_row(*result.state, 3), std::string(80, ' ')); // the fill stopped there
    // The exit handler shows the break as a halt with 255.
    EXPECT_EQ(cells(*result.state, 32, 10, 16), " Program Halted ");
    EXPECT_EQ(cells(*result.state, 11, 11, 16), "Exit Code = 255 ");
    EXPECT_EQ(attribute_at(*result.state, 11, 11), 0x1F);
    EXPECT_EQ(result.state->bells, 0u);
}

} // namespace
