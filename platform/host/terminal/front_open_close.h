// Opening and closing the terminal front (front_open and front_close of
// front.h), and what its parts share of the terminal itself: its modes, its
// size, whose job it belongs to, whether it has hung up, and the one
// hand-back of an ending.
//
// Three threads share the terminal: the program's thread, which takes keys
// (front_keyboard.h) and gets the job's signals (front_signals.h); the
// display thread, which draws (front_display.h); and the keyboard watcher,
// which reads the terminal's input (front_keyboard.h). A fourth keeps what is
// written to standard error meanwhile (front_errors.h). front_open opens
// those parts in order and starts the threads; an ending, orderly
// (front_close) or not (the display thread ending a program that does not
// end), claims the hand-back once.
#pragma once

#include <termios.h>

namespace textscreen::host {

// The terminal's modes as front_open found them, and the raw modes the front
// keeps it in: no echo, no line editing, bytes as typed; Ctrl-C and Ctrl-Z
// stay signals and flush nothing, and Ctrl-\ is a key.
const termios& terminal_own_modes();
termios terminal_raw_modes();

// The terminal's size; false when it reports none.
bool terminal_size(int* columns, int* rows);

// Whether the process's group has the terminal.
bool in_foreground();

// A hang-up, seen on the terminal's input: no key will come and nothing will
// be shown. Whether or not a SIGHUP reaches the program, it ends as one.
void terminal_hang_up();
bool terminal_hung_up();

// Claims the ending: true for the first caller only.
bool claim_ending();

// The hand-back of an ending, once the display has stopped or on its thread:
// the crash handler disarmed, the last frame (display_finish), the keys not
// taken given back (front_keyboard.h), the terminal's own modes, what the
// program wrote to standard error meanwhile, and the note of a terminal that
// was too small.
void hand_back_terminal();

} // namespace textscreen::host
