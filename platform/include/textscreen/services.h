// What a program sees of the PC it runs on: far addresses, the register
// block of a BIOS or DOS service call (see raise_interrupt in runtime.h), and
// the numbers of the vectors and services the system uses, each named once
// for the programs that call a service (bios.h) and the emulated PC that
// answers it. A function number goes in AH.
#pragma once

#include <textscreen/version.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

namespace textscreen {

// A real-mode (segment, offset) address; null when both words are 0.
struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};

inline bool is_null(FarAddress address) {
    return address.segment == 0 && address.offset == 0;
}

// The register block of a BIOS or DOS call. The byte halves alias the low and
// high bytes of ax to dx, as on the processor (both targets are little-endian).
// The halves are anonymous structs, an extension every target's compiler has;
// __extension__ keeps -Wpedantic quiet about them in a program's own build
// (pkg-config hands these headers over with -I, not as system headers).
struct ServiceRegisters {
    __extension__ union {
        uint16_t ax;
        struct {
            uint8_t al, ah;
        };
    };
    __extension__ union {
        uint16_t bx;
        struct {
            uint8_t bl, bh;
        };
    };
    __extension__ union {
        uint16_t cx;
        struct {
            uint8_t cl, ch;
        };
    };
    __extension__ union {
        uint16_t dx;
        struct {
            uint8_t dl, dh;
        };
    };
    uint16_t bp, si, di, ds, es, flags;
};

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;

// The vectors the run time and the console take over.
constexpr uint8_t vector_divide_error = 0x00;
constexpr uint8_t vector_keyboard_break = 0x1B; // BIOS: Ctrl-Break pressed
constexpr uint8_t vector_ctrl_break = 0x23;     // DOS: Ctrl-Break exit address
constexpr uint8_t vector_critical_error = 0x24; // DOS: critical error handler

// The services.
constexpr uint8_t vector_video = 0x10;    // BIOS video services
constexpr uint8_t vector_keyboard = 0x16; // BIOS keyboard services
constexpr uint8_t vector_dos = 0x21;      // DOS services

// INT 10h, video.
constexpr uint8_t int10_set_mode = 0x00;
constexpr uint8_t int10_set_cursor_shape = 0x01;
constexpr uint8_t int10_set_cursor_position = 0x02;
constexpr uint8_t int10_get_cursor = 0x03;
constexpr uint8_t int10_scroll_up = 0x06;
constexpr uint8_t int10_scroll_down = 0x07;
constexpr uint8_t int10_read_cell = 0x08;                 // character and attribute
constexpr uint8_t int10_write_character_attribute = 0x09; // repeated
constexpr uint8_t int10_write_character = 0x0A;           // repeated, the attributes kept
constexpr uint8_t int10_teletype = 0x0E;
constexpr uint8_t int10_get_mode = 0x0F;
constexpr uint8_t int10_write_string = 0x13;
// Function 13h's AL: bit 0 leaves the cursor behind the string, bit 1 says
// that an attribute follows each character.
constexpr uint8_t write_string_moves_cursor = 0x01;
constexpr uint8_t write_string_with_attributes = 0x02;

// INT 16h, keyboard; 10h and 11h are the enhanced keyboard's 00h and 01h.
constexpr uint8_t int16_read_key = 0x00;
constexpr uint8_t int16_peek_key = 0x01;
constexpr uint8_t int16_store_key = 0x05;
constexpr uint8_t int16_read_enhanced_key = 0x10;
constexpr uint8_t int16_peek_enhanced_key = 0x11;

// INT 21h, DOS.
constexpr uint8_t int21_direct_console = 0x06; // DL = FFh: input, any other: output
constexpr uint8_t int21_buffered_input = 0x0A; // DS:DX: a line read with DOS's editing keys
constexpr uint8_t int21_flush_keyboard = 0x0C;
constexpr uint8_t int21_set_vector = 0x25;
constexpr uint8_t int21_get_time = 0x2C;
constexpr uint8_t int21_keep_resident = 0x31;
constexpr uint8_t int21_break_checking = 0x33; // AL: get or set
constexpr uint8_t int21_get_vector = 0x35;
constexpr uint8_t int21_create_file = 0x3C;
constexpr uint8_t int21_close_file = 0x3E;
constexpr uint8_t int21_write_file = 0x40;
constexpr uint8_t int21_end_process = 0x4C;
constexpr uint8_t direct_console_input = 0xFF; // function 06h's DL
constexpr uint8_t break_checking_get = 0x00;   // function 33h's AL
constexpr uint8_t break_checking_set = 0x01;

} // namespace textscreen
