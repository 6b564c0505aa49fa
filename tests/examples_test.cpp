// Each example program, run headless.
#include <gtest/gtest.h>

#include "harness.h"
#include "keys.h"
#include "screen_program.h"

void frames_and_titles();
void halt_with_code();
void divide_by_zero();
void exit_message_example();
void number_table();
void form();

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
        "    ║   │ Six characters make        │    | Any six will do: +-+++|    |   ║    \n"
        "    ║   │ a frame: ┌─┐└┘│            │    |                            |   ║    \n"
        "    ║   │ corners, edges, sides.     │    | Its title sits below.      |   ║    \n"
        "    ║   │                            │    |                            |   ║    \n"
        "    ║   └────────────────────────────┘    +---------- Plain -----------+   ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║                                                                      ║    \n"
        "    ║       Titles are centred on the row they are given, inside           ║    \n"
        "    ║       the console window, in the colours of the moment.              ║    \n"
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
        "bbbbBbbbbbbbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbBbbbb\n"
        "bbbbBbbbbbbbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbbbbBbbbb\n"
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

TEST(Examples, NumberTableMovesItsHighlightByTheArrowKeysAndDrawsTheLastRowWithoutAScroll) {
    const auto result =
        run([] { run_screen_program(number_table); },
            with_keys({typed(extended_key(scan_down)), typed(extended_key(scan_down)),
                       typed(extended_key(scan_end)), typed(extended_key(scan_up)),
                       typed(extended_key(scan_up)), typed(key('\r', 0x1C))}));
    EXPECT_EQ(result.exit_code, 0);
    const char* const table = "╔════════════ ≡ Numbers ≡ ═════════════╗\n"
                              "║  #       decimal  hexadecimal        ║\n"
                              "║                                      ║\n"
                              "║  1             0     00000000        ║\n"
                              "║  2             7     00000007        ║\n"
                              "║  3            -1     FFFFFFFF        ║\n"
                              "║  4           255     000000FF        ║\n"
                              "║  5          4096     00001000        ║\n"
                              "║  6         65535     0000FFFF        ║\n"
                              "║  7        -32768     FFFF8000        ║\n"
                              "║  8        100000     000186A0        ║\n"
                              "║  9    2147483647     7FFFFFFF        ║\n"
                              "║ 10   -2147483648     80000000        ║\n"
                              "║                                      ║\n"
                              "║ Row 8 of 10: 100000                  ║\n"
                              "╚══════════════════════════════════════╝";
    EXPECT_SCREEN(crop(*result.state, 21, 4, 60, 19), table);
    // Row 8 chosen (down, down, End, up, up), inside the frame's edges.
    const Legend table_colours{{0x1F, 'B'}, {0x30, 'c'}};
    EXPECT_SCREEN(attribute_crop(*result.state, 21, 13, 60, 15, table_colours),
                  "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n"
                  "BBccccccccccccccccccccccccccccccccccccBB\n"
                  "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
    EXPECT_SCREEN(row(*result.state, 25), " ↑↓ Choose   Home/End First/Last   Enter/Esc End"
                                          "                               ♫");
    EXPECT_SCREEN(
        attribute_crop(*result.state, 1, 24, 80, 25, {{0x1F, 'B'}, {0x70, 'g'}, {0x74, 'r'}}),
        "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n"
        "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggr");
}

TEST(Examples, TheFormReadsItsFieldsWithTheLineEditorAndAsksAgainForAMalformedAge) {
    const std::vector<uint16_t> name_and_town = {key('A'),
                                                 key('n'),
                                                 key('m'),
                                                 key('\b', 0x0E),
                                                 key('n'),
                                                 key('\r', 0x1C),
                                                 key('r'),
                                                 key('o'),
                                                 key('m'),
                                                 key('e'),
                                                 extended_key(scan_home),
                                                 extended_key(scan_insert),
                                                 key('R'),
                                                 key('\r', 0x1C)};
    std::vector<uint16_t> malformed = name_and_town;
    malformed.insert(malformed.end(), {key('4'), key('x'), key('\r', 0x1C)});
    // Its keys run out: the form waits for the age again.
    const auto asked_again =
        host::run_headless([] { run_screen_program(form); }, with_keys(waited_for(malformed)));
    EXPECT_TRUE(asked_again.stuck);
    EXPECT_SCREEN(crop(*asked_again.state, 16, 10, 65, 14),
                  "║  Town:  Rome                                   ║\n"
                  "║                                                ║\n"
                  "║  Age:                                          ║\n"
                  "║                                                ║\n"
                  "║  The age is a whole number, please.            ║");
    EXPECT_EQ(asked_again.state->cursor_column, 25); // at the age field's start
    EXPECT_EQ(asked_again.state->cursor_row, 11);

    std::vector<uint16_t> all = malformed;
    all.insert(all.end(), {key('4'), key('2'), key('\r', 0x1C)});
    const auto result = run([] { run_screen_program(form); }, with_keys(waited_for(all)));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_SCREEN(crop(*result.state, 16, 6, 65, 17),
                  "╔════════════════════ Form ══════════════════════╗\n"
                  "║                                                ║\n"
                  "║  Name:  Ann                                    ║\n"
                  "║                                                ║\n"
                  "║  Town:  Rome                                   ║\n"
                  "║                                                ║\n"
                  "║  Age:   42                                     ║\n"
                  "║                                                ║\n"
                  "║  Thank you, Ann                                ║\n"
                  "║  of Rome, aged 42.                             ║\n"
                  "║                                                ║\n"
                  "╚════════════════════════════════════════════════╝");
    // The fields in black on cyan, a cell longer than each takes.
    EXPECT_SCREEN(attribute_crop(*result.state, 16, 8, 65, 12, {{0x1F, 'B'}, {0x30, 'c'}}),
                  "BBBBBBBBBBcccccccccccccccccccccBBBBBBBBBBBBBBBBBBB\n"
                  "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n"
                  "BBBBBBBBBBcccccccccccccccccccccBBBBBBBBBBBBBBBBBBB\n"
                  "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n"
                  "BBBBBBBBBBccccBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
}

} // namespace
