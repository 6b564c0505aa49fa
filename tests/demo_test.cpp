// The demonstration program, run whole on the headless PC.
#include <gtest/gtest.h>

#include "console.h"
#include "demo.h"
#include "front.h"
#include "harness.h"
#include "runtime.h"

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

// A pass's draws, 1-based as the body keeps them.
struct Pass {
    int16_t column = 0, row = 0;
    uint8_t foreground = 0;
};

// The attributes after `passes` passes of the demo's loop from `seed`, as
// hexadecimal digits, rows separated by line ends: the banner's cyan, each
// pass drawing column, row and foreground in that order. Also the state and
// the last pass's draws.
std::string model_attribute_rows(uint32_t seed, int passes, uint32_t* final_state, Pass* last) {
    std::string rows(25 * 81 - 1, '3');
    for (int row = 0; row < 24; ++row) rows[row * 81 + 80] = '\n';
    ModelGenerator generator{seed};
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t column = generator.below(80);
        const uint32_t row = generator.below(25);
        const uint32_t foreground = generator.below(15) + 1;
        rows[row * 81 + column] = "0123456789abcdef"[foreground];
        *last = Pass{static_cast<int16_t>(column + 1), static_cast<int16_t>(row + 1),
                     static_cast<uint8_t>(foreground)};
    }
    *final_state = generator.state;
    return rows;
}

// The generator's state and the body's working values as it halts, before
// the exit handler.
struct Working {
    uint32_t seed;
    Pass cell;
    uint8_t background, attribute;
};
Working* working_at_halt;

void demo_noting_its_values_at_halt(Working& seen) {
    start_up();
    working_at_halt = &seen;
    unit_hook = exit_hook;
    exit_hook = [] {
        *working_at_halt = Working{random_seed, Pass{cell_column, cell_row, cell_foreground},
                                   cell_background, cell_attribute};
        exit_hook = unit_hook;
    };
    demo_body();
}

TEST(Demo, AfterNPassesTheScreenIsTheGeneratorsFromTheClocksSeed) {
    Legend legend;
    for (uint8_t attribute = 1; attribute <= 15; ++attribute)
        legend[attribute] = "0123456789abcdef"[attribute];
    for (const int passes : {0, 1, 2, 3, 5000}) {
        PcSetup setup;
        setup.fixed_clock = true; // the seed is CH:CL:DH:DL = hour, minute, second, hundredths
        setup.hour = 13;
        setup.minute = 37;
        setup.second = 42;
        setup.hundredths = 59;
        const uint32_t seed = 0x0D252A3Bu;
        // The loop's poll number passes + 1 is the first to find the key.
        setup.keys = {typed(key('q', 0x10), static_cast<uint32_t>(passes + 1))};
        const auto result = run<Working>(demo_noting_its_values_at_halt, setup);
        uint32_t final_state = 0;
        Pass last;
        const std::string expected = model_attribute_rows(seed, passes, &final_state, &last);
        EXPECT_SCREEN(attribute_crop(*result.state, 1, 1, 80, 25, legend), expected)
            << passes << " passes";
        EXPECT_EQ(result.seen.seed, final_state) << passes << " passes";
        EXPECT_EQ(result.state->key_polls, static_cast<uint32_t>(passes + 1));
        // The working values are the last pass's; with none, the row is the
        // banner's counter, 24.
        if (passes == 0) {
            EXPECT_EQ(result.seen.cell.row, 24);
            continue;
        }
        EXPECT_EQ(result.seen.cell.column, last.column) << passes << " passes";
        EXPECT_EQ(result.seen.cell.row, last.row) << passes << " passes";
        EXPECT_EQ(result.seen.cell.foreground, last.foreground) << passes << " passes";
        EXPECT_EQ(result.seen.background, 0);
        EXPECT_EQ(result.seen.attribute, last.foreground) << passes << " passes";
    }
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
        host::pc_ask_break(); // as the terminal's Ctrl-C would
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
