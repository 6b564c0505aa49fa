// Frames and centred titles inside the console window.
#include <gtest/gtest.h>

#include <cstring>

#include "console.h"
#include "frame.h"
#include "harness.h"

using namespace harness;

namespace {

// A frame drawn in a 10x5 window at columns 11-20, rows 3-7, over a screen of dots.
std::unique_ptr<PcState> frame_screen(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    auto result = run([=] {
        start_up();
        for (int i = 0; i < 80 * 6; ++i) console_write('.');
        console_set_window(11, 3, 20, 7);
        text_attribute = 0x1F;
        console_move_cursor(4, 3);
        draw_frame(left, top, right, bottom);
        headless_checkpoint(); // the cursor, before the exit handler moves it
        halt_program(0);
    });
    EXPECT_EQ(result.checkpoint->cursor_column, 13) << "the cursor moved";
    EXPECT_EQ(result.checkpoint->cursor_row, 4);
    return std::move(result.state);
}

TEST(DrawFrame, InvalidCornersDrawNothingAtAll) {
    const auto nothing = frame_screen(0, 0, 0, 0);
    EXPECT_SCREEN(
        crop(*nothing, 1, 6, 80, 7),
        "................................................................................\n"
        "                                                                                ");
    struct Case {
        uint8_t left, top, right, bottom;
    };
    for (const Case c : {Case{3, 1, 3, 4}, Case{1, 2, 5, 2}, Case{0, 1, 5, 4}, Case{1, 0, 5, 4},
                         Case{1, 1, 11, 4}, Case{1, 1, 5, 6}, Case{5, 1, 2, 4}, Case{2, 4, 5, 1}}) {
        const auto screen = frame_screen(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(0, std::memcmp(screen->video, nothing->video, PcState::video_size))
            << int(c.left) << "," << int(c.top) << "," << int(c.right) << "," << int(c.bottom);
    }
}

TEST(DrawFrame, TwoByTwoDrawsOnlyTheCorners) {
    const auto screen = frame_screen(1, 1, 2, 2);
    EXPECT_SCREEN(crop(*screen, 10, 2, 13, 5), "....\n"
                                               ".╔╗.\n"
                                               ".╚╝.\n"
                                               "....");
}

TEST(DrawFrame, AWholeWindowFrameLiesOnItsOutermostCellsAndLeavesTheInsideAlone) {
    const auto screen = frame_screen(1, 1, 10, 5);
    const char* const picture =
        "................................................................................\n"
        "..........╔════════╗............................................................\n"
        "..........║........║............................................................\n"
        "..........║........║............................................................\n"
        "..........║........║............................................................\n"
        "          ╚════════╝                                                            \n"
        "                                                                                ";
    EXPECT_SCREEN(crop(*screen, 1, 2, 80, 8), picture);
    const char* const colours =
        "..........BBBBBBBBBB............................................................\n"
        "..........B........B............................................................\n"
        "..........B........B............................................................\n"
        "..........B........B............................................................\n"
        "..........BBBBBBBBBB............................................................";
    EXPECT_SCREEN(attribute_crop(*screen, 1, 3, 80, 7, {{0x07, '.'}, {0x1F, 'B'}}), colours);
}

TEST(DrawFrame, AShortFrameCharsAssignmentKeepsTheLaterPositions) {
    const auto result = run<uint8_t>([](uint8_t& length) {
        start_up();
        assign(frame_chars, "\xDA\xC4\xBF"); // ┌─┐ over the double-line set
        draw_frame(1, 1, 4, 3);
        length = frame_chars.length;
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 1, 1, 5, 3), "┌──┐ \n"
                                                   "║  ║ \n"
                                                   "╚──╝ ");
    EXPECT_EQ(result.seen, 3);
}

// centre_title in a window of `width` columns at the right of rows 5-9, for a
// title of `length` letters ABC... on `row`; the cursor starts at (3, 4).
HeadlessResult title_in_window(uint8_t width, uint8_t length, uint8_t row) {
    return run([=] {
        start_up();
        console_set_window(static_cast<uint8_t>(81 - width), 5, 80, 9);
        console_move_cursor(3, 4);
        uint8_t text[255];
        for (int i = 0; i < length; ++i) text[i] = static_cast<uint8_t>('A' + i % 26);
        centre_title(text, length, row);
        headless_checkpoint();
        halt_program(0);
    });
}

TEST(CentreTitle, StandsOneColumnLeftOfCentreAndIsCutToTheWindow) {
    struct Case {
        uint8_t width, length, row;
        const char* window_row; // the row the title went to, as wide as the window
        int cursor_column;      // window-relative, 1-based, after the title
        int cursor_row;
    };
    for (const Case c : {
             Case{61, 7, 1, // " ERROR "
                  "                          ABCDEFG                            ", 34, 1},
             Case{61, 16, 1, // " Program Halted "
                  "                      ABCDEFGHIJKLMNOP                       ", 39, 1},
             Case{
                 80, 80, 2, // fills the row: the cursor goes to the next one
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZAB",
                 1, 3},
             Case{
                 80, 79, 2,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZA ",
                 80, 2},
             Case{
                 80, 78, 2,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ  ",
                 79, 2},
             Case{
                 80, 77, 2,
                 " ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXY  ",
                 79, 2},
             Case{
                 80, 0, 2, // nothing written; the cursor at column 40
                 "                                                                                ",
                 40, 2},
             Case{61, 100, 3, // cut to the window
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHI", 1, 4},
             Case{61, 5, 0, // row 0: at the cursor, which stays on its row
                  "  ABCDE                                                      ", 8, 4},
         }) {
        const auto result = title_in_window(c.width, c.length, c.row);
        const PcState& at = *result.checkpoint;
        const int left = 81 - c.width, top = 5;
        const int row = (c.row == 0 ? 4 : c.row) + top - 1;
        EXPECT_SCREEN(crop(at, left, row, 80, row), c.window_row)
            << c.width << "/" << int(c.length);
        EXPECT_EQ(at.cursor_column + 1, left - 1 + c.cursor_column)
            << c.width << "/" << int(c.length);
        EXPECT_EQ(at.cursor_row + 1, top - 1 + c.cursor_row) << c.width << "/" << int(c.length);
    }
}

TEST(CentreTitle, AFullWidthTitleOnTheBottomRowScrollsTheWindowUp) {
    const auto result = title_in_window(20, 20, 5);
    EXPECT_SCREEN(crop(*result.checkpoint, 61, 8, 80, 9), "ABCDEFGHIJKLMNOPQRST\n"
                                                          "                    ");
}

} // namespace
