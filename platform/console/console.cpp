// The console (console.h): the window, the cursor and output into text
// memory by the console's rules, the write statements' sink, Ctrl-Break,
// and the keyboard with a busy polling loop's bursts. The statements' items
// are formatted by the run time (write_items.h).
#include <textscreen/console.h>

#include "console_internal.h"
#include "machine.h"
#include "runtime_internal.h"
#include <textscreen/bios.h>
#include <textscreen/bios_data_area.h>
#include <textscreen/video_modes.h>

namespace textscreen {

uint8_t text_attribute;
uint8_t startup_attribute;
ScreenPosition window_top_left;
ScreenPosition window_bottom_right;

using namespace detail;

namespace {

bool started;           // console_startup has run
uint16_t video_segment; // B800h, or B000h in mode 7
uint8_t screen_columns;
uint8_t screen_rows;
ScreenPosition cursor;     // 0-based, absolute
uint8_t pending_scan_code; // second half of an extended key already read
volatile bool break_noted; // set from the Ctrl-Break vector

void show_cursor_position() {
    bios_set_cursor_position(cursor.column, cursor.row);
}

uint16_t cell_offset(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row * screen_columns + column) * 2);
}

void store_cell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute) {
    const uint16_t offset = cell_offset(column, row);
    machine_store_byte(video_segment, offset, character);
    machine_store_byte(video_segment, static_cast<uint16_t>(offset + 1), attribute);
}

void blank_row(uint8_t row) {
    for (uint8_t column = window_top_left.column; column <= window_bottom_right.column; ++column)
        store_cell(column, row, ' ', text_attribute);
}

void scroll_window_up() {
    for (uint8_t row = window_top_left.row; row < window_bottom_right.row; ++row) {
        const uint16_t to = cell_offset(window_top_left.column, row);
        const uint16_t from = cell_offset(window_top_left.column, static_cast<uint8_t>(row + 1));
        const uint16_t bytes =
            static_cast<uint16_t>((window_bottom_right.column - window_top_left.column + 1) * 2);
        for (uint16_t i = 0; i < bytes; ++i)
            machine_store_byte(video_segment, static_cast<uint16_t>(to + i),
                               machine_read_byte(video_segment, static_cast<uint16_t>(from + i)));
    }
    blank_row(window_bottom_right.row);
}

void line_feed() {
    if (cursor.row < window_bottom_right.row)
        ++cursor.row;
    else
        scroll_window_up();
}

void put_character(uint8_t character) {
    console_check("console_write");
    switch (character) {
    case 0x07: bios_teletype(0x07); return; // the BIOS's teletype rings and moves nothing
    case 0x08:
        if (cursor.column > window_top_left.column) --cursor.column;
        return;
    case 0x0D: cursor.column = window_top_left.column; return;
    case 0x0A: line_feed(); return;
    default:
        store_cell(cursor.column, cursor.row, character, text_attribute);
        if (cursor.column < window_bottom_right.column) {
            ++cursor.column;
        } else {
            cursor.column = window_top_left.column;
            line_feed();
        }
    }
}

void service_break() {
    if (!break_noted) return;
    break_noted = false;
    pending_scan_code = 0;
    dos_flush_keyboard();
    put_character('^');
    put_character('C');
    put_character('\r');
    put_character('\n');
    show_cursor_position();
    ServiceRegisters regs{};
    raise_interrupt(vector_ctrl_break, &regs); // the run time ends the program here
}

void on_keyboard_break(InterruptContext*) {
    break_noted = true;
}

void close_input() {}

// Closing standard output hands over pending output: the last chance to act
// on a noted Ctrl-Break.
void close_output() {
    service_break();
}

// A window that a program wrote itself, past the screen's edge or inside
// out, shrinks to what the screen has; the cursor moves into it.
void fit_window() {
    const uint8_t last_column = static_cast<uint8_t>(screen_columns - 1);
    const uint8_t last_row = static_cast<uint8_t>(screen_rows - 1);
    ScreenPosition& top_left = window_top_left;
    ScreenPosition& bottom_right = window_bottom_right;
    if (bottom_right.column > last_column) bottom_right.column = last_column;
    if (bottom_right.row > last_row) bottom_right.row = last_row;
    if (top_left.column > bottom_right.column) top_left.column = bottom_right.column;
    if (top_left.row > bottom_right.row) top_left.row = bottom_right.row;
    if (cursor.column < top_left.column) cursor.column = top_left.column;
    if (cursor.column > bottom_right.column) cursor.column = bottom_right.column;
    if (cursor.row < top_left.row) cursor.row = top_left.row;
    if (cursor.row > bottom_right.row) cursor.row = bottom_right.row;
}

} // namespace

void detail::console_check(const char* operation) {
    if (!started) refuse_before(operation, "console_startup");
    fit_window();
}

bool detail::console_has_started() {
    return started;
}

void console_startup() {
    if (!runtime_has_started()) refuse_before("console_startup", "runtime_startup");
    ServiceRegisters regs{};
    bios_get_video_mode(&regs);
    if (!text_mode(regs.al)) { // bit 7 set too: the mode is set again
        bios_set_mode(&regs, 3);
        bios_get_video_mode(&regs);
    }
    video_segment = text_segment(regs.al);
    screen_columns = regs.ah;
    const uint8_t last_row = machine_read_byte(bda_segment, bda_last_row);
    screen_rows = static_cast<uint8_t>(last_row == 0 ? 25 : last_row + 1);
    window_top_left = ScreenPosition{0, 0};
    window_bottom_right = ScreenPosition{static_cast<uint8_t>(screen_columns - 1),
                                         static_cast<uint8_t>(screen_rows - 1)};

    regs = ServiceRegisters{};
    bios_get_cursor(&regs);
    cursor = ScreenPosition{regs.dl, regs.dh};
    bios_read_cell(&regs);
    startup_attribute = static_cast<uint8_t>(regs.ah & 0x7F);
    text_attribute = startup_attribute;

    pending_scan_code = 0;
    break_noted = false;
    started = true;
    machine_install_handler(vector_keyboard_break, on_keyboard_break);
    standard_input.close = close_input;
    standard_output.close = close_output;
}

void console_set_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    console_check("console_set_window");
    if (left < 1 || left > right || right > screen_columns) return;
    if (top < 1 || top > bottom || bottom > screen_rows) return;
    window_top_left = ScreenPosition{static_cast<uint8_t>(left - 1), static_cast<uint8_t>(top - 1)};
    window_bottom_right =
        ScreenPosition{static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1)};
    cursor = window_top_left;
    show_cursor_position();
}

void console_clear_window() {
    console_check("console_clear_window");
    for (uint8_t row = window_top_left.row; row <= window_bottom_right.row; ++row) blank_row(row);
    cursor = window_top_left;
    show_cursor_position();
}

void console_set_foreground(uint8_t colour) {
    if (colour > 15) colour = static_cast<uint8_t>((colour & 0x0F) | 0x80);
    text_attribute = static_cast<uint8_t>((text_attribute & 0x70) | colour);
}

void console_set_background(uint8_t colour) {
    text_attribute = static_cast<uint8_t>((text_attribute & 0x8F) | ((colour & 7) << 4));
}

void console_move_cursor(uint8_t column, uint8_t row) {
    console_check("console_move_cursor");
    const int absolute_column = column - 1 + window_top_left.column;
    const int absolute_row = row - 1 + window_top_left.row;
    if (column < 1 || absolute_column > window_bottom_right.column) return;
    if (row < 1 || absolute_row > window_bottom_right.row) return;
    cursor =
        ScreenPosition{static_cast<uint8_t>(absolute_column), static_cast<uint8_t>(absolute_row)};
    show_cursor_position();
}

uint8_t console_cursor_column() {
    console_check("console_cursor_column");
    return static_cast<uint8_t>(cursor.column - window_top_left.column + 1);
}

uint8_t console_cursor_row() {
    console_check("console_cursor_row");
    return static_cast<uint8_t>(cursor.row - window_top_left.row + 1);
}

void console_clear_line_end() {
    console_check("console_clear_line_end");
    for (uint8_t column = cursor.column; column <= window_bottom_right.column; ++column)
        store_cell(column, cursor.row, ' ', text_attribute);
}

void console_restore_startup_attribute() {
    text_attribute = startup_attribute;
}

MACHINE_LEAF bool console_key_waiting() {
    return pending_scan_code != 0 || machine_key_waiting();
}

MACHINE_LEAF uint32_t console_busy_loop_burst() {
    return machine_busy_loop_burst;
}

MACHINE_LEAF void console_busy_loop_burst_begin() {
    machine_busy_loop_burst_begin();
}

MACHINE_LEAF void console_busy_loop_burst_end() {
    machine_busy_loop_burst_end();
}

uint8_t console_wait_key() {
    console_check("console_wait_key");
    uint8_t character;
    if (pending_scan_code != 0) {
        character = pending_scan_code;
        pending_scan_code = 0;
    } else {
        const uint16_t key = bios_read_key();
        character = static_cast<uint8_t>(key);
        if (character == 0) pending_scan_code = static_cast<uint8_t>(key >> 8);
    }
    service_break();
    return character;
}

bool detail::console_scan_code_pending() {
    return pending_scan_code != 0;
}

void detail::console_service_break() {
    service_break();
}

bool console_wait_key_within(uint32_t milliseconds) {
    console_check("console_wait_key_within");
    const bool waiting = pending_scan_code != 0 || machine_wait_key_within(milliseconds);
    service_break();
    return waiting;
}

namespace {
void put_run(void*, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) put_character(bytes[i]);
}
} // namespace

const WriteSink detail::console_sink{put_run, nullptr};

void console_put_line_end() {
    put_character('\r');
    put_character('\n');
}

void console_end_write() {
    console_check("console_write");
    show_cursor_position();
    service_break();
}

} // namespace textscreen
