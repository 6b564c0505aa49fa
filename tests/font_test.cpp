// The PC's font as converted from the console font: known glyphs row by row,
// and the raw file equal to the header's array.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cp437_font.h"

namespace {

// The glyph of `byte` drawn with '#' for a set pixel, one line per row.
std::string glyph_picture(uint8_t byte) {
    std::string out;
    for (int row = 0; row < cp437_font_height; ++row) {
        uint8_t bits = cp437_font_8x16[byte * 16 + row];
        for (int x = 0; x < 8; ++x) out += bits & (0x80 >> x) ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(Cp437Font, CapitalAHasTheVgaShape) {
    EXPECT_EQ(glyph_picture('A'), "........\n"
                                  "........\n"
                                  "...#....\n"
                                  "..###...\n"
                                  ".##.##..\n"
                                  "##...##.\n"
                                  "##...##.\n"
                                  "#######.\n"
                                  "##...##.\n"
                                  "##...##.\n"
                                  "##...##.\n"
                                  "##...##.\n"
                                  "........\n"
                                  "........\n"
                                  "........\n"
                                  "........\n");
}

// The double frame's top-left corner reaches the cell's right edge and bottom,
// so frames join across cells.
TEST(Cp437Font, DoubleFrameCornerJoinsItsNeighbours) {
    EXPECT_EQ(glyph_picture(0xC9), "........\n"
                                   "........\n"
                                   "........\n"
                                   "........\n"
                                   "........\n"
                                   "..######\n"
                                   "..##....\n"
                                   "..##.###\n"
                                   "..##.##.\n"
                                   "..##.##.\n"
                                   "..##.##.\n"
                                   "..##.##.\n"
                                   "..##.##.\n"
                                   "..##.##.\n"
                                   "..##.##.\n"
                                   "..##.##.\n");
}

// Where the console font draws a character differently from the VGA, the
// VGA's drawing wins: these four as DOSBox's emulated VGA (machine=svga_s3)
// shows them in mode 3, pixel for pixel off its screenshot of all 256 bytes.
// Every other glyph is the console font's and equal to that screenshot too.
TEST(Cp437Font, TheFourGlyphsTheConsoleFontDrawsOtherwiseAreTheVgas) {
    const struct {
        uint8_t byte;
        const char* picture;
    } cases[] = {
        {0x2D, "........\n........\n........\n........\n........\n........\n........\n"
               "#######.\n" // the hyphen: one pixel longer on the left
               "........\n........\n........\n........\n........\n........\n........\n"
               "........\n"},
        {0x30, "........\n"
               "........\n"
               "..####..\n" // the zero: round, with a dot, not slashed
               ".##..##.\n"
               "##....##\n"
               "##....##\n"
               "##.##.##\n"
               "##.##.##\n"
               "##....##\n"
               "##....##\n"
               ".##..##.\n"
               "..####..\n"
               "........\n"
               "........\n"
               "........\n"
               "........\n"},
        {0x40, "........\n"
               "........\n"
               "........\n" // the at sign: one row lower at the top
               ".#####..\n"
               "##...##.\n"
               "##...##.\n"
               "##.####.\n"
               "##.####.\n"
               "##.####.\n"
               "##.###..\n"
               "##......\n"
               ".#####..\n"
               "........\n"
               "........\n"
               "........\n"
               "........\n"},
        {0xF4, "........\n"
               "........\n"
               "....###.\n"
               "...##.##\n"
               "...##.##\n"
               "...##...\n" // the integral's top: its hook two rows, not three
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"
               "...##...\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph_picture(c.byte), c.picture) << int(c.byte);
}

TEST(Cp437Font, FullBlockAndBlanks) {
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(cp437_font_8x16[0xDB * 16 + row], 0xFF) << row; // full block
        EXPECT_EQ(cp437_font_8x16[0x00 * 16 + row], 0x00) << row; // 00h shows blank
        EXPECT_EQ(cp437_font_8x16[0x20 * 16 + row], 0x00) << row;
        EXPECT_EQ(cp437_font_8x16[0xFF * 16 + row], 0x00) << row; // the non-breaking space
    }
    // The control range shows its pictures: the smiling face is not blank.
    int lit = 0;
    for (int row = 0; row < 16; ++row) lit += cp437_font_8x16[0x01 * 16 + row] != 0;
    EXPECT_GT(lit, 4);
}

TEST(Cp437Font, RawFileHoldsTheSameBytes) {
    std::ifstream in(CP437_FONT_BIN, std::ios::binary);
    ASSERT_TRUE(in) << CP437_FONT_BIN;
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 4096u);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(uint8_t(bytes[i]), cp437_font_8x16[i]) << "byte " << i;
}

} // namespace
