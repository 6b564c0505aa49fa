// What the run time and the console share with each other and with the
// screen unit, and not with programs: standard input and output as the run
// time holds them, whether each start-up step has run, the ending for a
// library used the wrong way, and where the line editor's input comes from.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen::detail {

// Standard input and output. The console takes them over by installing its
// own close procedures; the ending closes each once (input first), handing
// pending output to its owner.
struct TextFile {
    void (*close)();
};
extern TextFile standard_input;
extern TextFile standard_output;

bool runtime_has_started();
bool console_has_started();

// The status of a process ended by refuse.
constexpr uint8_t misuse_status = 2;

// Ends the program at once, without its termination chain, after one line
// "textscreen: " followed by the texts: on the host on standard error (once
// the terminal is handed back), elsewhere on the DOS console. The interrupt
// vectors the run time took are put back first.
[[noreturn]] void refuse(const char* what, const char* more = "", const char* rest = "",
                         const char* tail = "");
// "textscreen: OPERATION before STEP", with the start order that would have run it.
[[noreturn]] void refuse_before(const char* operation, const char* step);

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

namespace textscreen::host {
// The host's half of refuse: hands the terminal back and writes the line
// (without its line end) on standard error.
void show_refusal(const uint8_t* line, size_t length);
} // namespace textscreen::host
