// The BIOS video services a program calls through raise_interrupt, each
// in a corner of the screen with the edge cases that a BIOS decides: a
// repeated character that wraps to the next row, a character without its
// attribute, a count of 0, windows scrolled up and down, cleared, scrolled
// by as many lines as they have, given the wrong way round or reaching past
// the screen, strings in all four modes with controls, wrapping and
// scrolling, and a teletype line feed on the last row. Where a service
// leaves the cursor is shown by a teletype letter written after it.
#include "programs.h"
#include "runtime.h"

namespace {

void video(uint8_t ah, uint8_t al, uint8_t bh, uint8_t bl, uint16_t cx, uint8_t dh = 0,
           uint8_t dl = 0, FarAddress text = {0, 0}) {
    ServiceRegisters regs{};
    regs.ah = ah;
    regs.al = al;
    regs.bh = bh;
    regs.bl = bl;
    regs.cx = cx;
    regs.dh = dh;
    regs.dl = dl;
    regs.es = text.segment;
    regs.bp = text.offset;
    raise_interrupt(0x10, &regs);
}

void move_to(uint8_t column, uint8_t row) {
    video(0x02, 0, 0, 0, 0, row, column);
}

void teletype(uint8_t character) {
    video(0x0E, character, 0, 0, 0);
}

// Function 06h (up) or 07h (down) on the window from (left, top) to (right, bottom).
void scroll(uint8_t function, uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top,
            uint8_t right, uint8_t bottom) {
    ServiceRegisters regs{};
    regs.ah = function;
    regs.al = lines;
    regs.bh = attribute;
    regs.cl = left;
    regs.ch = top;
    regs.dl = right;
    regs.dh = bottom;
    raise_interrupt(0x10, &regs);
}

void repeat(uint8_t function, uint8_t character, uint8_t attribute, uint16_t count) {
    video(function, character, 0, attribute, count);
}

template <size_t Size>
void write_string(uint8_t mode, uint8_t column, uint8_t row, uint8_t attribute,
                  const char (&text)[Size], uint16_t count) {
    video(0x13, mode, 0, attribute, count, row, column, service_data(text, Size));
}

// Row after row of one letter each in attributes of their own.
void pattern(uint8_t top, uint8_t bottom, char first) {
    for (uint8_t row = top; row <= bottom; ++row) {
        move_to(0, row);
        repeat(0x09, static_cast<uint8_t>(first + row - top),
               static_cast<uint8_t>(((row & 7) << 4) | 0x0F), 80);
    }
}

} // namespace

void video_services_program() {
    runtime_startup();

    // Rows 1-2: a repeated character wraps; the cursor stays where it was.
    move_to(70, 0);
    repeat(0x09, 'A', 0x1E, 15);
    teletype('c');
    move_to(2, 1);
    repeat(0x0A, 'b', 0x00, 4); // the attributes stay: 1Eh, then 07h
    move_to(20, 1);
    repeat(0x09, 'Q', 0x4F, 0); // nothing
    move_to(71, 0);

    // Rows 4-8: windows.
    pattern(3, 7, 'a');
    scroll(0x06, 1, 0x2A, 2, 4, 7, 6);
    scroll(0x07, 2, 0x1B, 10, 3, 17, 7);
    scroll(0x06, 0, 0x5B, 20, 3, 25, 7); // 0: blank all
    scroll(0x07, 3, 0x3D, 36, 4, 41, 6); // as many as it has
    scroll(0x06, 1, 0x12, 44, 6, 49, 5); // top below bottom: nothing
    scroll(0x07, 1, 0x12, 55, 3, 52, 7); // left right of right: nothing
    // Rows 19-25: windows reaching past the screen's right and bottom.
    pattern(18, 24, '1');
    scroll(0x06, 1, 0x2E, 60, 18, 200, 20);
    scroll(0x07, 1, 0x3C, 70, 22, 90, 30);

    // Rows 10-17: strings. Mode 0: controls move, the cursor goes back.
    write_string(0, 0, 9, 0x1F, "Hi\r\nX", 5);
    teletype('d');
    // Mode 1: the cursor stays behind the string.
    write_string(1, 40, 9, 0x2E, "ABC", 3);
    teletype('e');
    // Mode 2: a character and its attribute in turn; the cursor goes back.
    write_string(2, 60, 9, 0, "x\x4Ey\x1A", 2);
    teletype('f');
    // Mode 3: the same, wrapping to the next row; the cursor stays.
    write_string(3, 78, 11, 0, "P\x71Q\x72R\x73S\x74", 4);
    teletype('g');
    // A backspace and a bell among the characters, and a tab.
    write_string(1, 10, 13, 0x1C, "ab\bc\a", 5);
    teletype('h');
    write_string(1, 20, 14, 0x1D, "\tT", 2);
    teletype('i');
    // Starting past the row's end: it goes on into the next row's cells.
    write_string(1, 85, 15, 0x1A, "Z", 1);
    teletype('j');

    // A line feed on the last row scrolls the screen, the new row in light
    // grey whatever the attribute under the cursor; so does a string that
    // wraps there.
    move_to(5, 24);
    teletype('\n');
    teletype('k');
    write_string(1, 70, 24, 0x70, "0123456789ABCDE", 15);
    teletype('l');
    // Past the end of the page: the screen shows only what falls on it.
    move_to(75, 24);
    repeat(0x09, 'Z', 0x4F, 10);
    halt_program(0);
}
