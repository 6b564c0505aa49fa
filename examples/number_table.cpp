// A table of numbers moved through by the arrow keys and the mouse: each
// value right-aligned in decimal and in hexadecimal inside a frame, the
// chosen row highlighted, and a status bar on the screen's last row, written
// cell by cell up to its last cell without a scroll. Up, Down, Home and End
// choose, and so does a click (the left button) on a row; Enter or Esc ends
// it (exit code 0). The mouse's pointer is hidden around every write.
#include <textscreen/colours.h>
#include <textscreen/cp437.h>
#include <textscreen/frame.h>
#include <textscreen/keys.h>
#include <textscreen/mouse.h>
#include <textscreen/screen_program.h>

using namespace textscreen;
using namespace textscreen::colours;

namespace {

constexpr int32_t values[] = {0, 7, -1, 255, 4096, 65535, -32768, 100000, INT32_MAX, INT32_MIN};
constexpr uint8_t count = sizeof values / sizeof values[0];

// The frame's inside is the console window: columns 22-59, rows 5-18.
constexpr uint8_t inside_left = 22, inside_top = 5, inside_right = 59;
constexpr uint8_t first_value_row = 3; // window-relative

// The value on a cell of the screen (1-based), or 0 off the table's rows.
uint8_t value_at(uint8_t column, uint8_t row) {
    const int at = row - (inside_top + first_value_row - 1) + 1;
    if (column <= inside_left || column >= inside_right || at < 1 || at > count) return 0;
    return static_cast<uint8_t>(at);
}

void highlight(uint8_t chosen, uint8_t attribute) {
    const auto row = static_cast<uint8_t>(inside_top + first_value_row + chosen - 2);
    for (uint8_t column = inside_left + 1; column < inside_right; ++column)
        set_cell_attribute(column, row, attribute);
}

void draw_status_bar() {
    const uint8_t attribute = colour_attribute(black, light_grey);
    constexpr auto keys = cp437(" ↑↓ or click Choose   Home/End First/Last   Enter/Esc End");
    put_characters(1, 25, keys, attribute);
    for (uint8_t column = keys.length + 1; column < 80; ++column)
        put_character(column, 25, ' ', attribute);
    put_character(80, 25, 0x0E, colour_attribute(red, light_grey)); // ♫, in the last cell
}

} // namespace

void number_table() {
    set_colours(white, blue);
    console_clear_window();
    hide_cursor();
    console_set_window(21, 4, 60, 19);
    draw_frame(1, 1, 40, 16);
    centre_title(cp437(" ≡ Numbers ≡ "), 1);
    console_set_window(inside_left, inside_top, inside_right, 18);
    console_move_cursor(2, 1);
    console_write(" #       decimal  hexadecimal");
    for (uint8_t i = 0; i < count; ++i) {
        console_move_cursor(2, static_cast<uint8_t>(first_value_row + i));
        console_write(right_aligned(i + 1, 2), right_aligned(values[i], 14), "     ",
                      hexadecimal(values[i], 8));
    }
    draw_status_bar();

    if (reset_mouse() != 0) show_mouse_pointer();
    uint8_t chosen = 1;
    for (;;) {
        hide_mouse_pointer();
        highlight(chosen, colour_attribute(black, cyan));
        console_move_cursor(2, 14);
        console_clear_line_end();
        console_write("Row ", chosen, " of ", count, ": ", values[chosen - 1]);
        show_mouse_pointer();
        const InputEvent event = wait_key_or_mouse();
        uint8_t next = chosen;
        if (event.kind == input_mouse) {
            if ((event.pressed & mouse_left) == 0 || value_at(event.column, event.row) == 0)
                continue;
            next = value_at(event.column, event.row);
        } else {
            const uint8_t key = console_wait_key();
            if (key == key_enter || key == key_escape) break;
            if (key != key_extended) continue;
            const uint8_t scan = console_wait_key();
            if (scan == scan_up && chosen > 1) --next;
            if (scan == scan_down && chosen < count) ++next;
            if (scan == scan_home) next = 1;
            if (scan == scan_end) next = count;
        }
        hide_mouse_pointer();
        highlight(chosen, colour_attribute(white, blue));
        show_mouse_pointer();
        chosen = next;
    }
    hide_mouse_pointer();
    show_cursor();
}

SCREEN_PROGRAM_MAIN(number_table)
