// What the terminal front asks of the emulated PC: a copy of its screen, and
// the requests that Ctrl-C, an ending signal, a hang-up, and a key or mouse
// events decoded on the terminal make. The front reaches the PC only through these; the PC
// reaches the front only through front.h. Every call is safe from any
// thread, and all but pc_capture_screen from a signal handler too: they touch
// only lock-free atomics and write a byte to a pipe that wakes a timed wait.
#pragma once

#include <cstdint>

namespace textscreen::host {

constexpr int max_columns = 80;
constexpr int max_rows = 50;

// A copy of what the emulated display shows.
struct ScreenImage {
    uint8_t columns = 80;    // 40 or 80
    uint8_t rows = 25;       // 25, 43 or 50
    bool monochrome = false; // mode 7: attributes are the MDA's
    bool text = true;        // false in a graphics mode: nothing to show
    // Character and attribute pairs, row after row, `columns` cells a row.
    uint8_t cells[max_columns * max_rows * 2] = {};
    uint8_t cursor_column = 0; // 0-based
    uint8_t cursor_row = 0;
    uint8_t cursor_start = 6; // first scan line; bit 5 set hides the cursor
    uint8_t cursor_end = 7;   // last scan line
    uint32_t bells = 0;       // bells rung since start; the front rings the difference
};

// Copies the current screen. Any thread; not from a signal handler.
void pc_capture_screen(ScreenImage* image);

// Ctrl-C: the PC takes a Ctrl-Break at its next service call and hands it to
// the break vector.
void pc_ask_break();

// SIGTERM, SIGHUP or SIGQUIT asks the program to end; the first such signal
// is the one kept. A keyboard poll answers that a key waits, and the next
// service call ends the program: after SIGTERM or SIGQUIT at once
// (front_close, then exit with 128 plus the signal); after a hang-up
// (SIGHUP) through the program's ending, its exit hooks run, which ends the
// process with 129. The screen as it was then is what is shown from then on.
void pc_ask_end(int signal);

// The signal of an asked end, or 0.
int pc_end_asked();

// Whether the program has taken a hang-up and its ending runs.
bool pc_end_taken();

// Whether a break or an end has been asked and not yet taken: a key wait
// of the front gives up.
bool pc_break_or_end_asked();

// Whether the front holds a decoded key (front_peek_key); a keyboard poll
// reads it in one load.
void pc_note_terminal_key(bool waiting);

// The front holds mouse events (front_take_mouse): the PC takes them at its
// next service call, and a timed wait wakes for them. A keyboard poll does
// not look.
void pc_note_mouse_event();

} // namespace textscreen::host
