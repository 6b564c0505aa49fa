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
