// The demonstration program, run whole on the headless PC.
#include <gtest/gtest.h>

#include "console.h"
#include "demo.h"
#include "front.h"
#include "harness.h"
#include "runtime.h"

#include <cstdio>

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

// The generator as its documentation states it, written out apart from the
// run time: a 32-bit linear congruential step (times 134775813, plus 1), and
// a draw below n as the high half of the 64-bit product of the state and n.
struct ModelGenerator {
    uint32_t state;
    uint32_t below(uint32_t n) {
        state = static_cast<uint32_t>(uint64_t{state} * 134775813u + 1u);
        return static_cast<uint32_t>((uint64_t{state} * n) >> 32);
    }
};

// The attributes after `passes` passes of the demo's loop from `seed`, as
// hexadecimal digits: the banner's cyan, each pass drawing column, row and
// foreground in that order.
std::string model_attribute_rows(uint32_t seed, int passes, uint32_t* final_state) {
    std::string rows(25 * 81, '3');
    for (int row = 0; row < 25; ++row) rows[row * 81 + 80] = '\n';
    ModelGenerator generator{seed};
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t column = generator.below(80);
        const uint32_t row = generator.below(25);
        const uint32_t foreground = generator.below(15) + 1;
        rows[row * 81 + column] = "0123456789abcdef"[foreground];
    }
    *final_state = generator.state;
    return rows;
}

void demo_noting_the_seed_at_halt() {
    start_up();
    unit_hook = exit_hook;
    exit_hook = [] {
        char seed[16];
        std::snprintf(seed, sizeof seed, "%08x", static_cast<unsigned>(random_seed));
        headless_note(seed);
        exit_hook = unit_hook;
    };
    demo_body();
}

TEST(Demo, AfterNPassesTheScreenIsTheGeneratorsFromTheClocksSeed) {
    Legend legend;
    for (uint8_t attribute = 1; attribute <= 15; ++attribute)
        legend[attribute] = "0123456789abcdef"[attribute];
    for (const int passes : {1, 2, 3, 5000}) {
        PcSetup setup;
        setup.fixed_clock = true; // the seed is CH:CL:DH:DL = hour, minute, second, hundredths
        setup.hour = 13;
        setup.minute = 37;
        setup.second = 42;
        setup.hundredths = 59;
        const uint32_t seed = 0x0D252A3Bu;
        // The loop's poll number passes + 1 is the first to find the key.
        setup.keys = {typed(key('q', 0x10), static_cast<uint32_t>(passes + 1))};
        const auto result = run(demo_noting_the_seed_at_halt, setup);
        uint32_t final_state = 0;
        const std::string expected = model_attribute_rows(seed, passes, &final_state);
        EXPECT_EQ(attribute_rows(*result.state, 1, 25, legend), expected) << passes << " passes";
        char noted[16];
        std::snprintf(noted, sizeof noted, "%08x\n", static_cast<unsigned>(final_state));
        EXPECT_EQ(result.notes, noted) << passes << " passes";
        EXPECT_EQ(result.state->key_polls, static_cast<uint32_t>(passes + 1));
    }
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
