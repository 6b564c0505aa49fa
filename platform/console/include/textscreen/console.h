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
//
// A line is read in the window at the cursor (console_read_line): an
// editable field on the cursor's row, a number on top of it
// (console_read_number), which reports a malformed one through io_result.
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

namespace detail {
void read_line(uint8_t* text, uint8_t* length, uint8_t capacity, uint8_t most);
} // namespace detail

// Reads a line into `line`: a field from the cursor to the right on its row,
// starting with the text `line` holds (its end cut to the field) and the
// cursor behind it. The field takes at most `most` characters, no more than
// the string's capacity and one less than the cells from the cursor to the
// window's right edge (the cursor has a cell behind a full field), so it
// never wraps or scrolls; it is drawn in text_attribute.
//   characters          go in at the cursor (a full field rings the bell)
//   Left, Right         move the cursor in the text
//   Home, End           to its start, to its end
//   Backspace, Delete   take out the character before, under the cursor
//   Insert              inserting (the cursor's underline, where every read
//                       starts) or overwriting (a block cursor), in turn
//   Esc                 empties the field
//   Enter               ends the read, the cursor left behind the text
// Other keys do nothing. The cursor's shape is put back at the end. A
// noted Ctrl-Break is serviced after each key, as console_wait_key does:
// the program ends there (its cursor shape as the read had it).
template <uint8_t Capacity>
void console_read_line(ShortString<Capacity>& line, uint8_t most = Capacity) {
    detail::read_line(line.text, &line.length, Capacity, most);
}

// Reads a whole number as console_read_line reads a line, from an empty
// field of at most `most` characters: blanks around it, a sign, decimal
// digits, within -2147483648 to 2147483647. Anything else (an empty field
// too) sets io_result to 106 and gives 0, for check_io_result to end the
// program as run-time error 106, or for the program to ask again (after
// take_io_result). A well-formed number leaves io_result alone. The first
// error stands: while io_result holds one, it reads nothing and gives 0.
int32_t console_read_number(uint8_t most = 11);

} // namespace textscreen
