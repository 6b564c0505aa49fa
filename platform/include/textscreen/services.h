// What a program sees of the PC it runs on: far addresses, the register
// block of a BIOS or DOS service call and the run time's calls that issue
// one (raise_interrupt, dos_service; runtime.h includes this header), and
// the numbers of the vectors and services the system uses, each named once
// for the programs that call a service (bios.h) and the emulated PC that
// answers it. A function number goes in AH, but for the mouse's in AX.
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

// Issues software interrupt `number` with the registers of `block` and
// stores the registers after the service back into it; dos_service is INT 21h.
// The run time's: before runtime_startup, or with a null block, either ends
// the process with one line that says so and status 2.
void raise_interrupt(uint8_t number, ServiceRegisters* block);
void dos_service(ServiceRegisters* block);

// The vectors the run time and the console take over.
constexpr uint8_t vector_divide_error = 0x00;
constexpr uint8_t vector_keyboard_break = 0x1B; // BIOS: Ctrl-Break pressed
constexpr uint8_t vector_ctrl_break = 0x23;     // DOS: Ctrl-Break exit address
constexpr uint8_t vector_critical_error = 0x24; // DOS: critical error handler

// The services.
constexpr uint8_t vector_video = 0x10;    // BIOS video services
constexpr uint8_t vector_keyboard = 0x16; // BIOS keyboard services
constexpr uint8_t vector_dos = 0x21;      // DOS services
constexpr uint8_t vector_mouse = 0x33;    // the mouse driver's services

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
constexpr uint8_t int21_select_drive = 0x0E;
constexpr uint8_t int21_current_drive = 0x19;
constexpr uint8_t int21_set_dta = 0x1A; // the disk transfer area of find first and next
constexpr uint8_t int21_set_vector = 0x25;
constexpr uint8_t int21_get_time = 0x2C;
constexpr uint8_t int21_get_dta = 0x2F;
constexpr uint8_t int21_keep_resident = 0x31;
constexpr uint8_t int21_break_checking = 0x33; // AL: get or set
constexpr uint8_t int21_get_vector = 0x35;
constexpr uint8_t int21_free_space = 0x36;
constexpr uint8_t int21_make_directory = 0x39;
constexpr uint8_t int21_remove_directory = 0x3A;
constexpr uint8_t int21_change_directory = 0x3B;
constexpr uint8_t int21_create_file = 0x3C;
constexpr uint8_t int21_open_file = 0x3D;
constexpr uint8_t int21_close_file = 0x3E;
constexpr uint8_t int21_read_file = 0x3F;
constexpr uint8_t int21_write_file = 0x40;
constexpr uint8_t int21_delete_file = 0x41;
constexpr uint8_t int21_seek_file = 0x42;
constexpr uint8_t int21_file_attributes = 0x43; // AL: get or set
constexpr uint8_t int21_device_control = 0x44;  // AL: the subfunction
constexpr uint8_t int21_current_directory = 0x47;
constexpr uint8_t int21_end_process = 0x4C;
constexpr uint8_t int21_find_first = 0x4E;
constexpr uint8_t int21_find_next = 0x4F;
constexpr uint8_t int21_rename_file = 0x56;
constexpr uint8_t int21_file_time = 0x57; // AL: get or set
constexpr uint8_t int21_create_new_file = 0x5B;
constexpr uint8_t direct_console_input = 0xFF; // function 06h's DL
constexpr uint8_t break_checking_get = 0x00;   // function 33h's AL
constexpr uint8_t break_checking_set = 0x01;
constexpr uint8_t attributes_get = 0x00; // function 43h's AL
constexpr uint8_t attributes_set = 0x01;
constexpr uint8_t device_information = 0x00; // function 44h's AL
constexpr uint8_t file_time_get = 0x00;      // function 57h's AL
constexpr uint8_t file_time_set = 0x01;

// Function 3Dh's AL: the access in bits 0-2; bits 4-6 are a sharing mode,
// which DOS without SHARE ignores.
constexpr uint8_t open_read = 0x00;
constexpr uint8_t open_write = 0x01;
constexpr uint8_t open_read_write = 0x02;

// Function 42h's AL: where the offset in CX:DX counts from.
constexpr uint8_t seek_from_start = 0x00;
constexpr uint8_t seek_from_current = 0x01;
constexpr uint8_t seek_from_end = 0x02;

// The handles every program starts with.
constexpr uint16_t handle_standard_input = 0;
constexpr uint16_t handle_standard_output = 1;
constexpr uint16_t handle_standard_error = 2;
constexpr uint16_t handle_auxiliary = 3; // AUX
constexpr uint16_t handle_printer = 4;   // PRN

// A file's attributes (functions 3Ch, 43h, 4Eh and the DTA).
constexpr uint8_t attribute_read_only = 0x01;
constexpr uint8_t attribute_hidden = 0x02;
constexpr uint8_t attribute_system = 0x04;
constexpr uint8_t attribute_volume_label = 0x08;
constexpr uint8_t attribute_directory = 0x10;
constexpr uint8_t attribute_archive = 0x20;

// Function 44h 00h's answer in DX. A device has device_is_device and its
// kind; a file has the number of its drive (0: A:) in bits 0-5, and
// file_not_written until something is written through the handle.
constexpr uint16_t device_is_console_input = 0x0001;
constexpr uint16_t device_is_console_output = 0x0002;
constexpr uint16_t device_is_null = 0x0004;
constexpr uint16_t device_is_device = 0x0080;
constexpr uint16_t file_not_written = 0x0040;
constexpr uint16_t file_drive_mask = 0x003F;

// The disk transfer area as find first and next fill it: 21 bytes of DOS's
// own that find next continues from, then the entry found.
constexpr uint16_t dta_attribute = 0x15; // a byte
constexpr uint16_t dta_time = 0x16;      // a word, as function 57h gives it
constexpr uint16_t dta_date = 0x18;      // a word
constexpr uint16_t dta_size = 0x1A;      // a double word
constexpr uint16_t dta_name = 0x1E;      // NAME.EXT, zero-terminated: at most 13 bytes
constexpr uint16_t dta_bytes = 0x2B;

// A file's time and date, packed as DOS keeps them: the time hour << 11 |
// minute << 5 | second / 2, the date (year - 1980) << 9 | month << 5 | day.
constexpr uint16_t dos_time(uint8_t hour, uint8_t minute, uint8_t second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}
constexpr uint16_t dos_date(uint16_t year, uint8_t month, uint8_t day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// DOS's error codes: with the carry flag set, AX holds one.
constexpr uint16_t dos_error_invalid_function = 1;
constexpr uint16_t dos_error_file_not_found = 2;
constexpr uint16_t dos_error_path_not_found = 3;
constexpr uint16_t dos_error_too_many_open_files = 4;
constexpr uint16_t dos_error_access_denied = 5;
constexpr uint16_t dos_error_invalid_handle = 6;
constexpr uint16_t dos_error_invalid_access_code = 12;
constexpr uint16_t dos_error_invalid_drive = 15;
constexpr uint16_t dos_error_current_directory = 16; // removing it
constexpr uint16_t dos_error_not_same_device = 17;
constexpr uint16_t dos_error_no_more_files = 18;
constexpr uint16_t dos_error_file_exists = 80;
constexpr uint16_t dos_error_failed_critical = 83; // the critical-error handler answered fail

// A critical error (INT 24h): the handler finds the error's code in the low
// byte of DI, the drive in AL (AH bit 7 clear: a disk), and answers in AL.
constexpr uint8_t critical_write_protected = 0x00;
constexpr uint8_t critical_drive_not_ready = 0x02;
constexpr uint8_t critical_write_fault = 0x0A;
constexpr uint8_t critical_read_fault = 0x0B;
constexpr uint8_t critical_general_failure = 0x0C;
constexpr uint8_t critical_answer_ignore = 0;
constexpr uint8_t critical_answer_retry = 1;
constexpr uint8_t critical_answer_abort = 2; // end the program
constexpr uint8_t critical_answer_fail = 3;  // fail the call: dos_error_failed_critical

// INT 33h, the mouse driver, in text mode. Positions are the driver's
// virtual pixels: in 80 columns a cell is 8 across and 8 down (column * 8,
// row * 8), in 40 columns 16 across.
constexpr uint16_t int33_reset = 0x00;             // AX: mouse_present, BX: the buttons
constexpr uint16_t int33_show_pointer = 0x01;      // the show count up, to 0 at most
constexpr uint16_t int33_hide_pointer = 0x02;      // the show count down
constexpr uint16_t int33_get_position = 0x03;      // BX buttons, CX x, DX y
constexpr uint16_t int33_set_position = 0x04;      // CX x, DX y
constexpr uint16_t int33_press_data = 0x05;        // BX the button's number
constexpr uint16_t int33_release_data = 0x06;      // BX the button's number
constexpr uint16_t int33_horizontal_limits = 0x07; // CX, DX: the least and the most x
constexpr uint16_t int33_vertical_limits = 0x08;   // CX, DX: the least and the most y
constexpr uint16_t int33_text_pointer = 0x0A;      // BX 0, CX screen mask, DX cursor mask
constexpr uint16_t int33_motion_counters = 0x0B;   // CX, DX: mickeys since the last call
constexpr uint16_t int33_set_handler = 0x0C;       // CX the events, ES:DX the handler
constexpr uint16_t int33_software_reset = 0x21;    // as 00h; AX stays 21h without a mouse
constexpr uint16_t int33_version = 0x24;           // BX version, CH type, CL interrupt
constexpr uint16_t mouse_present = 0xFFFF;         // functions 00h and 21h's AX
// The buttons as bits (function 03h's BX, the handler's BX) and by number
// (functions 05h and 06h's BX).
constexpr uint16_t mouse_left_button = 0x01;
constexpr uint16_t mouse_right_button = 0x02;
constexpr uint16_t mouse_middle_button = 0x04;
constexpr uint16_t mouse_left_number = 0;
constexpr uint16_t mouse_right_number = 1;
constexpr uint16_t mouse_middle_number = 2;
// Function 0Ch's events (CX), which the handler is told in AX.
constexpr uint16_t mouse_event_motion = 0x01;
constexpr uint16_t mouse_event_left_pressed = 0x02;
constexpr uint16_t mouse_event_left_released = 0x04;
constexpr uint16_t mouse_event_right_pressed = 0x08;
constexpr uint16_t mouse_event_right_released = 0x10;
constexpr uint16_t mouse_event_middle_pressed = 0x20;
constexpr uint16_t mouse_event_middle_released = 0x40;
// Function 0Ah's masks: the pointer's cell is the cell under it ANDed with
// the screen mask, then XORed with the cursor mask (character low, attribute
// high). At reset: the character kept, the colours inverted, blink and
// intensity off.
constexpr uint16_t mouse_default_screen_mask = 0x77FF;
constexpr uint16_t mouse_default_cursor_mask = 0x7700;

} // namespace textscreen
