// The console's output rules, windows, colours and keys.
#include <gtest/gtest.h>

#include "console.h"
#include "front.h"
#include "harness.h"

using namespace harness;

namespace {

const Legend attributes{{0x07, '.'}, {0x1F, 'B'}, {0x4F, 'R'}, {0x03, 'c'}};

TEST(ConsoleWrite, ControlCharactersWrapAndScrollInsideTheWindow) {
    const auto result = run([] {
        start_up();
        console_set_window(3, 2, 8, 4); // 6 columns, 3 rows
        text_attribute = 0x1F;
        console_clear_window();
        console_write("ab\bX");     // BS steps back over b
        console_write("\b\b\b\bY"); // stops at the left edge
        console_write("\rZ\n");     // CR to the left column; LF only goes down
        console_write("123456789"); // wraps at column 8 into the next row
        console_write_line("\a");   // the bell moves nothing; then CR LF scrolls
        console_write("last");
        halt_program(0);
    });
    const char* const screen =
        "                                                                                \n"
        "   12345                                                                        \n"
        "  6789                                                                          \n"
        "  last                                                                          \n"
        "                                                                                ";
    const char* const colours =
        "................................................................................\n"
        "..BBBBBB........................................................................\n"
        "..BBBBBB........................................................................\n"
        "..BBBBBB........................................................................\n"
        "................................................................................";
    EXPECT_SCREEN(crop(*result.state, 1, 1, 80, 5), screen);
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 1, 80, 5, attributes), colours);
    EXPECT_EQ(result.state->bells, 1u);
}

TEST(ConsoleWrite, TheFirstRowsScrolledOutShowedWhatWasWritten) {
    const auto result = run([] {
        start_up();
        console_set_window(1, 1, 10, 2);
        console_write("ab\bX");
        headless_checkpoint();
        console_write("\b\b\b\bY\rZ");
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.checkpoint, 1, 1, 4, 1), "aX  ");
    EXPECT_SCREEN(crop(*result.state, 1, 1, 4, 1), "ZX  ");
}

TEST(ConsoleWrite, IntegersAreSignedDecimalAtNaturalWidth) {
    const auto result = run([] {
        start_up();
        console_write(int16_t{0}, ' ', int16_t{-1}, ' ', int16_t{300}, ' ', int16_t{-32768}, ' ',
                      int16_t{32767});
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 1, 1, 22, 1), "0 -1 300 -32768 32767 ");
}

TEST(ConsoleWrite, TheHardwareCursorFollowsAtTheEndOfEachWrite) {
    const auto result = run([] {
        start_up();
        console_set_window(11, 11, 69, 14);
        console_write("Press a key...");
        headless_checkpoint();
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.checkpoint, 11, 11, 24, 11), "Press a key...");
    EXPECT_EQ(result.checkpoint->cursor_column, 24); // 0-based: column 25
    EXPECT_EQ(result.checkpoint->cursor_row, 10);
}

TEST(ConsoleWindow, BadCornersAreIgnoredAndGoodOnesMoveTheCursorHome) {
    struct Case {
        uint8_t left, top, right, bottom;
        bool taken;
    };
    for (const Case c :
         {Case{1, 1, 80, 25, true}, Case{10, 10, 70, 15, true}, Case{5, 5, 6, 6, true},
          Case{0, 1, 80, 25, false}, Case{1, 0, 80, 25, false}, Case{1, 1, 81, 25, false},
          Case{1, 1, 80, 26, false}, Case{6, 1, 5, 25, false}, Case{1, 6, 80, 5, false}}) {
        const auto result = run<ScreenPosition>([c](ScreenPosition& top_left) {
            start_up();
            console_set_window(20, 20, 30, 22);
            console_set_window(c.left, c.top, c.right, c.bottom);
            top_left = window_top_left;
            console_write('*');
            halt_program(0);
        });
        const int column = c.taken ? c.left : 20, row = c.taken ? c.top : 20;
        EXPECT_EQ(result.seen.column, column - 1)
            << int(c.left) << "," << int(c.top) << "," << int(c.right) << "," << int(c.bottom);
        EXPECT_EQ(result.seen.row, row - 1);
        EXPECT_EQ(character_at(*result.state, column, row), '*');
    }
}

TEST(ConsoleWindow, MovesAreWindowRelativeAndIgnoredOutsideIt) {
    const auto result = run([] {
        start_up();
        console_set_window(10, 5, 19, 9);
        console_move_cursor(3, 2);
        console_write('a');         // absolute (12, 6)
        console_move_cursor(11, 1); // past the right edge: ignored
        console_write('b');
        console_move_cursor(1, 6); // past the bottom: ignored
        console_write('c');
        console_move_cursor(0, 1);
        console_write('d');
        console_move_cursor(10, 4); // the right edge: the cursor wraps to the next row
        console_write('e');
        console_write('f');
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 10, 5, 19, 9), "          \n"
                                                     "  abcd    \n"
                                                     "          \n"
                                                     "         e\n"
                                                     "f         ");
}

TEST(ConsoleCursor, PositionIsWindowRelativeAndFollowsWritesWrapsAndMoves) {
    struct Seen {
        uint8_t column[5], row[5];
    };
    const auto result = run<Seen>([](Seen& seen) {
        start_up();
        int i = 0;
        const auto note = [&] {
            seen.column[i] = console_cursor_column();
            seen.row[i++] = console_cursor_row();
        };
        note();                           // (1,1) of the whole screen
        console_set_window(11, 6, 20, 9); // 10 columns, 4 rows
        note();                           // its top-left
        console_write("abc");
        note();
        console_write("defghij"); // fills the row: the cursor wraps
        note();
        console_move_cursor(10, 4);
        note();
        halt_program(0);
    });
    const uint8_t columns[] = {1, 1, 4, 1, 10}, rows[] = {1, 1, 1, 2, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(result.seen.column[i], columns[i]) << "step " << i;
        EXPECT_EQ(result.seen.row[i], rows[i]) << "step " << i;
    }
}

TEST(ConsoleCursor, ClearLineEndBlanksToTheWindowsEdgeAndLeavesTheCursor) {
    const auto result = run([] {
        start_up();
        text_attribute = 0x1F;
        for (int i = 0; i < 3; ++i) console_write_line("################################");
        console_set_window(5, 1, 14, 3); // 10 columns
        text_attribute = 0x4F;
        console_move_cursor(4, 2);
        console_clear_line_end();
        console_write('X'); // where the cursor stayed
        console_move_cursor(10, 3);
        console_clear_line_end(); // the window's last column only
        console_move_cursor(1, 1);
        console_clear_line_end(); // the whole window row
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 1, 1, 18, 3), "####          ####\n"
                                                    "#######X      ####\n"
                                                    "############# ####");
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 1, 18, 3, attributes), "BBBBRRRRRRRRRRBBBB\n"
                                                                          "BBBBBBBRRRRRRRBBBB\n"
                                                                          "BBBBBBBBBBBBBRBBBB");
}

// Corners a program writes itself are fitted into the screen at the next
// console operation, and the cursor into the window: nothing is written
// past the screen's edge and no loop runs past it.
TEST(ConsoleWindow, CornersWrittenPastTheScreenOrInsideOutAreFittedIntoIt) {
    struct Seen {
        uint8_t column, row;
    };
    const auto result = run<Seen>([](Seen& seen) {
        start_up();
        text_attribute = 0x1F;
        console_clear_window();
        console_set_window(71, 22, 75, 23);
        window_bottom_right = ScreenPosition{255, 255}; // past the screen: to (80, 25)
        text_attribute = 0x4F;
        console_clear_window();
        console_write("Fit");
        window_top_left = ScreenPosition{77, 24};    // inside out: (11, 4) alone, its
        window_bottom_right = ScreenPosition{10, 3}; // bottom-right corner's column and row
        text_attribute = 0x07;
        console_clear_window();
        window_top_left = ScreenPosition{0, 0}; // (1, 1)-(6, 2), the cursor outside it
        window_bottom_right = ScreenPosition{5, 1};
        seen.column = console_cursor_column();
        seen.row = console_cursor_row();
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 69, 21, 80, 25), "            \n"
                                                       "  Fit       \n"
                                                       "            \n"
                                                       "            \n"
                                                       "            ");
    EXPECT_SCREEN(attribute_crop(*result.state, 69, 21, 80, 25, attributes), "BBBBBBBBBBBB\n"
                                                                             "BBRRRRRRRRRR\n"
                                                                             "BBRRRRRRRRRR\n"
                                                                             "BBRRRRRRRRRR\n"
                                                                             "BBRRRRRRRRRR");
    EXPECT_SCREEN(attribute_crop(*result.state, 9, 3, 13, 5, attributes), "BBBBB\n"
                                                                          "BB.BB\n"
                                                                          "BBBBB");
    EXPECT_EQ(result.seen.column, 6); // moved into the window, from (11, 4)
    EXPECT_EQ(result.seen.row, 2);
}

TEST(ConsoleColours, ForegroundAndBackgroundKeepTheOtherBits) {
    struct Case {
        uint8_t before;
        bool foreground;
        uint8_t colour, after;
    };
    for (const Case c :
         {Case{0x9E, true, 3, 0x13}, Case{0x1E, true, 20, 0x94}, Case{0x07, true, 15, 0x0F},
          Case{0x9E, false, 4, 0xCE}, Case{0x0F, false, 9, 0x1F}}) {
        text_attribute = c.before;
        if (c.foreground)
            console_set_foreground(c.colour);
        else
            console_set_background(c.colour);
        EXPECT_EQ(text_attribute, c.after) << std::hex << int(c.before) << " " << int(c.colour);
    }
}

TEST(ConsoleStartup, SelectsColourTextInAGraphicsMode) {
    PcSetup setup;
    setup.video_mode = 0x12;
    setup.fill_attribute = 0x9E;
    const auto result = run<uint8_t>(
        [](uint8_t& attribute) {
            start_up();
            attribute = startup_attribute;
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.seen, 0x07); // the new mode cleared the screen
    EXPECT_EQ(result.state->video_mode, 3);
}

TEST(ConsoleStartup, TakesTheAttributeUnderTheCursorWithoutBlink) {
    PcSetup setup;
    setup.fill_attribute = 0x9E;
    struct Attributes {
        uint8_t at_startup, text;
    };
    const auto result = run<Attributes>(
        [](Attributes& seen) {
            start_up();
            seen = Attributes{startup_attribute, text_attribute};
            console_clear_window();
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.seen.at_startup, 0x1E);
    EXPECT_EQ(result.seen.text, 0x1E);
    EXPECT_EQ(attribute_at(*result.state, 80, 25), 0x1E);
}

TEST(ConsoleKeys, ExtendedKeysComeAsZeroThenScanCodeAndWaitingTakesNothing) {
    struct Keys {
        bool waiting_before;  // asked twice
        uint8_t first;        // the extended key's 0
        bool waiting_between; // the scan code still waits
        uint8_t second, third;
        bool waiting_after;
    };
    const auto result = run<Keys>(
        [](Keys& seen) {
            start_up();
            seen.waiting_before = console_key_waiting() && console_key_waiting();
            seen.first = console_wait_key();
            seen.waiting_between = console_key_waiting();
            seen.second = console_wait_key();
            seen.third = console_wait_key();
            seen.waiting_after = console_key_waiting();
            halt_program(0);
        },
        with_keys({typed(extended_key(0x48)), typed(key('a', 0x1E))}));
    EXPECT_TRUE(result.seen.waiting_before);
    EXPECT_EQ(result.seen.first, 0x00);
    EXPECT_TRUE(result.seen.waiting_between);
    EXPECT_EQ(result.seen.second, 0x48);
    EXPECT_EQ(result.seen.third, 'a');
    EXPECT_FALSE(result.seen.waiting_after);
    EXPECT_EQ(result.state->keys_left_count, 0);
}

} // namespace

namespace {

TEST(ConsoleKeys, ABreakTypedBeforeAKeyReadEndsTheReadAtOnceWith255) {
    const auto result = run<bool>(
        [](bool& read_returned) {
            start_up();
            host::pc_ask_break(); // Ctrl-C on the terminal, before the read
            console_wait_key();
            read_returned = true;
        },
        with_keys({typed(key('a', 0x1E), 50)})); // typed well after the break
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_FALSE(result.seen);
    EXPECT_SCREEN(crop(*result.state, 1, 1, 3, 1), "^C ");
    EXPECT_EQ(result.state->keys_left_count, 1); // the later key was not waited for
}

} // namespace
