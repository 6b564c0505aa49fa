// The PC's keys, in one table: each key of the enhanced (101/102-key)
// keyboard by its place, with its scan code and the BIOS keystroke words
// (scan code << 8 | character) it gives alone, with Shift, with Ctrl and with
// Alt; 0000h where it gives none. When several are held the strongest counts:
// Alt, then Ctrl, then Shift. The words are those INT 16h function 10h
// returns, with the E0h that marks a key the older keyboard lacked replaced as
// function 00h replaces it (grey Up is 4800h, the keypad's Enter 1C0Dh): this
// PC gives functions 00h and 10h the same words. Characters are the US
// layout's. The keypad's digit keys are given with NumLock off; NumLock swaps
// their words alone and with Shift. Alt with keypad digits composes a
// character code instead (no word of its own).
//
// The terminal's key decoder looks its words up here, and so does the web
// page in keys.js, which the build writes from this table (pc_keys_js.cpp).
// Plain constexpr data: it builds freestanding.
#pragma once

#include <textscreen/keys.h>

#include <stdint.h>

namespace textscreen {

struct PcKey {
    const char* code; // its place, as a browser's KeyboardEvent.code names it
    uint8_t scan;
    uint16_t plain, shift, ctrl, alt;
};

// The held modifier that counts (the strongest).
enum class PcModifier : uint8_t { none, shift, ctrl, alt };

namespace pc_key_table {

constexpr uint16_t typed(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}
constexpr uint16_t extended(uint8_t scan) {
    return typed(scan, 0);
}
constexpr uint16_t none = 0;

// A letter: its control code with Ctrl, its scan code alone with Alt.
constexpr PcKey letter(const char* code, uint8_t scan, char lower) {
    const uint8_t c = static_cast<uint8_t>(lower);
    const uint8_t upper = static_cast<uint8_t>(c - 'a' + 'A');
    const uint8_t control = static_cast<uint8_t>(c - 'a' + 1);
    return {code, scan, typed(scan, c), typed(scan, upper), typed(scan, control), extended(scan)};
}
// An editing or arrow key: Shift changes nothing.
constexpr PcKey grey(const char* code, uint8_t scan, uint8_t ctrl, uint8_t alt) {
    return {code, scan, extended(scan), extended(scan), extended(ctrl), extended(alt)};
}
// A keypad digit key: moves with NumLock off, its digit with Shift.
constexpr PcKey keypad(const char* code, uint8_t scan, char digit, uint8_t ctrl) {
    const uint16_t digit_word = typed(scan, static_cast<uint8_t>(digit));
    return {code, scan, extended(scan), digit_word, extended(ctrl), none};
}
constexpr PcKey function_key(const char* code, uint8_t n) {
    return {code,
            scan_function_key(n),
            extended(scan_function_key(n)),
            extended(scan_shift_function_key(n)),
            extended(scan_ctrl_function_key(n)),
            extended(scan_alt_function_key(n))};
}

// Scan codes keys.h does not name.
constexpr uint8_t scan_escape = 0x01, scan_backspace = 0x0E, scan_enter = 0x1C;
constexpr uint8_t scan_space = 0x39, scan_keypad_5 = 0x4C;

// The typing block comes first: a character's key is the first one that
// types it (pc_key_typing).
inline constexpr PcKey table[] = {
    // The typing block.
    {"Escape", scan_escape, typed(scan_escape, key_escape), typed(scan_escape, key_escape),
     typed(scan_escape, key_escape), extended(scan_escape)},
    {"Digit1", 0x02, 0x0231, 0x0221, none, 0x7800},
    {"Digit2", 0x03, 0x0332, 0x0340, 0x0300, 0x7900},
    {"Digit3", 0x04, 0x0433, 0x0423, none, 0x7A00},
    {"Digit4", 0x05, 0x0534, 0x0524, none, 0x7B00},
    {"Digit5", 0x06, 0x0635, 0x0625, none, 0x7C00},
    {"Digit6", 0x07, 0x0736, 0x075E, 0x071E, 0x7D00},
    {"Digit7", 0x08, 0x0837, 0x0826, none, 0x7E00},
    {"Digit8", 0x09, 0x0938, 0x092A, none, 0x7F00},
    {"Digit9", 0x0A, 0x0A39, 0x0A28, none, 0x8000},
    {"Digit0", 0x0B, 0x0B30, 0x0B29, none, 0x8100},
    {"Minus", 0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"Equal", 0x0D, 0x0D3D, 0x0D2B, none, 0x8300},
    {"Backspace", scan_backspace, typed(scan_backspace, key_backspace),
     typed(scan_backspace, key_backspace), typed(scan_backspace, 0x7F), extended(scan_backspace)},
    {"Tab", scan_shift_tab, typed(scan_shift_tab, key_tab), extended(scan_shift_tab), 0x9400,
     0xA500},
    letter("KeyQ", 0x10, 'q'),
    letter("KeyW", 0x11, 'w'),
    letter("KeyE", 0x12, 'e'),
    letter("KeyR", 0x13, 'r'),
    letter("KeyT", 0x14, 't'),
    letter("KeyY", 0x15, 'y'),
    letter("KeyU", 0x16, 'u'),
    letter("KeyI", 0x17, 'i'),
    letter("KeyO", 0x18, 'o'),
    letter("KeyP", 0x19, 'p'),
    {"BracketLeft", 0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"BracketRight", 0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {"Enter", scan_enter, typed(scan_enter, key_enter), typed(scan_enter, key_enter),
     typed(scan_enter, 0x0A), extended(scan_enter)},
    letter("KeyA", 0x1E, 'a'),
    letter("KeyS", 0x1F, 's'),
    letter("KeyD", 0x20, 'd'),
    letter("KeyF", 0x21, 'f'),
    letter("KeyG", 0x22, 'g'),
    letter("KeyH", 0x23, 'h'),
    letter("KeyJ", 0x24, 'j'),
    letter("KeyK", 0x25, 'k'),
    letter("KeyL", 0x26, 'l'),
    {"Semicolon", 0x27, 0x273B, 0x273A, none, 0x2700},
    {"Quote", 0x28, 0x2827, 0x2822, none, 0x2800},
    {"Backquote", 0x29, 0x2960, 0x297E, none, 0x2900},
    {"Backslash", 0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    letter("KeyZ", 0x2C, 'z'),
    letter("KeyX", 0x2D, 'x'),
    letter("KeyC", 0x2E, 'c'),
    letter("KeyV", 0x2F, 'v'),
    letter("KeyB", 0x30, 'b'),
    letter("KeyN", 0x31, 'n'),
    letter("KeyM", 0x32, 'm'),
    {"Comma", 0x33, 0x332C, 0x333C, none, 0x3300},
    {"Period", 0x34, 0x342E, 0x343E, none, 0x3400},
    {"Slash", 0x35, 0x352F, 0x353F, none, 0x3500},
    {"Space", scan_space, typed(scan_space, key_space), typed(scan_space, key_space),
     typed(scan_space, key_space), typed(scan_space, key_space)},
    {"IntlBackslash", 0x56, 0x565C, 0x567C, none, 0x5600}, // the 102-key keyboard's extra key
    // The function keys.
    function_key("F1", 1),
    function_key("F2", 2),
    function_key("F3", 3),
    function_key("F4", 4),
    function_key("F5", 5),
    function_key("F6", 6),
    function_key("F7", 7),
    function_key("F8", 8),
    function_key("F9", 9),
    function_key("F10", 10),
    function_key("F11", 11),
    function_key("F12", 12),
    // The keypad.
    keypad("Numpad7", scan_home, '7', scan_ctrl_home),
    keypad("Numpad8", scan_up, '8', scan_ctrl_up),
    keypad("Numpad9", scan_page_up, '9', scan_ctrl_page_up),
    keypad("Numpad4", scan_left, '4', scan_ctrl_left),
    keypad("Numpad5", scan_keypad_5, '5', 0x8F),
    keypad("Numpad6", scan_right, '6', scan_ctrl_right),
    keypad("Numpad1", scan_end, '1', scan_ctrl_end),
    keypad("Numpad2", scan_down, '2', scan_ctrl_down),
    keypad("Numpad3", scan_page_down, '3', scan_ctrl_page_down),
    keypad("Numpad0", scan_insert, '0', scan_ctrl_insert),
    keypad("NumpadDecimal", scan_delete, '.', scan_ctrl_delete),
    {"NumpadDivide", 0x35, 0x352F, 0x352F, 0x9500, 0xA400},
    {"NumpadMultiply", 0x37, 0x372A, 0x372A, 0x9600, 0x3700},
    {"NumpadSubtract", 0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"NumpadAdd", 0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"NumpadEnter", scan_enter, typed(scan_enter, key_enter), typed(scan_enter, key_enter),
     typed(scan_enter, 0x0A), 0xA600},
    // The editing and arrow keys between the typing block and the keypad.
    grey("Insert", scan_insert, scan_ctrl_insert, scan_alt_insert),
    grey("Delete", scan_delete, scan_ctrl_delete, scan_alt_delete),
    grey("Home", scan_home, scan_ctrl_home, scan_alt_home),
    grey("End", scan_end, scan_ctrl_end, scan_alt_end),
    grey("PageUp", scan_page_up, scan_ctrl_page_up, scan_alt_page_up),
    grey("PageDown", scan_page_down, scan_ctrl_page_down, scan_alt_page_down),
    grey("ArrowUp", scan_up, scan_ctrl_up, scan_alt_up),
    grey("ArrowLeft", scan_left, scan_ctrl_left, scan_alt_left),
    grey("ArrowDown", scan_down, scan_ctrl_down, scan_alt_down),
    grey("ArrowRight", scan_right, scan_ctrl_right, scan_alt_right),
    // Print Screen gives a word only with Ctrl (alone it prints the screen).
    {"PrintScreen", 0x37, none, none, 0x7200, none},
};

} // namespace pc_key_table

// Every key, in the table's order.
inline constexpr auto& pc_keys = pc_key_table::table;

constexpr uint16_t pc_key_word(const PcKey& key, PcModifier held) {
    return held == PcModifier::alt     ? key.alt
           : held == PcModifier::ctrl  ? key.ctrl
           : held == PcModifier::shift ? key.shift
                                       : key.plain;
}

// The first key whose word alone or with Shift has the character `c`
// (00h-7Fh); null when none has.
constexpr const PcKey* pc_key_typing(uint32_t c) {
    if (c == 0 || c > 0x7F) return nullptr;
    for (const PcKey& key : pc_keys)
        if ((key.plain & 0xFF) == c || (key.shift & 0xFF) == c) return &key;
    return nullptr;
}

// The word the character `c` is typed as (its key alone or with Shift);
// 0000h when no key types it.
constexpr uint16_t pc_typed_word(uint32_t c) {
    const PcKey* key = pc_key_typing(c);
    if (key == nullptr) return 0;
    return (key->plain & 0xFF) == c ? key->plain : key->shift;
}

namespace pc_key_table {
void no_key_has_this_code(); // not constexpr: naming a missing key fails to compile
constexpr bool same(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}
} // namespace pc_key_table

// The key at the place `code`, found as the program compiles.
consteval const PcKey& pc_key(const char* code) {
    for (const PcKey& key : pc_keys)
        if (pc_key_table::same(key.code, code)) return key;
    pc_key_table::no_key_has_this_code();
    return pc_keys[0];
}

} // namespace textscreen
