// The glyph program: every byte 00h-FFh through the screen unit's cell
// writes and through the BIOS video services (INT 10h functions 09h, 0Ah,
// 13h, 06h and 07h), for a screen that must come out the same on every
// machine. The tab (09h) reaches function 13h nowhere: DOSBox's BIOS, and the
// emulated one after it, expand it to blanks up to the next multiple of 8
// columns, where a PC's BIOS shows its glyph.
#include "bios.h"
#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

namespace {

constexpr uint16_t colour_text_memory = 0xB800;

// The attribute of byte b in the first block: every attribute once, and the
// first half's attributes (80h-FFh) the bytes the second half lacks, so that
// the block's first 128 cells read as plain bytes hold each byte once.
uint8_t attribute_of(uint8_t b) {
    return static_cast<uint8_t>(((b * 73 + 0x1F) & 0x7F) | ((b & 0x80) ^ 0x80));
}

// Function 13h's text: `count` characters (modes 0, 1) or character and
// attribute pairs (2, 3) from B800:`source`.
FarAddress cells_at(uint16_t source) {
    return FarAddress{colour_text_memory, source};
}

// A mark at the cursor, showing where a service left it.
void mark_cursor(char mark) {
    bios_write_character_attribute(static_cast<uint8_t>(mark), 0x0E, 1);
}

} // namespace

void glyphs_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();

    // Rows 1-4: put_character, byte b in cell b.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        put_character(static_cast<uint8_t>(b % 80 + 1), static_cast<uint8_t>(b / 80 + 1), byte,
                      attribute_of(byte));
    }

    // Rows 5-8: put_characters, a run a row, the last one clipped at the edge.
    uint8_t bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<uint8_t>(b);
    const uint8_t run_attributes[4] = {0x1E, 0x2F, 0x4E, 0x70};
    for (uint8_t row = 0; row < 4; ++row) {
        const int first = row * 80, count = row < 3 ? 80 : 256 - first;
        put_characters(1, static_cast<uint8_t>(row + 5), Text(bytes + first, count),
                       run_attributes[row]);
    }
    put_characters(71, 8, Text(bytes + 0xF0, 16), 0x9C); // 10 shown

    // Rows 9-12: function 09h a byte at a time, then repeated across a row's end.
    for (int b = 0; b < 256; ++b) {
        bios_set_cursor_position(static_cast<uint8_t>(b % 80), static_cast<uint8_t>(8 + b / 80));
        const auto byte = static_cast<uint8_t>(b);
        bios_write_character_attribute(byte, static_cast<uint8_t>(~attribute_of(byte)), 1);
    }
    bios_set_cursor_position(20, 11);
    bios_write_character_attribute(0xB1, 0x5A, 30);

    // Rows 13-16: blanks in one attribute by 09h (320 cells, four rows), then
    // function 0Ah a byte at a time, keeping it; then 0Ah repeated.
    bios_set_cursor_position(0, 12);
    bios_write_character_attribute(' ', 0x2F, 320);
    for (int b = 0; b < 256; ++b) {
        bios_set_cursor_position(static_cast<uint8_t>(b % 80), static_cast<uint8_t>(12 + b / 80));
        bios_write_character(static_cast<uint8_t>(b), 1);
    }
    bios_set_cursor_position(30, 15);
    bios_write_character(0xDB, 12);
    bios_set_cursor_position(70, 11); // 09h again, across the end of row 12 into row 13
    bios_write_character_attribute(0x04, 0x3C, 16);

    // Rows 17-20: function 13h with attributes, from the first block's cells:
    // all 256 pairs but the tab's, the cursor moved; 7, 8, 10 and 13 act as
    // in teletype output. Then 40 of them with the cursor kept.
    bios_set_cursor_position(40, 24);
    bios_write_string(3, 0, 16, 0, cells_at(0), 9);
    bios_write_string(3, 10, 16, 0, cells_at(2 * 10), 246);
    mark_cursor('3');
    bios_set_cursor_position(42, 24);
    bios_write_string(2, 40, 19, 0, cells_at(2 * 40), 40);
    mark_cursor('2');

    // Rows 21-25: function 13h without attributes: the first block's first 128
    // cells read as bytes (each byte once; all but the tab's), in one
    // attribute, the cursor moved; then 32 of them with the cursor kept.
    bios_set_cursor_position(44, 24);
    bios_write_string(1, 4, 20, 0x3B, cells_at(0), 18);
    bios_write_string(1, 24, 20, 0x3B, cells_at(19), 237);
    mark_cursor('1');
    bios_set_cursor_position(46, 24);
    bios_write_string(0, 0, 24, 0x5E, cells_at(2 * 100), 32);
    mark_cursor('0');

    // Windows scrolled over all of it: up, down, blanked, by as many lines as
    // the window has, a single cell.
    bios_scroll_up(1, 0x4F, 60, 0, 79, 3);
    bios_scroll_down(2, 0x1A, 10, 4, 29, 7);
    bios_scroll_up(0, 0x6E, 40, 8, 49, 9);
    bios_scroll_down(0, 0x07, 70, 12, 79, 13);
    bios_scroll_up(3, 0x2A, 30, 16, 39, 18);
    bios_scroll_down(1, 0x71, 5, 20, 5, 20);
    bios_scroll_up(1, 0x1F, 0, 22, 79, 24); // the last row included
    halt_program(0);
}
