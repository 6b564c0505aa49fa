// The glyph program: every byte 00h-FFh through the screen unit's cell
// writes and through the BIOS video services (INT 10h functions 09h, 0Ah,
// 13h, 06h and 07h), for a screen that must come out the same on every
// machine. The tab (09h) reaches function 13h nowhere: DOSBox's BIOS, and the
// emulated one after it, expand it to blanks up to the next multiple of 8
// columns, where a PC's BIOS shows its glyph.
#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

namespace {

constexpr uint16_t text_segment = 0xB800;

// The attribute of byte b in the first block: every attribute once, and the
// first half's attributes (80h-FFh) the bytes the second half lacks, so that
// the block's first 128 cells read as plain bytes hold each byte once.
uint8_t attribute_of(uint8_t b) {
    return static_cast<uint8_t>(((b * 73 + 0x1F) & 0x7F) | ((b & 0x80) ^ 0x80));
}

// Row, column: 0-based, as the BIOS counts them.
void bios_video(uint8_t function, uint8_t al, ServiceRegisters regs) {
    regs.ah = function;
    regs.al = al;
    raise_interrupt(0x10, &regs);
}

void set_cursor(uint8_t row, uint8_t column) {
    ServiceRegisters regs{};
    regs.dh = row;
    regs.dl = column;
    bios_video(0x02, 0, regs);
}

// INT 10h function 09h (with `attribute`) or 0Ah (without) at the cursor,
// `count` times.
void write_at_cursor(uint8_t function, uint8_t character, uint8_t attribute, uint16_t count) {
    ServiceRegisters regs{};
    regs.bl = attribute;
    regs.cx = count;
    bios_video(function, character, regs);
}

// INT 10h function 13h: `count` characters (mode 0, 1) or character and
// attribute pairs (2, 3) from B800:`source` at (row, column).
void write_string(uint8_t mode, uint16_t source, uint16_t count, uint8_t row, uint8_t column,
                  uint8_t attribute) {
    ServiceRegisters regs{};
    regs.bl = attribute;
    regs.cx = count;
    regs.dh = row;
    regs.dl = column;
    regs.es = text_segment;
    regs.bp = source;
    bios_video(0x13, mode, regs);
}

// INT 10h function 06h (up) or 07h (down): the window rows top..bottom,
// columns left..right by `lines`, 0 blanking it, the new lines in `fill`.
void scroll(uint8_t function, uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right, uint8_t fill) {
    ServiceRegisters regs{};
    regs.bh = fill;
    regs.ch = top;
    regs.cl = left;
    regs.dh = bottom;
    regs.dl = right;
    bios_video(function, lines, regs);
}

// A mark at the cursor, showing where a service left it.
void mark_cursor(char mark) {
    write_at_cursor(0x09, static_cast<uint8_t>(mark), 0x0E, 1);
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
        set_cursor(static_cast<uint8_t>(8 + b / 80), static_cast<uint8_t>(b % 80));
        const auto byte = static_cast<uint8_t>(b);
        write_at_cursor(0x09, byte, static_cast<uint8_t>(~attribute_of(byte)), 1);
    }
    set_cursor(11, 20);
    write_at_cursor(0x09, 0xB1, 0x5A, 30);

    // Rows 13-16: blanks in one attribute by 09h (320 cells, four rows), then
    // function 0Ah a byte at a time, keeping it; then 0Ah repeated.
    set_cursor(12, 0);
    write_at_cursor(0x09, ' ', 0x2F, 320);
    for (int b = 0; b < 256; ++b) {
        set_cursor(static_cast<uint8_t>(12 + b / 80), static_cast<uint8_t>(b % 80));
        write_at_cursor(0x0A, static_cast<uint8_t>(b), 0x00, 1);
    }
    set_cursor(15, 30);
    write_at_cursor(0x0A, 0xDB, 0x00, 12);
    set_cursor(11, 70); // 09h again, across the end of row 12 into row 13
    write_at_cursor(0x09, 0x04, 0x3C, 16);

    // Rows 17-20: function 13h with attributes, from the first block's cells:
    // all 256 pairs but the tab's, the cursor moved; 7, 8, 10 and 13 act as
    // in teletype output. Then 40 of them with the cursor kept.
    set_cursor(24, 40);
    write_string(3, 0, 9, 16, 0, 0);
    write_string(3, 2 * 10, 246, 16, 10, 0);
    mark_cursor('3');
    set_cursor(24, 42);
    write_string(2, 2 * 40, 40, 19, 40, 0);
    mark_cursor('2');

    // Rows 21-25: function 13h without attributes: the first block's first 128
    // cells read as bytes (each byte once; all but the tab's), in one
    // attribute, the cursor moved; then 32 of them with the cursor kept.
    set_cursor(24, 44);
    write_string(1, 0, 18, 20, 4, 0x3B);
    write_string(1, 19, 237, 20, 24, 0x3B);
    mark_cursor('1');
    set_cursor(24, 46);
    write_string(0, 2 * 100, 32, 24, 0, 0x5E);
    mark_cursor('0');

    // Windows scrolled over all of it: up, down, blanked, by as many lines as
    // the window has, a single cell.
    scroll(0x06, 1, 0, 60, 3, 79, 0x4F);
    scroll(0x07, 2, 4, 10, 7, 29, 0x1A);
    scroll(0x06, 0, 8, 40, 9, 49, 0x6E);
    scroll(0x07, 0, 12, 70, 13, 79, 0x07);
    scroll(0x06, 3, 16, 30, 18, 39, 0x2A);
    scroll(0x07, 1, 20, 5, 20, 5, 0x71);
    scroll(0x06, 1, 22, 0, 24, 79, 0x1F); // the last row included
    halt_program(0);
}
