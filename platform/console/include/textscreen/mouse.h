// The mouse for programs: a reset that says whether there is one, its
// pointer shown and hidden, where it is and the buttons held, the presses
// and releases of each button, and one wait for whichever comes first, a key
// or an event of the mouse, with a time limit. Positions are cells, 1-based
// and absolute as put_character takes them (the driver's virtual pixels
// turned into cells); the buttons are bits, mouse_left, mouse_right and
// mouse_middle. Everything goes through the mouse driver (INT 33h, whose
// calls bios.h names): the emulated driver on the host and in the page, the
// machine's own on DOS.
//
// A program's handler (set_mouse_handler) is called by the driver on the
// events of its mask; on DOS from the driver's interrupt, so it only notes
// what it is told (see set_mouse_handler).
//
// After a reset that found a mouse, console_read_line and
// console_read_number read their keys through wait_key_or_mouse, and a
// press of the left button in their field puts the cursor there (the
// pointer hidden while the field is drawn). Without a mouse (none found, or
// no reset yet) every operation here does nothing, gives zeros, and the
// wait waits for a key alone.
//
//     if (reset_mouse() != 0) show_mouse_pointer();
//     const InputEvent event = wait_key_or_mouse(1000);
//     if (event.kind == input_mouse && (event.pressed & mouse_left))
//         choose(event.row);                 // where the press was
//     else if (event.kind == input_key)
//         take(console_wait_key());
#pragma once

#include <textscreen/version.h>

#include <stdint.h>

namespace textscreen {

// The buttons, as bits of MouseState::buttons and InputEvent's.
constexpr uint8_t mouse_left = 0x01;
constexpr uint8_t mouse_right = 0x02;
constexpr uint8_t mouse_middle = 0x04;

// The pointer's cell (column 1-80, or 1-40 in a 40-column mode; row from 1)
// and the buttons held.
struct MouseState {
    uint8_t column, row;
    uint8_t buttons;
};

// Resets the driver: the mouse's buttons (2 or 3), or 0 when there is no
// mouse. The pointer is hidden (one show shows it) in the middle of the
// screen, the counts are 0.
uint8_t reset_mouse();

// The driver's show count up (to 0 at most: the pointer shows at 0) and
// down. The pointer is drawn into video memory over the cell under it, the
// colours inverted, and the cell is put back when the pointer leaves: hide
// it around writes under it, as DOS programmers do (both calls nest).
void show_mouse_pointer();
void hide_mouse_pointer();

// Where the pointer is and the buttons held, now.
MouseState mouse_state();

// How many times `button` (mouse_left...) was pressed, or released, since
// the last call for it (or the reset), and the cell of the last of them;
// the count starts again at 0. Presses and releases that wait_key_or_mouse
// saw are counted too.
struct MouseCount {
    uint16_t count;
    uint8_t column, row; // 0 when the count is 0
};
MouseCount mouse_presses(uint8_t button);
MouseCount mouse_releases(uint8_t button);

// The events a handler asks for and is told, as bits.
constexpr uint8_t mouse_moved = 0x01;
constexpr uint8_t mouse_left_pressed = 0x02;
constexpr uint8_t mouse_left_released = 0x04;
constexpr uint8_t mouse_right_pressed = 0x08;
constexpr uint8_t mouse_right_released = 0x10;
constexpr uint8_t mouse_middle_pressed = 0x20;
constexpr uint8_t mouse_middle_released = 0x40;

// A program's handler: told the events of its mask that came and where the
// pointer was then (its cell) with the buttons held.
using MouseHandler = void (*)(uint8_t events, MouseState state);

// Has the driver call `handler` on the events of `events` (INT 33h function
// 0Ch), in place of the handler set before; a null handler or no events:
// none is called. A reset, and every ending of the program, takes it back.
// On the host and in the page it runs on the program's thread, at the
// program's next service call or wait after the event (inside a console
// write or wait_key_or_mouse), one call at a time. On DOS the driver calls
// it from its interrupt, between any two instructions of the program: it
// must be short and only note what it is told in variables the program reads
// (volatile, a byte or a word: read whole), with no console, screen, mouse or
// heap operation, no service call and no wait. Keep to that everywhere.
void set_mouse_handler(uint8_t events, MouseHandler handler);

// What wait_key_or_mouse found first.
constexpr uint8_t input_none = 0;  // the time passed
constexpr uint8_t input_key = 1;   // a key waits, taken by console_wait_key
constexpr uint8_t input_mouse = 2; // the mouse moved to another cell, or a button changed
struct InputEvent {
    uint8_t kind;
    // An event of the mouse: where the last press of it was, if it has one,
    // else the pointer's cell; the buttons held now, and those pressed and
    // those released since the last event the wait gave.
    uint8_t column, row;
    uint8_t buttons, pressed, released;
};

// Waits until a key waits (taking nothing), an event of the mouse comes or
// `milliseconds` have passed, whichever is first; no_time_limit: no limit.
// The machine sleeps meanwhile, as console_wait_key_within does (on DOS the
// processor halts until the next interrupt). A pending Ctrl-Break is
// serviced as after console_wait_key. A headless run counts each turn of the
// wait as one keyboard poll.
constexpr uint32_t no_time_limit = 0xFFFFFFFF;
InputEvent wait_key_or_mouse(uint32_t milliseconds = no_time_limit);

} // namespace textscreen
