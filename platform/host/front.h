// What the emulated PC calls of the terminal it is shown in.
//
// The PC (pc.cpp) owns the emulated hardware; the terminal front
// (terminal/front_*.h) shows its screen and feeds it keys and the mouse. The
// PC calls the front_* operations below; the front asks things of the PC
// only through pc_requests.h. With no front open the PC is headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textscreen::host {

// Opens the front on the process's terminal: checks that standard input and
// output are terminals and that TERM is known, saves the terminal's modes,
// enters raw mode, takes the signals of its job (front_signals.h) and starts
// the display and keyboard threads. On failure returns false with a one-line
// reason and changes nothing.
bool front_open(std::string* error);

// Draws the last, exact frame, gives the keys read and not taken back to the
// terminal's input, puts the terminal's modes back and stops the threads.
// Leaves the screen content on the terminal, the terminal's cursor at column
// 1 below the picture, and says on standard error if the terminal was ever
// too small for the screen. Safe to call more than once.
void front_close();

// Waits for one keystroke, for at most `timeout_ms` (no limit when
// negative), and takes it. The key is the PC's BIOS word: scan code in the
// high byte, character in the low byte (0 for an extended key). Returns
// false, taking nothing, on the timeout, as soon as a break or an end is
// asked (pc_break_or_end_asked) or a mouse event is held, or when the
// terminal has hung up (which asks the end of a hang-up).
bool front_take_key(uint16_t* key, int timeout_ms);

// The keystroke front_take_key takes next, if one waits decoded; taking
// nothing. Whether one waits is what pc_note_terminal_key told the PC.
bool front_peek_key(uint16_t* key);

// Drops every keystroke waiting on the terminal, decoded or not.
void front_discard_keys();

// The terminal's mouse, for INT 33h. front_mouse_reset gives its buttons: 3,
// or 0 when the terminal does not report the mouse (TerminalCaps). The first
// call that finds one turns the terminal's reports on: presses, releases and
// motion while a button is held, in xterm's SGR encoding. Every hand-back (an
// ending, a stop, a crash) turns them off, and a return from a stop on again.
// front_mouse_motion(true) adds motion with no button held, false takes it away.
uint8_t front_mouse_reset();
void front_mouse_motion(bool any);

// A mouse event from the terminal's reports: the pointer over cell (column,
// row), 0-based, with the buttons held (the PC's mouse_left_button...).
struct FrontMouseEvent {
    uint8_t column, row, buttons;
};
// The events the front holds at most: motion with the same buttons is
// folded into the last, and an event past them is lost.
constexpr size_t front_mouse_events_held = 64;
// Takes the oldest event held; false when none is. While any is held a key
// wait returns (front_take_key), and pc_note_mouse_event has told the PC.
bool front_take_mouse(FrontMouseEvent* event);

} // namespace textscreen::host
