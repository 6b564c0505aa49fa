#include "demo.h"

#include <textscreen/console.h>
#include <textscreen/runtime.h>
#include <textscreen/screen_unit.h>

using namespace textscreen;

int16_t cell_column;
int16_t cell_row;
uint8_t cell_foreground;
uint8_t cell_background;
uint8_t cell_attribute;

namespace {

constexpr auto banner_line =
    short_text("Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel");
static_assert(banner_line.length == 76);

constexpr uint8_t banner_foreground = 3; // cyan
constexpr uint8_t banner_background = 0; // black
constexpr int16_t banner_lines = 24;

} // namespace

void recolour_one_cell() {
    // Three draws in a fixed order: column, row, foreground.
    cell_column = static_cast<int16_t>(random_below(80) + 1);
    cell_row = static_cast<int16_t>(random_below(25) + 1);
    cell_foreground = static_cast<uint8_t>(random_below(15) + 1);
    cell_background = 0;
    cell_attribute = static_cast<uint8_t>(cell_foreground + cell_background * 16);
    set_cell_attribute(static_cast<uint8_t>(cell_column), static_cast<uint8_t>(cell_row),
                       cell_attribute);
}

void demo_fill_banner() {
    set_colours(banner_foreground, banner_background);
    console_clear_window();
    // Each line end moves the cursor down a row; the counter only counts.
    cell_row = 1;
    for (;;) {
        console_write_line(banner_line);
        check_io_result();
        if (cell_row == banner_lines) break;
        ++cell_row;
    }
}

void demo_body() {
    demo_fill_banner();
    seed_random_from_clock();
    hide_cursor();
    while (!console_key_waiting()) recolour_one_cell();
    console_restore_startup_attribute();
    show_cursor();
    halt_program(0);
}

void demo_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    demo_body();
}
