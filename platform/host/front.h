// What the emulated PC calls of the terminal it is shown in.
//
// The PC (pc.cpp) owns the emulated hardware; the terminal front
// (terminal/front_*.h) shows its screen and feeds it keys. The PC calls the
// front_* operations below; the front asks things of the PC only through
// pc_requests.h. With no front open the PC is headless.
#pragma once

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
// asked (pc_break_or_end_asked), or when the terminal has hung up (which asks
// the end of a hang-up).
bool front_take_key(uint16_t* key, int timeout_ms);

// The keystroke front_take_key takes next, if one waits decoded; taking
// nothing. Whether one waits is what pc_note_terminal_key told the PC.
bool front_peek_key(uint16_t* key);

// Drops every keystroke waiting on the terminal, decoded or not.
void front_discard_keys();

} // namespace textscreen::host
