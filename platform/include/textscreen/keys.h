// The keys as console_wait_key gives them: a key with a character gives its
// code page 437 byte; an extended key (arrows, function keys...) gives
// key_extended (0) and then, at the next call, its scan code:
//     const uint8_t key = console_wait_key();
//     if (key == key_extended) {
//         switch (console_wait_key()) {
//         case scan_up: ...; break;
//         case scan_shift_f1: ...; break;
//         }
//     } else if (key == key_escape) { ... }
// Shift with an arrow, Home, End, Page Up/Down, Insert or Delete gives the
// key's own scan code, as on the PC.
#pragma once

#include <textscreen/version.h>

#include <stdint.h>

namespace textscreen {

// Characters.
constexpr uint8_t key_extended = 0x00; // the first half of an extended key
constexpr uint8_t key_backspace = 0x08;
constexpr uint8_t key_tab = 0x09;
constexpr uint8_t key_enter = 0x0D;
constexpr uint8_t key_escape = 0x1B;
constexpr uint8_t key_space = 0x20;

// Scan codes: the second half of an extended key.
constexpr uint8_t scan_shift_tab = 0x0F;
constexpr uint8_t scan_home = 0x47;
constexpr uint8_t scan_up = 0x48;
constexpr uint8_t scan_page_up = 0x49;
constexpr uint8_t scan_left = 0x4B;
constexpr uint8_t scan_right = 0x4D;
constexpr uint8_t scan_end = 0x4F;
constexpr uint8_t scan_down = 0x50;
constexpr uint8_t scan_page_down = 0x51;
constexpr uint8_t scan_insert = 0x52;
constexpr uint8_t scan_delete = 0x53;

constexpr uint8_t scan_ctrl_left = 0x73;
constexpr uint8_t scan_ctrl_right = 0x74;
constexpr uint8_t scan_ctrl_end = 0x75;
constexpr uint8_t scan_ctrl_page_down = 0x76;
constexpr uint8_t scan_ctrl_home = 0x77;
constexpr uint8_t scan_ctrl_page_up = 0x84;
constexpr uint8_t scan_ctrl_up = 0x8D;
constexpr uint8_t scan_ctrl_down = 0x91;
constexpr uint8_t scan_ctrl_insert = 0x92;
constexpr uint8_t scan_ctrl_delete = 0x93;

constexpr uint8_t scan_alt_home = 0x97;
constexpr uint8_t scan_alt_up = 0x98;
constexpr uint8_t scan_alt_page_up = 0x99;
constexpr uint8_t scan_alt_left = 0x9B;
constexpr uint8_t scan_alt_right = 0x9D;
constexpr uint8_t scan_alt_end = 0x9F;
constexpr uint8_t scan_alt_down = 0xA0;
constexpr uint8_t scan_alt_page_down = 0xA1;
constexpr uint8_t scan_alt_insert = 0xA2;
constexpr uint8_t scan_alt_delete = 0xA3;

// Function keys: F1-F10 are consecutive, F11 and F12 lie elsewhere.
constexpr uint8_t scan_f1 = 0x3B, scan_f2 = 0x3C, scan_f3 = 0x3D, scan_f4 = 0x3E;
constexpr uint8_t scan_f5 = 0x3F, scan_f6 = 0x40, scan_f7 = 0x41, scan_f8 = 0x42;
constexpr uint8_t scan_f9 = 0x43, scan_f10 = 0x44, scan_f11 = 0x85, scan_f12 = 0x86;

constexpr uint8_t scan_shift_f1 = 0x54, scan_shift_f2 = 0x55, scan_shift_f3 = 0x56;
constexpr uint8_t scan_shift_f4 = 0x57, scan_shift_f5 = 0x58, scan_shift_f6 = 0x59;
constexpr uint8_t scan_shift_f7 = 0x5A, scan_shift_f8 = 0x5B, scan_shift_f9 = 0x5C;
constexpr uint8_t scan_shift_f10 = 0x5D, scan_shift_f11 = 0x87, scan_shift_f12 = 0x88;

constexpr uint8_t scan_ctrl_f1 = 0x5E, scan_ctrl_f2 = 0x5F, scan_ctrl_f3 = 0x60;
constexpr uint8_t scan_ctrl_f4 = 0x61, scan_ctrl_f5 = 0x62, scan_ctrl_f6 = 0x63;
constexpr uint8_t scan_ctrl_f7 = 0x64, scan_ctrl_f8 = 0x65, scan_ctrl_f9 = 0x66;
constexpr uint8_t scan_ctrl_f10 = 0x67, scan_ctrl_f11 = 0x89, scan_ctrl_f12 = 0x8A;

constexpr uint8_t scan_alt_f1 = 0x68, scan_alt_f2 = 0x69, scan_alt_f3 = 0x6A;
constexpr uint8_t scan_alt_f4 = 0x6B, scan_alt_f5 = 0x6C, scan_alt_f6 = 0x6D;
constexpr uint8_t scan_alt_f7 = 0x6E, scan_alt_f8 = 0x6F, scan_alt_f9 = 0x70;
constexpr uint8_t scan_alt_f10 = 0x71, scan_alt_f11 = 0x8B, scan_alt_f12 = 0x8C;

// The scan code of F`n` (1-12), and of it with Shift, Ctrl or Alt; 0 for
// any other n.
constexpr uint8_t scan_function_key(uint8_t n) {
    return n >= 1 && n <= 10    ? static_cast<uint8_t>(scan_f1 + n - 1)
           : n == 11 || n == 12 ? static_cast<uint8_t>(scan_f11 + n - 11)
                                : 0;
}
constexpr uint8_t scan_shift_function_key(uint8_t n) {
    return n >= 1 && n <= 10    ? static_cast<uint8_t>(scan_shift_f1 + n - 1)
           : n == 11 || n == 12 ? static_cast<uint8_t>(scan_shift_f11 + n - 11)
                                : 0;
}
constexpr uint8_t scan_ctrl_function_key(uint8_t n) {
    return n >= 1 && n <= 10    ? static_cast<uint8_t>(scan_ctrl_f1 + n - 1)
           : n == 11 || n == 12 ? static_cast<uint8_t>(scan_ctrl_f11 + n - 11)
                                : 0;
}
constexpr uint8_t scan_alt_function_key(uint8_t n) {
    return n >= 1 && n <= 10    ? static_cast<uint8_t>(scan_alt_f1 + n - 1)
           : n == 11 || n == 12 ? static_cast<uint8_t>(scan_alt_f11 + n - 11)
                                : 0;
}

} // namespace textscreen
