// The PC's video modes by the numbers INT 10h function 00h sets them with:
// which exist, which show text, which are monochrome and where their text
// memory is, the one decision that the console, the screen unit, the
// emulated PC and the look of its display all take.
//
// The modes that exist are those of the VGA BIOS the tests run against
// (DOSBox's S3): 00h-07h, 0Dh-13h, and the S3's 54h and 55h (132-column
// text, shown here as the graphics modes are: not at all), 69h and 6Ah; a
// set of any other leaves the mode as it was. Modes 0-3 and 7 show text; 7
// and 0Fh are monochrome and keep their memory at B000h, every other mode
// at B800h. The byte is taken whole: a mode with
// bit 7 set (a mode set that kept video memory, as function 0Fh reports it)
// is none of these, so a caller that means the mode strips the bit first.
//     ServiceRegisters regs{};
//     bios_get_video_mode(&regs);                 // bios.h
//     const uint8_t mode = static_cast<uint8_t>(regs.al & 0x7F);
//     const uint16_t memory = text_mode(mode) ? text_segment(mode) : 0; // 0: graphics
#pragma once

#include <textscreen/version.h>

#include <stdbool.h>
#include <stdint.h>

namespace textscreen {

// Bit 7 of a mode set (keep video memory, do not clear it), and of function
// 0Fh's answer (the last mode set kept it).
constexpr uint8_t mode_keeps_memory = 0x80;

constexpr bool mode_exists(uint8_t mode) {
    return mode <= 0x07 || (mode >= 0x0D && mode <= 0x13) || mode == 0x54 || mode == 0x55 ||
           mode == 0x69 || mode == 0x6A;
}
constexpr bool text_mode(uint8_t mode) {
    return mode <= 3 || mode == 7;
}
constexpr bool monochrome_mode(uint8_t mode) {
    return mode == 0x07 || mode == 0x0F;
}
constexpr uint16_t text_segment(uint8_t mode) {
    return monochrome_mode(mode) ? 0xB000 : 0xB800;
}

} // namespace textscreen
