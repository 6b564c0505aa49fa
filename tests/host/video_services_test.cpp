// The emulated PC's BIOS video services beyond what DOSBox's BIOS shows on
// one screen (tests/dos/video_services.cpp compares that screen byte for
// byte): where the cursor is left, what a count or a window that a BIOS
// would take past its bounds does here, the bell, and the modes that do not
// exist.
#include "bios.h"
#include "harness.h"
#include "runtime.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// Rows 1-5: a row of "a" in 1Ah, of "b" in 2Bh, ... of "e" in 5Eh.
void draw_pattern() {
    runtime_startup();
    for (uint8_t row = 0; row < 5; ++row) {
        bios_set_cursor_position(0, row);
        bios_write_character_attribute(static_cast<uint8_t>('a' + row),
                                       static_cast<uint8_t>(0x1A + row * 0x11), 80);
    }
}

const Legend pattern_colours{{0x1A, '1'}, {0x2B, '2'}, {0x3C, '3'}, {0x4D, '4'},
                             {0x5E, '5'}, {0x07, '.'}, {0x70, 'F'}};

struct ScrollCase {
    const char* name;
    bool up; // function 06h, else 07h
    uint8_t lines;
    uint8_t left, top, right, bottom;
    const char* characters;
    const char* attributes;
};

// The window is columns 2-5 of rows 2-4 unless the case says otherwise; its
// blank rows take attribute 70h.
const ScrollCase scroll_cases[] = {
    {"up one", true, 1, 1, 1, 4, 3, "aaaaaa\nbccccb\ncddddc\nd    d\neeeeee",
     "111111\n233332\n344443\n4FFFF4\n555555"},
    {"down two", false, 2, 1, 1, 4, 3, "aaaaaa\nb    b\nc    c\ndbbbbd\neeeeee",
     "111111\n2FFFF2\n3FFFF3\n422224\n555555"},
    {"zero lines blank it", true, 0, 1, 1, 4, 3, "aaaaaa\nb    b\nc    c\nd    d\neeeeee",
     "111111\n2FFFF2\n3FFFF3\n4FFFF4\n555555"},
    {"more lines than it has blank it", false, 200, 1, 1, 4, 3,
     "aaaaaa\nb    b\nc    c\nd    d\neeeeee", "111111\n2FFFF2\n3FFFF3\n4FFFF4\n555555"},
    {"corners past the screen come back to its edge", true, 1, 3, 3, 200, 100,
     "aaaaaa\nbbbbbb\ncccccc\ndddeee\neee   ", "111111\n222222\n333333\n444555\n555..."},
    {"top below bottom: nothing", true, 1, 1, 3, 4, 1, "aaaaaa\nbbbbbb\ncccccc\ndddddd\neeeeee",
     "111111\n222222\n333333\n444444\n555555"},
    {"a window below the screen: nothing", false, 1, 0, 30, 79, 40,
     "aaaaaa\nbbbbbb\ncccccc\ndddddd\neeeeee", "111111\n222222\n333333\n444444\n555555"},
};

TEST(VideoServices, ScrollingAWindowMovesOnlyItsCellsAndBlanksTheRowsItOpens) {
    for (const ScrollCase& c : scroll_cases) {
        const auto result = run([&] {
            draw_pattern();
            if (c.up)
                bios_scroll_up(c.lines, 0x70, c.left, c.top, c.right, c.bottom);
            else
                bios_scroll_down(c.lines, 0x70, c.left, c.top, c.right, c.bottom);
            halt_program(0);
        });
        EXPECT_SCREEN(crop(*result.state, 1, 1, 6, 5), c.characters) << c.name;
        EXPECT_SCREEN(attribute_crop(*result.state, 1, 1, 6, 5, pattern_colours), c.attributes)
            << c.name;
    }
}

// What a repeated character leaves: the cells, and the cursor where it was.
TEST(VideoServices, ARepeatedCharacterLeavesTheCursorAndStopsAtTheEndOfTextMemory) {
    const auto result = run([] {
        draw_pattern();
        bios_set_cursor_position(78, 0);
        bios_write_character('x', 3); // the character only, on into row 2
        ServiceRegisters page_1{};    // nothing: one page is emulated
        page_1.ax = int10_write_character_attribute << 8 | 'y';
        page_1.bx = 0x0170;
        page_1.cx = 3;
        raise_interrupt(vector_video, &page_1);
        bios_set_cursor_position(79, 24);
        bios_write_character_attribute('z', 0x70,
                                       0xFFFF); // to the end of B800h's 32 KiB, not round again
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 77, 1, 80, 1), "aaxx");
    EXPECT_SCREEN(attribute_crop(*result.state, 77, 1, 80, 1, pattern_colours), "1111");
    EXPECT_SCREEN(crop(*result.state, 1, 2, 3, 2), "xbb");
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 2, 3, 2, pattern_colours), "222");
    EXPECT_EQ(character_at(*result.state, 80, 25), 'z');
    EXPECT_EQ(result.state->video[0x8000 + 0x7FFE], 'z'); // the last cell of text memory
    EXPECT_EQ(result.state->cursor_column, 79);
    EXPECT_EQ(result.state->cursor_row, 24);
}

struct StringCase {
    const char* name;
    uint8_t mode;
    const char* text; // with an attribute after each character in modes 2 and 3
    uint16_t count;
    uint8_t cursor_column, cursor_row; // where the string leaves it (0-based)
    // Columns 78-80 of row 1, then columns 1-3 of row 2: characters, attributes.
    const char *end_of_row, *end_attributes, *next_row, *next_attributes;
};

// Each string starts at column 78 of row 1, the cursor at column 2 of row 5.
const StringCase string_cases[] = {
    {"characters, the cursor back", 0, "abcd", 4, 1, 4, "abc", "FFF", "d  ", "F.."},
    {"characters, the cursor behind them", 1, "abcd", 4, 1, 1, "abc", "FFF", "d  ", "F.."},
    {"with attributes, the cursor back", 2,
     "a\x1A"
     "b\x2B",
     2, 1, 4, "ab ", "12.", "   ", "..."},
    {"with attributes, the cursor behind them", 3,
     "a\x1A"
     "b\x2B"
     "c\x3C"
     "d\x4D",
     4, 1, 1, "abc", "123", "d  ", "4.."},
    {"a tab blanks up to the next eighth column", 1, "\tT", 2, 1, 1, "   ", "FFF", "T  ", "F.."},
    {"carriage return and line feed", 1, "ab\r\ncd", 6, 2, 1, "ab ", "FF.", "cd ", "FF."},
};

TEST(VideoServices, AStringIsWrittenAsTheTeletypeWritesAndTheCursorGoesWhereItsModeSays) {
    for (const StringCase& c : string_cases) {
        const auto result = run([&] {
            runtime_startup();
            bios_set_cursor_position(1, 4);
            const FarAddress text =
                service_data(c.text, static_cast<uint16_t>(std::strlen(c.text)));
            bios_write_string(c.mode, 77, 0, 0x70, text, c.count);
            halt_program(0);
        });
        EXPECT_SCREEN(crop(*result.state, 78, 1, 80, 1), c.end_of_row) << c.name;
        EXPECT_SCREEN(attribute_crop(*result.state, 78, 1, 80, 1, pattern_colours),
                      c.end_attributes)
            << c.name;
        EXPECT_SCREEN(crop(*result.state, 1, 2, 3, 2), c.next_row) << c.name;
        EXPECT_SCREEN(attribute_crop(*result.state, 1, 2, 3, 2, pattern_colours), c.next_attributes)
            << c.name;
        EXPECT_EQ(result.state->cursor_column, c.cursor_column) << c.name;
        EXPECT_EQ(result.state->cursor_row, c.cursor_row) << c.name;
    }
}

TEST(VideoServices, AStringPastTheLastRowScrollsTheScreenAndABellInItRings) {
    const auto result = run([] {
        draw_pattern();
        const FarAddress text = service_data("xy\a\r\nz", 6);
        bios_write_string(write_string_moves_cursor, 78, 24, 0x70, text, 6);
        halt_program(0);
    });
    EXPECT_EQ(result.state->bells, 1u);
    // The wrap after "xy" scrolls, and so does the line feed after it.
    EXPECT_SCREEN(crop(*result.state, 1, 1, 6, 1), "cccccc");
    EXPECT_SCREEN(crop(*result.state, 77, 23, 80, 24), "  xy\n    ");
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 25, 3, 25, pattern_colours), "F..");
    EXPECT_EQ(character_at(*result.state, 1, 25), 'z');
    EXPECT_EQ(result.state->cursor_column, 1);
    EXPECT_EQ(result.state->cursor_row, 24);
}

// A mode no VGA BIOS has (0Bh, reserved; 08h-0Ch, the PCjr's; past 13h but
// the S3's) is ignored, as DOSBox's BIOS ignores it: the mode, its text, its
// cursor and its 50 rows stay, memory kept or not (bit 7).
TEST(VideoServices, AModeThatDoesNotExistChangesNothing) {
    PcSetup setup;
    setup.rows = 50;
    const auto result = run(
        [] {
            draw_pattern();
            bios_set_cursor_position(3, 1);
            for (const int mode : {0x0B, 0x08, 0x0C, 0x14, 0x56, 0x7F, 0x8B, 0xFF})
                bios_set_mode(static_cast<uint8_t>(mode));
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.state->video_mode, 3);
    EXPECT_EQ(result.state->rows, 50);
    EXPECT_EQ(result.state->cursor_column, 3);
    EXPECT_EQ(result.state->cursor_row, 1);
    EXPECT_SCREEN(crop(*result.state, 1, 1, 3, 2), "aaa\nbbb");
}

} // namespace
