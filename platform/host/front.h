// The seam between the emulated PC and the terminal it is shown in.
//
// The PC (pc.cpp) owns the emulated hardware; the terminal front
// (terminal/) shows its screen and feeds it keys. The PC calls the front_*
// operations; the front reads the screen through pc_capture_screen, which is
// safe from any thread. With no front open the PC is headless.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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

// Provided by the PC: copies the current screen. Any thread.
void pc_capture_screen(ScreenImage* image);

// Set (from a signal handler too) when Ctrl-C asks for a break; the PC takes
// it at its next service call and hands it to the break vector.
extern std::atomic<bool> break_requested;

// Set by a signal handler to SIGTERM, SIGHUP or SIGQUIT when one asks the
// program to end. The PC takes it at its next service call (a key wait wakes
// for it): front_close, then the process exits with 128 plus the signal.
extern std::atomic<int> end_requested;

// Provided by the front ------------------------------------------------------

// Opens the front on the process's terminal: checks that standard input and
// output are terminals and that TERM is known, saves the terminal's modes,
// enters raw mode, takes the signals of its job (see terminal_front.cpp) and
// starts the display and keyboard threads. On failure returns false with a
// one-line reason and changes nothing.
bool front_open(std::string* error);

// Draws the last, exact frame, puts the terminal's modes back and stops the
// threads. Leaves the screen content and waiting input on the terminal, the
// terminal's cursor at column 1 below the picture (the emulated one stays), and
// says on standard error if the terminal was ever too small for the screen.
// Safe to call more than once.
void front_close();

// True when a keystroke waits on the terminal. Costs an atomic load; takes
// nothing from the terminal.
bool front_key_ready();

// Waits for one keystroke and takes exactly its bytes from the terminal. The
// key is the PC's BIOS word: scan code in the high byte, character in the low
// byte (0 for an extended key). Returns false, taking nothing more, as soon
// as break_requested or end_requested is set.
bool front_take_key(uint16_t* key);

// Drops every keystroke waiting on the terminal.
void front_discard_keys();

} // namespace textscreen::host
