// What the console shares with the screen unit, and not with programs:
// whether console_startup has run, the check every console operation
// makes first, and where the line editor's input comes from. Of the layers above the console, only
// the screen unit adds this folder.
#pragma once

#include <stdint.h>

namespace textscreen::detail {

bool console_has_started();

// What every console operation does first: refuses before console_startup,
// naming `operation`; then fits a window that a program wrote past the
// screen's edge (or inside out) into the screen, and the cursor into it.
void console_check(const char* operation);

// The line editor's input (console_read.cpp), one at a time: a key as
// console_wait_key gives it, or a press of the mouse's left button at a
// cell (absolute, 0-based), which moves the cursor within the line.
// line_input gives the next: key_input, the console's keys, unless what
// gives clicks too (a wait for a key or a mouse event, a test's script) is
// put in its place.
struct LineInput {
    bool click;
    uint8_t character; // key_extended: scan holds the scan code
    uint8_t scan;
    uint8_t column, row; // of a click
};
LineInput key_input();
extern LineInput (*line_input)();

} // namespace textscreen::detail
