// The look's rules where they are not plain data: the cursor's lines for
// each cell height, and the order of the blink phases in time.
#include <gtest/gtest.h>

#include <string>

#include "look.h"

namespace look = textscreen::look;

namespace {

// Lines 0..height-1 of a cell, '#' where the cursor covers them.
std::string covered(uint8_t start, uint8_t end, int height) {
    const look::CursorLines lines = look::cursor_lines(start, end, height);
    std::string out;
    for (int line = 0; line < height; ++line) out += look::cursor_covers(lines, line) ? '#' : '.';
    return out;
}

// What the VGA's BIOS made of each shape (INT 10h function 01h) in DOSBox's
// emulated VGA, read back from the CRT controller's cursor registers.
TEST(Look, TheVgaCursorIsWhatItsBiosMakesOfTheCgaShape) {
    const struct {
        uint8_t start, end, first, last;
    } measured[] = {
        {6, 7, 13, 14}, {0, 7, 0, 15},    {3, 4, 13, 14},   {6, 1, 1, 15},  {0, 0, 0, 0},
        {7, 7, 14, 14}, {0, 13, 0, 15},   {13, 14, 13, 14}, {0, 15, 0, 15}, {4, 7, 8, 15},
        {2, 5, 2, 15},  {1, 3, 1, 3},     {5, 7, 12, 14},   {4, 6, 12, 14}, {2, 6, 2, 15},
        {1, 5, 1, 15},  {1, 6, 1, 15},    {0, 2, 0, 2},     {1, 2, 1, 2},   {5, 6, 13, 14},
        {7, 6, 6, 15},  {14, 15, 13, 14}, {11, 12, 13, 14}, {8, 15, 8, 15}, {8, 8, 14, 14},
    };
    for (const auto& m : measured) {
        const look::CursorLines lines = look::cursor_lines(m.start, m.end);
        EXPECT_TRUE(lines.shown && !lines.wraps) << int(m.start) << "-" << int(m.end);
        EXPECT_EQ(lines.first, m.first) << int(m.start) << "-" << int(m.end);
        EXPECT_EQ(lines.last, m.last) << int(m.start) << "-" << int(m.end);
    }
}

TEST(Look, CursorLinesOfEachCellHeight) {
    const struct {
        uint8_t start, end;
        int height;
        const char* lines;
    } cases[] = {
        {6, 7, 8, "......##"},                // the CGA draws the shape as it is
        {6, 1, 8, "##....##"},                // first after last: two parts
        {6, 31, 8, "......##"},               // stopped at the cell's bottom
        {9, 12, 8, "........"},               // below the cell: nothing
        {0x26, 7, 8, "........"},             // bit 5 hides it
        {0x46, 7, 8, "......##"},             // bit 6 does not
        {6, 7, 14, "...........##."},         // the VGA's BIOS in a 14-line cell
        {4, 7, 14, ".......#######"},         // the bottom half
        {0x20, 0, 16, "................"},    // hidden
        {0x3F, 0x3F, 16, "................"}, // hidden
        {31, 31, 16, "..............#."},     // one line past the cell: kept one line
        {0x1F, 0x01, 16, ".###############"}, // wrapped: from its last line down
        {0x07, 0x00, 16, "................"}, // ending on line 0: the VGA draws none
        {0x1F, 0x00, 16, "................"}, // likewise
        {0x07, 0x00, 8, "#......#"},          // where the CGA's 6845 wraps it
    };
    for (const auto& c : cases)
        EXPECT_EQ(covered(c.start, c.end, c.height), c.lines)
            << int(c.start) << "-" << int(c.end) << " in " << c.height;
}

// One frame counter drives both: the cursor changes every 8 frames, blinking
// text every 16, and a period starts with both shown.
TEST(Look, TheCursorBlinksTwiceForEveryBlinkOfTheText) {
    std::string cursor, text;
    for (uint32_t frame = 0; frame < 40; ++frame) {
        cursor += look::cursor_shown_in(frame) ? 'C' : '.';
        text += look::blinking_shown_in(frame) ? 'T' : '.';
    }
    EXPECT_EQ(cursor, "CCCCCCCC........CCCCCCCC........CCCCCCCC");
    EXPECT_EQ(text, "TTTTTTTTTTTTTTTT................TTTTTTTT");
    // A period of the text's blink at the VGA's 70.086 Hz: about 457 ms.
    EXPECT_EQ(look::character_blink_frames * 1000000 / look::refresh_millihertz, 456);
}

// The CRT controller's cursor address is row x columns + column: a column
// past the row's end shows on a later row, an address past the screen nowhere.
TEST(Look, TheCursorShowsAtItsCrtControllerAddress) {
    const struct {
        int column, row, columns, rows, cell;
    } cases[] = {
        {5, 4, 80, 25, 4 * 80 + 5}, {85, 3, 80, 25, 4 * 80 + 5}, {79, 24, 80, 25, 1999},
        {80, 24, 80, 25, -1},       {0, 25, 80, 25, -1},         {255, 255, 80, 50, -1},
        {45, 0, 40, 25, 40 + 5},    {0, 49, 80, 50, 49 * 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(look::cursor_cell(c.column, c.row, c.columns, c.rows), c.cell)
            << c.column << "," << c.row << " of " << c.columns << "x" << c.rows;
}

} // namespace
