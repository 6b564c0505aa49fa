// Animated pictures: frames written as a GIF and read back as a viewer shows
// them, and what a GIF cannot hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <textscreen/headless.h>

#include "animation.h"

using textscreen::host::Animation;
using textscreen::host::Picture;
using textscreen::host::read_gif;
using textscreen::host::write_gif;

namespace {

// A 640x400 picture of one colour, with an 8x16 block of another at a cell.
Picture screen(uint32_t colour, int column = -1, int row = -1, uint32_t block = 0xFFFFFF) {
    Picture picture{640, 400, std::vector<uint32_t>(640 * 400, colour)};
    if (column >= 0)
        for (int y = row * 16; y < row * 16 + 16; ++y)
            for (int x = column * 8; x < column * 8 + 8; ++x)
                picture.pixels[static_cast<size_t>(y * 640 + x)] = block;
    return picture;
}

std::string temporary(const char* name) {
    return testing::TempDir() + name;
}

TEST(Gif, FramesComeBackWholeWithTheirTimesAndRepeatsMerged) {
    const Picture blue = screen(0x0000AA), one_cell = screen(0x0000AA, 3, 2),
                  other_cell = screen(0x0000AA, 79, 24, 0xFFFF55);
    const std::string path = temporary("frames.gif");
    std::string error;
    ASSERT_TRUE(write_gif(Animation{{blue, one_cell, one_cell, other_cell}, {5, 5, 5, 7}},
                          path.c_str(), &error))
        << error;
    const auto back = read_gif(path.c_str(), &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->frames.size(), 3u);
    EXPECT_EQ(back->hundredths, (std::vector<int>{5, 10, 7}));
    EXPECT_EQ(back->frames[0].pixels, blue.pixels);
    EXPECT_EQ(back->frames[1].pixels, one_cell.pixels);
    // Stored as the rectangle from the cell that went back to blue to the new
    // one, its unchanged pixels transparent: the composite is the frame.
    EXPECT_EQ(back->frames[2].pixels, other_cell.pixels);
}

TEST(Gif, AFrameThatChangesOneCellCostsAboutOneCell) {
    const std::string one = temporary("one.gif"), two = temporary("two.gif");
    const Picture first = screen(0x0000AA), second = screen(0x0000AA, 40, 12);
    ASSERT_TRUE(write_gif(Animation{{first}, {10}}, one.c_str()));
    ASSERT_TRUE(write_gif(Animation{{first, second}, {10, 10}}, two.c_str()));
    const auto added = std::filesystem::file_size(two) - std::filesystem::file_size(one);
    EXPECT_LT(added, 100u) << "the second frame is stored whole";
}

TEST(Gif, RefusesWhatItCannotHoldAndSaysWhy) {
    const std::string path = temporary("refused.gif");
    Picture many = screen(0);
    for (size_t i = 0; i < 256; ++i) many.pixels[i] = static_cast<uint32_t>(i);
    const Picture small{8, 16, std::vector<uint32_t>(8 * 16, 0)};
    struct Case {
        const char* what;
        Animation animation;
        const char* says;
    };
    const Case cases[] = {
        {"no frames", Animation{}, "frames"},
        {"a frame without its time", Animation{{small, small}, {1}}, "frames"},
        {"frames of two sizes", Animation{{small, screen(0)}, {1, 1}}, "one size"},
        {"256 colours", Animation{{many}, {1}}, "255 colours"},
        {"an empty picture", Animation{{Picture{}}, {1}}, "pixels a side"},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        std::string error;
        EXPECT_FALSE(write_gif(c.animation, path.c_str(), &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
    std::string error;
    EXPECT_FALSE(write_gif(Animation{{small}, {1}}, "/nonexistent/x.gif", &error));
    EXPECT_NE(error.find("/nonexistent/x.gif"), std::string::npos) << error;
}

TEST(Gif, ReadingSomethingElseFailsWithTheFilesName) {
    const std::string path = temporary("not.gif");
    const std::string cut = temporary("cut.gif");
    ASSERT_TRUE(write_gif(Animation{{screen(0x0000AA, 1, 1)}, {3}}, path.c_str()));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n not a GIF";
    for (const std::string& file : {path, cut, temporary("missing.gif")}) {
        std::string error;
        EXPECT_FALSE(read_gif(file.c_str(), &error)) << file;
        EXPECT_NE(error.find(file), std::string::npos) << error;
    }
}

// A program's frames as written for it: a screen of 25 rows and one of 50.
TEST(Gif, FramesOfFewerRowsAreAsTallAsTheTallestBlackBelow) {
    textscreen::headless::Screen short_one, tall;
    tall.rows = 50;
    for (textscreen::headless::Screen* screen : {&short_one, &tall})
        for (int i = 0; i < screen->columns * screen->rows; ++i) {
            screen->cells[i * 2] = ' ';
            screen->cells[i * 2 + 1] = 0x10; // blue
        }
    const std::string path = temporary("rows.gif");
    std::string error;
    ASSERT_TRUE(textscreen::headless::write_animation({short_one, tall}, path, 100, &error))
        << error;
    const auto back = read_gif(path.c_str(), &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->frames.size(), 2u);
    EXPECT_EQ(back->hundredths, (std::vector<int>{10, 110})) << "the last frame held a second";
    for (const Picture& frame : back->frames) {
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.height, 800);
    }
    EXPECT_EQ(back->frames[0].at(0, 399), 0x0000AAu);
    EXPECT_EQ(back->frames[0].at(0, 400), 0x000000u);
    EXPECT_EQ(back->frames[1].at(639, 799), 0x0000AAu);
}

} // namespace
