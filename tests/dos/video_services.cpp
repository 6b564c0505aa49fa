// The BIOS video services a program calls through raise_interrupt, each
// in a corner of the screen with the edge cases that a BIOS decides: a
// repeated character that wraps to the next row, a character without its
// attribute, a count of 0, windows scrolled up and down, cleared, scrolled
// by as many lines as they have, given the wrong way round or reaching past
// the screen, strings in all four modes with controls, wrapping and
// scrolling, and a teletype line feed on the last row. Where a service
// leaves the cursor is shown by a teletype letter written after it.
#include "bios.h"
#include "programs.h"
#include "runtime.h"

namespace {

// A string's bytes where function 13h finds them.
template <size_t Size> FarAddress text_of(const char (&text)[Size]) {
    return service_data(text, Size);
}

// Row after row of one letter each in attributes of their own.
void pattern(uint8_t top, uint8_t bottom, char first) {
    for (uint8_t row = top; row <= bottom; ++row) {
        bios_set_cursor_position(0, row);
        bios_write_character_attribute(static_cast<uint8_t>(first + row - top),
                                       static_cast<uint8_t>(((row & 7) << 4) | 0x0F), 80);
    }
}

} // namespace

void video_services_program() {
    runtime_startup();

    // Rows 1-2: a repeated character wraps; the cursor stays where it was.
    bios_set_cursor_position(70, 0);
    bios_write_character_attribute('A', 0x1E, 15);
    bios_teletype('c');
    bios_set_cursor_position(2, 1);
    bios_write_character('b', 4); // the attributes stay: 1Eh, then 07h
    bios_set_cursor_position(20, 1);
    bios_write_character_attribute('Q', 0x4F, 0); // nothing
    bios_set_cursor_position(71, 0);

    // Rows 4-8: windows.
    pattern(3, 7, 'a');
    bios_scroll_up(1, 0x2A, 2, 4, 7, 6);
    bios_scroll_down(2, 0x1B, 10, 3, 17, 7);
    bios_scroll_up(0, 0x5B, 20, 3, 25, 7);   // 0: blank all
    bios_scroll_down(3, 0x3D, 36, 4, 41, 6); // as many as it has
    bios_scroll_up(1, 0x12, 44, 6, 49, 5);   // top below bottom: nothing
    bios_scroll_down(1, 0x12, 55, 3, 52, 7); // left right of right: nothing
    // Rows 19-25: windows reaching past the screen's right and bottom.
    pattern(18, 24, '1');
    bios_scroll_up(1, 0x2E, 60, 18, 200, 20);
    bios_scroll_down(1, 0x3C, 70, 22, 90, 30);

    // Rows 10-17: strings. Mode 0: controls move, the cursor goes back.
    bios_write_string(0, 0, 9, 0x1F, text_of("Hi\r\nX"), 5);
    bios_teletype('d');
    // Mode 1: the cursor stays behind the string.
    bios_write_string(1, 40, 9, 0x2E, text_of("ABC"), 3);
    bios_teletype('e');
    // Mode 2: a character and its attribute in turn; the cursor goes back.
    bios_write_string(2, 60, 9, 0, text_of("x\x4Ey\x1A"), 2);
    bios_teletype('f');
    // Mode 3: the same, wrapping to the next row; the cursor stays.
    bios_write_string(3, 78, 11, 0, text_of("P\x71Q\x72R\x73S\x74"), 4);
    bios_teletype('g');
    // A backspace and a bell among the characters, and a tab.
    bios_write_string(1, 10, 13, 0x1C, text_of("ab\bc\a"), 5);
    bios_teletype('h');
    bios_write_string(1, 20, 14, 0x1D, text_of("\tT"), 2);
    bios_teletype('i');
    // Starting past the row's end: it goes on into the next row's cells.
    bios_write_string(1, 85, 15, 0x1A, text_of("Z"), 1);
    bios_teletype('j');

    // A line feed on the last row scrolls the screen, the new row in light
    // grey whatever the attribute under the cursor; so does a string that
    // wraps there.
    bios_set_cursor_position(5, 24);
    bios_teletype('\n');
    bios_teletype('k');
    bios_write_string(1, 70, 24, 0x70, text_of("0123456789ABCDE"), 15);
    bios_teletype('l');
    // Past the end of the page: the screen shows only what falls on it.
    bios_set_cursor_position(75, 24);
    bios_write_character_attribute('Z', 0x4F, 10);
    halt_program(0);
}
