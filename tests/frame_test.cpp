// Frames and centred titles inside the console window.
#include <gtest/gtest.h>

#include <cstring>

#include "console.h"
#include "frame.h"
#include "harness.h"

using namespace harness;

namespace {

uint8_t frame_left, frame_top, frame_right, frame_bottom;

// In a 10x5 window at columns 11-20, rows 3-7, over a screen of dots.
void frame_in_small_window() {
    start_up();
    for (int i = 0; i < 80 * 6; ++i) console_write('.');
    console_set_window(11, 3, 20, 7);
    text_attribute = 0x1F;
    console_move_cursor(4, 3);
    draw_frame(frame_left, frame_top, frame_right, frame_bottom);
    headless_checkpoint(); // the cursor, before the exit handler moves it
    halt_program(0);
}

std::unique_ptr<PcState> frame_screen(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    frame_left = left;
    frame_top = top;
    frame_right = right;
    frame_bottom = bottom;
    auto result = run(frame_in_small_window);
    EXPECT_EQ(result.checkpoint->cursor_column, 13) << "the cursor moved";
    EXPECT_EQ(result.checkpoint->cursor_row, 4);
    return std::move(result.state);
}

TEST(DrawFrame, InvalidCornersDrawNothingAtAll) {
    const auto nothing = frame_screen(0, 0, 0, 0);
    EXPECT_EQ(text_rows(*nothing, 6, 7), std::string(80, '.') + "\n" + std::string(80, ' ') + "\n");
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
    EXPECT_EQ(cells(*screen, 10, 3, 4), ".╔╗.");
    EXPECT_EQ(cells(*screen, 10, 4, 4), ".╚╝.");
}

TEST(DrawFrame, AWholeWindowFrameLiesOnItsOutermostCellsAndLeavesTheInsideAlone) {
    const auto screen = frame_screen(1, 1, 10, 5);
    EXPECT_EQ(text_rows(*screen, 2, 8),
              std::string(80, '.') + "\n" +                              //
                  "..........╔════════╗" + std::string(60, '.') + "\n" + //
                  "..........║........║" + std::string(60, '.') + "\n" + //
                  "..........║........║" + std::string(60, '.') + "\n" + //
                  "..........║........║" + std::string(60, '.') + "\n" + //
                  "          ╚════════╝" + std::string(60, ' ') + "\n" + //
                  std::string(80, ' ') + "\n");
    const Legend legend{{0x07, '.'}, {0x1F, 'B'}};
    EXPECT_EQ(attribute_rows(*screen, 3, 7, legend).substr(0, 81),
              "..........BBBBBBBBBB" + std::string(60, '.') + "\n");
    EXPECT_EQ(attribute_rows(*screen, 4, 4, legend).substr(0, 21), "..........B........B.");
}

TEST(DrawFrame, AShortFrameCharsAssignmentKeepsTheLaterPositions) {
    const auto result = run([] {
        start_up();
        assign(frame_chars, "\xDA\xC4\xBF"); // ┌─┐ over the double-line set
        draw_frame(1, 1, 4, 3);
        headless_note(frame_chars.length == 3 ? "length 3" : "?");
        halt_program(0);
    });
    EXPECT_EQ(cells(*result.state, 1, 1, 5), "┌──┐ ");
    EXPECT_EQ(cells(*result.state, 1, 2, 5), "║  ║ ");
    EXPECT_EQ(cells(*result.state, 1, 3, 5), "╚──╝ ");
    EXPECT_EQ(result.notes, "length 3\n");
}

// centre_title: where the text starts, for a text of `length` in a window of `width`.
uint8_t title_length, title_width, title_row;

void title_in_window() {
    start_up();
    console_set_window(static_cast<uint8_t>(81 - title_width), 5, 80, 9);
    console_move_cursor(3, 4);
    uint8_t text[255];
    for (int i = 0; i < title_length; ++i) text[i] = static_cast<uint8_t>('A' + i % 26);
    centre_title(text, title_length, title_row);
    headless_checkpoint();
    halt_program(0);
}

TEST(CentreTitle, StandsOneColumnLeftOfCentreAndIsCutToTheWindow) {
    struct Case {
        uint8_t width, length, row;
        int first_column; // window-relative, 1-based
        int written;
        int cursor_column; // window-relative, 1-based, after the title
        int cursor_row;
    };
    for (const Case c : {
             Case{61, 7, 1, 27, 7, 34, 1},   // " ERROR "
             Case{61, 16, 1, 23, 16, 39, 1}, // " Program Halted "
             Case{80, 80, 2, 1, 80, 1, 3},   // fills the row: the cursor goes to the next one
             Case{80, 79, 2, 1, 79, 80, 2}, Case{80, 78, 2, 1, 78, 79, 2},
             Case{80, 77, 2, 2, 77, 79, 2},
             Case{80, 0, 2, 40, 0, 40, 2}, // nothing written; the cursor at column 40
             Case{61, 100, 3, 1, 61, 1, 4},
             Case{61, 5, 0, 3, 5, 8, 4}, // row 0: at the cursor, which stays on its row
         }) {
        title_width = c.width;
        title_length = c.length;
        title_row = c.row;
        const auto result = run(title_in_window);
        const PcState& at = *result.checkpoint;
        const int left = 81 - c.width, top = 5;
        const int row = (c.row == 0 ? 4 : c.row) + top - 1;
        std::string expected;
        for (int i = 0; i < c.written; ++i) expected += static_cast<char>('A' + i % 26);
        const std::string line = text_row(at, row);
        EXPECT_EQ(line.substr(left - 1 + c.first_column - 1, c.written), expected)
            << c.width << "/" << int(c.length);
        if (c.first_column > 1 && c.row != 0) {
            EXPECT_EQ(line[left - 1 + c.first_column - 2], ' ') << c.width << "/" << int(c.length);
        }
        EXPECT_EQ(at.cursor_column + 1, left - 1 + c.cursor_column)
            << c.width << "/" << int(c.length);
        EXPECT_EQ(at.cursor_row + 1, top - 1 + c.cursor_row) << c.width << "/" << int(c.length);
    }
}

TEST(CentreTitle, AFullWidthTitleOnTheBottomRowScrollsTheWindowUp) {
    title_width = 20;
    title_length = 20;
    title_row = 5;
    const auto result = run(title_in_window);
    EXPECT_EQ(text_row(*result.checkpoint, 8).substr(60, 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(text_row(*result.checkpoint, 9).substr(60, 20), std::string(20, ' '));
}

} // namespace
