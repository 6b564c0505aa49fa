#include "look_screens.h"

#include "bios.h"
#include "machine.h"
#include "video_modes.h"

using namespace textscreen;

namespace {

uint8_t screen_mode;
uint8_t screen_columns;

// No start order: the calls go to the machine itself.
void set_mode(uint8_t mode) {
    bios_set_mode<machine_raise_interrupt>(mode);
    screen_mode = mode;
    screen_columns = mode <= 1 ? 40 : 80;
}

void put(int column, int row, uint8_t character, uint8_t attribute) {
    const auto at = static_cast<uint16_t>((row * screen_columns + column) * 2);
    machine_store_byte(text_segment(screen_mode), at, character);
    machine_store_byte(text_segment(screen_mode), static_cast<uint16_t>(at + 1), attribute);
}

void clear() {
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < screen_columns; ++column) put(column, row, ' ', 0x07);
}

// The 256 bytes in `attribute`, from the start of `row`.
void glyphs_from(int row, uint8_t attribute) {
    for (int byte = 0; byte < 256; ++byte)
        put(byte % screen_columns, row + byte / screen_columns, static_cast<uint8_t>(byte),
            attribute);
}

uint8_t hex_digit(int value) {
    return static_cast<uint8_t>(value < 10 ? '0' + value : 'A' + value - 10);
}

// Attribute H0h-HFh on row `top` + H, five cells each.
void attribute_table(int top) {
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int row = top + attribute / 16, column = attribute % 16 * 5;
        const auto a = static_cast<uint8_t>(attribute);
        put(column, row, hex_digit(attribute >> 4), a);
        put(column + 1, row, hex_digit(attribute & 15), a);
        put(column + 2, row, 0xB1, a);
        put(column + 3, row, 'g', a);
        put(column + 4, row, ' ', a);
    }
}

void cursor_at(int column, int row) {
    bios_set_cursor_position<machine_raise_interrupt>(static_cast<uint8_t>(column),
                                                      static_cast<uint8_t>(row));
}

void cursor_shape(uint8_t start, uint8_t end) {
    bios_set_cursor_shape<machine_raise_interrupt>(static_cast<uint16_t>(start << 8 | end));
}

void wait_key() {
    bios_read_key<machine_raise_interrupt>();
}

} // namespace

void look_glyphs_program() {
    set_mode(3);
    clear();
    for (int group = 0; group < 6; ++group) glyphs_from(group * 4, look_glyph_attributes[group]);
    cursor_at(0, 24);
    wait_key();
}

void look_attributes_program() {
    set_mode(3);
    clear();
    attribute_table(0);
    cursor_shape(0, 7);
    cursor_at(60, 19);
    wait_key();
}

void look_mode7_program() {
    set_mode(7);
    clear();
    attribute_table(0);
    glyphs_from(17, 0x07);
    cursor_at(0, 24);
    wait_key();
}

void look_forty_program() {
    set_mode(1);
    clear();
    glyphs_from(0, 0x07);
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int row = 7 + attribute / 16, column = attribute % 16 * 2;
        put(column, row, 0xB1, static_cast<uint8_t>(attribute));
        put(column + 1, row, 'g', static_cast<uint8_t>(attribute));
    }
    cursor_at(0, 24);
    wait_key();
}

void look_cursor_wrapped_program() {
    set_mode(3);
    clear();
    glyphs_from(0, 0x07);
    cursor_shape(7, 0);
    cursor_at(10, 5);
    wait_key();
}

void look_cursor_past_row_program() {
    set_mode(3);
    clear();
    glyphs_from(0, 0x07);
    cursor_at(85, 3);
    wait_key();
}
