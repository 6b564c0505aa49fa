// Which video modes INT 10h function 00h sets, as the PC's BIOS decides:
// each of 00h-7Fh is asked for from mode 3 (keeping video memory, bit 7, so
// that the rows of marks stay), and function 0Fh tells whether it took. A
// mode that does not exist leaves mode 3 as it was: its text, its cursor,
// its rows. Rows 1-4 show a mark for each mode, '+' set, '-' not (32 a row,
// row 1 modes 00h-1Fh); row 6 what a mode that does not exist left.
#include "video_modes.h"
#include "bios.h"
#include "programs.h"
#include "runtime.h"

void video_modes_program() {
    runtime_startup();
    bios_set_mode(3);
    uint8_t marks[128];
    for (uint8_t mode = 0; mode < 128; ++mode) {
        bios_set_mode(static_cast<uint8_t>(mode | mode_keeps_memory));
        ServiceRegisters regs{};
        bios_get_video_mode(&regs);
        marks[mode] = (regs.al & ~mode_keeps_memory) == mode ? '+' : '-';
        bios_set_mode(3);
    }
    for (uint8_t mode = 0; mode < 128; ++mode) {
        bios_set_cursor_position(static_cast<uint8_t>(mode % 32), static_cast<uint8_t>(mode / 32));
        bios_write_character_attribute(marks[mode], 0x07, 1);
    }
    // Row 6: text, a cursor at column 11, then a set of 0Bh (memory not
    // kept): the teletype's letter lands after the text, nothing cleared.
    bios_set_cursor_position(0, 5);
    bios_write_character_attribute('k', 0x1E, 10);
    bios_set_cursor_position(10, 5);
    bios_set_mode(0x0B);
    bios_teletype('x');
    halt_program(0);
}
