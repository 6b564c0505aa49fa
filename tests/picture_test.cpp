// The screen's picture: a small screen drawn, written as a PNG, decoded back
// and read cell by cell as text pictures of its pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "screen_picture.h"

using textscreen::host::PcState;
using textscreen::host::Picture;
using textscreen::host::ScreenImage;

namespace {

constexpr uint32_t black = 0x000000, blue = 0x0000AA, red = 0xAA0000, grey = 0xAAAAAA;
constexpr uint32_t yellow = 0xFFFF55, white = 0xFFFFFF;

// A cell's 16 pixel rows, each pixel drawn as the legend's character for
// its colour ('?' for any other colour).
std::string cell_picture(const Picture& picture, int column, int row,
                         const std::map<uint32_t, char>& legend, int width = 8) {
    std::string out;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto found = legend.find(picture.at(column * width + x, row * 16 + y));
            out += found == legend.end() ? '?' : found->second;
        }
        out += '\n';
    }
    return out;
}

class PictureTest : public ::testing::Test {
  protected:
    // An 80x25 screen of blanks on black with a hidden cursor.
    ScreenImage blank(uint8_t columns = 80, bool monochrome = false) {
        ScreenImage screen;
        screen.columns = columns;
        screen.monochrome = monochrome;
        for (int i = 0; i < columns * 25; ++i) {
            screen.cells[i * 2] = ' ';
            screen.cells[i * 2 + 1] = 0x07;
        }
        screen.cursor_start = 0x20;
        return screen;
    }
    static void put(ScreenImage& screen, int column, int row, uint8_t character,
                    uint8_t attribute) {
        screen.cells[(row * screen.columns + column) * 2] = character;
        screen.cells[(row * screen.columns + column) * 2 + 1] = attribute;
    }
    // Through a PNG file and back.
    Picture round_trip(const ScreenImage& screen) {
        std::string error;
        EXPECT_TRUE(textscreen::host::write_screen_png(screen, path.c_str(), &error)) << error;
        auto picture = textscreen::host::read_png(path.c_str(), &error);
        EXPECT_TRUE(picture) << error;
        return picture ? *picture : Picture{};
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path = testing::TempDir() + "picture_test_" + std::to_string(getpid()) + ".png";
};

TEST_F(PictureTest, CellsShowTheirGlyphsInTheCgaColours) {
    ScreenImage screen = blank();
    put(screen, 0, 0, 'A', 0x1F);   // bright white on blue
    put(screen, 79, 24, 'A', 0x4E); // yellow on red, the last cell
    const Picture picture = round_trip(screen);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);
    const std::string a = "        \n"
                          "        \n"
                          "   #    \n"
                          "  ###   \n"
                          " ## ##  \n"
                          "##   ## \n"
                          "##   ## \n"
                          "####### \n"
                          "##   ## \n"
                          "##   ## \n"
                          "##   ## \n"
                          "##   ## \n"
                          "        \n"
                          "        \n"
                          "        \n"
                          "        \n";
    EXPECT_EQ(cell_picture(picture, 0, 0, {{white, '#'}, {blue, ' '}}), a);
    EXPECT_EQ(cell_picture(picture, 79, 24, {{yellow, '#'}, {red, ' '}}), a);
    std::string empty;
    for (int y = 0; y < 16; ++y) empty += "        \n";
    EXPECT_EQ(cell_picture(picture, 1, 0, {{black, ' '}}), empty);
}

TEST_F(PictureTest, BlinkingTextShowsItsVisiblePhaseOnADarkBackground) {
    ScreenImage screen = blank();
    put(screen, 5, 3, 0xDB, 0x9E); // full block, blinking yellow on blue
    put(screen, 6, 3, ' ', 0xCE);  // background 4 with the blink bit: red, not bright red
    const Picture picture = round_trip(screen);
    EXPECT_EQ(picture.at(5 * 8, 3 * 16), yellow);
    EXPECT_EQ(picture.at(5 * 8 + 7, 3 * 16 + 15), yellow);
    EXPECT_EQ(picture.at(6 * 8 + 3, 3 * 16 + 8), red);
}

TEST_F(PictureTest, CursorCoversItsScanLinesInTheCellsForeground) {
    struct Case {
        uint8_t start, end;
        const char* rows; // which of the 16 pixel rows the cursor covers
    };
    // The BIOS's shapes in the CGA's 8 lines, as a VGA draws them in its 16.
    const Case cases[] = {
        {6, 7, ".............##."},    // the usual underline: the last line but one
        {0, 7, "################"},    // block
        {0, 2, "###............."},    // within the top four lines: kept
        {3, 4, ".............##."},    // short ones end on the last line but one
        {5, 7, "............###."},    // with their length
        {4, 7, "........########"},    // four lines or more: the bottom half
        {6, 1, ".###############"},    // first after last: from the last down
        {0x26, 7, "................"}, // bit 5: hidden
        {6, 31, "........########"},   // lines past the cell: the bottom half
    };
    for (const Case& c : cases) {
        ScreenImage screen = blank();
        put(screen, 10, 2, ' ', 0x1E); // yellow on blue: the cursor is yellow
        screen.cursor_column = 10;
        screen.cursor_row = 2;
        screen.cursor_start = c.start;
        screen.cursor_end = c.end;
        const Picture picture = round_trip(screen);
        std::string rows;
        for (int y = 0; y < 16; ++y) {
            const uint32_t left = picture.at(10 * 8, 2 * 16 + y),
                           right = picture.at(10 * 8 + 7, 2 * 16 + y);
            EXPECT_EQ(left, right);
            rows += left == yellow ? '#' : left == blue ? '.' : '?';
        }
        EXPECT_EQ(rows, c.rows) << "scan lines " << int(c.start) << "-" << int(c.end);
        // Nothing of it outside its cell.
        EXPECT_EQ(picture.at(11 * 8, 2 * 16 + 15), black);
    }
}

// Where the VGA draws it: a column past the row's end on a later row, and
// nothing for an address past the screen or a shape that ends on line 0.
TEST_F(PictureTest, ACursorIsDrawnAtItsCrtControllerAddressOrNotAtAll) {
    struct Case {
        uint8_t column, row, start, end;
        int drawn_column, drawn_row; // -1: nowhere
    };
    const Case cases[] = {
        {85, 3, 0, 7, 5, 4},    {80, 0, 0, 7, 0, 1},   {79, 24, 0, 7, 79, 24},
        {80, 24, 0, 7, -1, -1}, {3, 25, 0, 7, -1, -1}, {10, 2, 7, 0, -1, -1},
    };
    for (const Case& c : cases) {
        ScreenImage screen = blank();
        screen.cursor_start = c.start;
        screen.cursor_end = c.end;
        screen.cursor_column = c.column;
        screen.cursor_row = c.row;
        const Picture picture = round_trip(screen);
        int lit = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.at(x, y) != black && lit++ == 0) {
                    first_x = x;
                    first_y = y;
                }
        const bool drawn = c.drawn_column >= 0;
        EXPECT_EQ(lit, drawn ? 8 * 16 : 0) << int(c.column) << "," << int(c.row);
        if (drawn) {
            EXPECT_EQ(first_x, c.drawn_column * 8) << int(c.column) << "," << int(c.row);
            EXPECT_EQ(first_y, c.drawn_row * 16) << int(c.column) << "," << int(c.row);
        }
    }
}

TEST_F(PictureTest, Mode7ShowsTheMonochromeAttributes) {
    ScreenImage screen = blank(80, true);
    put(screen, 0, 0, 0xDB, 0x07); // normal
    put(screen, 1, 0, 0xDB, 0x0F); // bright
    put(screen, 2, 0, 0xDB, 0x00); // invisible
    put(screen, 3, 0, ' ', 0x70);  // reverse
    put(screen, 4, 0, '_', 0x01);  // underline
    put(screen, 5, 0, ' ', 0x1F);  // any background but 0 is normal
    put(screen, 7, 0, 0xDB, 0x08); // foreground 8 is normal too
    put(screen, 8, 0, 0xDB, 0x78); // normal on normal: nothing shows
    put(screen, 9, 0, ' ', 0x09);  // a bright underline
    screen.cursor_column = 6;      // the mode's shape, lines 11-12: the VGA's 13-14
    screen.cursor_start = 11;
    screen.cursor_end = 12;
    const Picture picture = round_trip(screen);
    EXPECT_EQ(picture.at(0, 8), grey);
    EXPECT_EQ(picture.at(8, 8), white);
    EXPECT_EQ(picture.at(16, 8), black);
    EXPECT_EQ(picture.at(24, 8), grey);
    EXPECT_EQ(picture.at(32, 15), grey); // the underline on the last row
    EXPECT_EQ(picture.at(32, 14), black);
    EXPECT_EQ(picture.at(32, 8), black);
    EXPECT_EQ(picture.at(40, 8), grey);
    EXPECT_EQ(picture.at(56, 8), grey);
    EXPECT_EQ(picture.at(64, 8), grey);
    EXPECT_EQ(picture.at(72, 15), white);
    EXPECT_EQ(picture.at(72, 14), black);
    std::string cursor;
    for (int y = 0; y < 16; ++y) cursor += picture.at(6 * 8, y) == grey ? '#' : '.';
    EXPECT_EQ(cursor, ".............##.");
}

TEST_F(PictureTest, FortyColumnsFillTheWidthWithDoubledPixels) {
    ScreenImage screen = blank(40);
    put(screen, 39, 0, 'A', 0x1F);
    const Picture picture = round_trip(screen);
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(cell_picture(picture, 39, 0, {{white, '#'}, {blue, ' '}}, 16).substr(17 * 7, 17),
              "##############  \n");
}

TEST_F(PictureTest, StateShowsItsModesPageAndCursor) {
    auto state = std::make_unique<PcState>();
    std::memset(state.get(), 0, sizeof *state);
    state->video_mode = 0x87; // mode 7, memory kept
    state->columns = 80;
    state->rows = 25;
    state->video[0] = 'A'; // B000:0000
    state->video[1] = 0x0F;
    state->video[0x8000] = 'B'; // B800:0000, not shown in mode 7
    state->video[0x8001] = 0x1F;
    state->cursor_start = 0x20;
    textscreen::host::ScreenImage screen = textscreen::host::screen_of(*state);
    EXPECT_TRUE(screen.monochrome);
    EXPECT_EQ(screen.cells[0], 'A');
    state->video_mode = 3;
    screen = textscreen::host::screen_of(*state);
    EXPECT_FALSE(screen.monochrome);
    EXPECT_EQ(screen.cells[0], 'B');
    state->video_mode = 4; // graphics: black
    std::string error;
    ASSERT_TRUE(textscreen::host::write_screen_png(*state, path.c_str(), &error)) << error;
    const auto picture = textscreen::host::read_png(path.c_str(), &error);
    ASSERT_TRUE(picture) << error;
    for (uint32_t pixel : picture->pixels) ASSERT_EQ(pixel, black);
}

TEST_F(PictureTest, AnUnwritablePathIsAnError) {
    std::string error;
    EXPECT_FALSE(textscreen::host::write_screen_png(blank(), "/nonexistent/dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos);
}

} // namespace
