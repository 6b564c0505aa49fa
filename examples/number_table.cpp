// A table of numbers moved through by the arrow keys: each value right-aligned
// in decimal and in hexadecimal inside a frame, the chosen row highlighted,
// and a status bar on the screen's last row, written cell by cell up to its
// last cell without a scroll. Up, Down, Home and End choose; Enter or Esc
// ends it (exit code 0).
#include <textscreen/colours.h>
#include <textscreen/cp437.h>
#include <textscreen/frame.h>
#include <textscreen/keys.h>
#include <textscreen/screen_program.h>

using namespace textscreen;
using namespace textscreen::colours;

namespace {

constexpr int32_t values[] = {0, 7, -1, 255, 4096, 65535, -32768, 100000, INT32_MAX, INT32_MIN};
constexpr uint8_t count = sizeof values / sizeof values[0];

// The frame's inside is the console window: columns 22-59, rows 5-18.
constexpr uint8_t inside_left = 22, inside_top = 5, inside_right = 59;
constexpr uint8_t first_value_row = 3; // window-relative

void highlight(uint8_t chosen, uint8_t attribute) {
    const auto row = static_cast<uint8_t>(inside_top + first_value_row + chosen - 2);
    for (uint8_t column = inside_left + 1; column < inside_right; ++column)
        set_cell_attribute(column, row, attribute);
}

void draw_status_bar() {
    const uint8_t attribute = colour_attribute(black, light_grey);
    constexpr auto keys = cp437(" ↑↓ Choose   Home/End First/Last   Enter/Esc End");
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

    uint8_t chosen = 1;
    for (;;) {
        highlight(chosen, colour_attribute(black, cyan));
        console_move_cursor(2, 14);
        console_clear_line_end();
        console_write("Row ", chosen, " of ", count, ": ", values[chosen - 1]);
        const uint8_t key = console_wait_key();
        if (key == key_enter || key == key_escape) break;
        if (key != key_extended) continue;
        const uint8_t scan = console_wait_key();
        highlight(chosen, colour_attribute(white, blue));
        if (scan == scan_up && chosen > 1) --chosen;
        if (scan == scan_down && chosen < count) ++chosen;
        if (scan == scan_home) chosen = 1;
        if (scan == scan_end) chosen = count;
    }
    show_cursor();
}

SCREEN_PROGRAM_MAIN(number_table)
