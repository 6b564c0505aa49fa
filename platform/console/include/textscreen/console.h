// The console: windowed text output at a cursor, colours, and the keyboard.
//
// Output goes straight into text video memory inside the active window, by
// these rules per character: BEL sounds the bell, BS moves one column left
// unless at the window's left edge, CR goes to the window's left column, LF
// goes one row down or scrolls the window up one row on its bottom row; any
// other character is stored with text_attribute at the cursor, which moves
// right and wraps to the next row (scrolling as for LF). The hardware cursor
// follows at the end of each write statement.
//
// Ctrl-Break is only noted when it arrives. It is serviced after every write
// statement, after each console_wait_key and when standard output is closed,
// never in console_key_waiting: waiting keys are dropped, "^C" and CR LF are
// written, and the program ends with exit code 255 through the run time.
//
// The write statements, console_write and console_write_line, and what they
// take are console_write.h's, which this header includes.
#pragma once

#include <textscreen/version.h>

#include <textscreen/console_write.h>
#include <textscreen/runtime.h>
#include <textscreen/short_string.h>

namespace textscreen {

// A cell of the screen as the console keeps window corners: 0-based, absolute.
struct ScreenPosition {
    uint8_t column;
    uint8_t row;
};

extern uint8_t text_attribute;         // of every write, clear and scroll
extern uint8_t startup_attribute;      // the attribute found under the cursor at start-up
extern ScreenPosition window_top_left; // the active window, inclusive
extern ScreenPosition window_bottom_right;

// Runs after runtime_startup: selects 80x25 colour text unless the mode is
// 0-3 or 7, makes the window the whole screen, takes both attributes from the
// cell under the cursor (blink cleared), starts noting Ctrl-Break and takes
// over standard input and output.
//
// Before it, the console's operations (except the colour ones, which only
// set text_attribute, and console_key_waiting, the flat-out poll) end the
// process with one line naming the operation and the missing step, and
// status 2. A window that a program writes into window_top_left and
// window_bottom_right itself is fitted into the screen at the next console
// operation (an inside-out one shrinks to its bottom-right corner's row and
// column), and the cursor into the window.
void console_startup();

// 1-based absolute corners; ignored unless 1 <= left <= right <= columns and
// 1 <= top <= bottom <= rows. Moves the cursor to the window's top-left.
void console_set_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void console_clear_window();                 // blanks in text_attribute; cursor to the top-left
void console_set_foreground(uint8_t colour); // above 15: low four bits plus blink
void console_set_background(uint8_t colour);
void console_move_cursor(uint8_t column, uint8_t row); // window-relative, 1-based
// Where the cursor is (the next character goes), window-relative, 1-based.
uint8_t console_cursor_column();
uint8_t console_cursor_row();
// Blanks the cursor's row in text_attribute from the cursor to the window's
// right edge; the cursor stays.
void console_clear_line_end();
void console_restore_startup_attribute();

// True when a keystroke, or the second half of an extended key, waits. Takes nothing.
bool console_key_waiting();
// A loop that polls console_key_waiting flat out runs in bursts where the
// machine asks for them: at most console_busy_loop_burst() passes (0: no
// limit, as everywhere but the web), from a function that returns and is
// entered again for the next burst, with console_busy_loop_burst_begin and
// _end around each burst. The web's engine compiles a hot function again,
// better, and runs the new code from its next call on; a hidden page pauses
// the program at the first poll after a burst.
uint32_t console_busy_loop_burst();
void console_busy_loop_burst_begin();
void console_busy_loop_burst_end();
// One key's character, waiting if needed; an extended key gives 0, then its scan code.
uint8_t console_wait_key();
// Waits until a key waits or `milliseconds` have passed, taking nothing:
// true when a key waits (console_wait_key then takes it). A pending
// Ctrl-Break is serviced as after console_wait_key. A headless run counts
// the wait as one keyboard poll.
bool console_wait_key_within(uint32_t milliseconds);

} // namespace textscreen
