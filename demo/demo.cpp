// The demonstration program (demo.h), on the screen unit, the console and
// the run time: the banner, the recolouring loop, run in the bursts the
// console asks for, and the start order.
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

namespace {

// One pass's working values: the body's cell_* variables while a loop holds
// them in registers.
struct Cell {
    int16_t column, row;
    uint8_t foreground, background, attribute;
};

inline uint32_t recolour(uint32_t seed, Cell& cell) {
    // Three draws in a fixed order: column, row, foreground.
    seed = random_next(seed);
    cell.column = static_cast<int16_t>(random_draw(seed, 80) + 1);
    seed = random_next(seed);
    cell.row = static_cast<int16_t>(random_draw(seed, 25) + 1);
    seed = random_next(seed);
    cell.foreground = static_cast<uint8_t>(random_draw(seed, 15) + 1);
    cell.background = 0;
    cell.attribute = static_cast<uint8_t>(cell.foreground + cell.background * 16);
    set_cell_attribute(static_cast<uint8_t>(cell.column), static_cast<uint8_t>(cell.row),
                       cell.attribute);
    return seed;
}

void keep(const Cell& cell) {
    cell_column = cell.column;
    cell_row = cell.row;
    cell_foreground = cell.foreground;
    cell_background = cell.background;
    cell_attribute = cell.attribute;
}

} // namespace

uint32_t recolour_one_cell(uint32_t seed) {
    Cell cell{};
    seed = recolour(seed, cell);
    keep(cell);
    return seed;
}

namespace {

// Passes while no key waits, the poll before each, and on a machine that asks
// for bursts at most a burst of them. A function of its own, entered again
// for every burst: an engine that compiles a hot function once more, better,
// runs the new code from the function's next call only (console.h). The
// burst's polls ask the keyboard only; the machine's other business waits
// for the poll between bursts.
//
// The pass's values stay in a local and the cell_* variables take the last
// pass's when the burst ends (nothing reads them meanwhile). A poll that may
// call (the host's) keeps a variable's store in the loop, and cell_row stored
// every pass cost the host 2 to 3 cycles of its 15: the cell's offset is
// taken from the 0-based row, so the 1-based one was an add for that store
// alone, and that add held up the generator's chain of multiplies (with a
// no-op of its length in its place the loop ran at the chain's speed).
__attribute__((noinline)) uint32_t recolour_burst(uint32_t seed) {
    const uint32_t burst = console_busy_loop_burst();
    uint32_t left = burst;
    console_busy_loop_burst_begin();
    if (!console_key_waiting()) {
        Cell cell{};
        do seed = recolour(seed, cell);
        while ((burst == 0 || --left != 0) && !console_key_waiting());
        keep(cell);
    }
    console_busy_loop_burst_end();
    return seed;
}

} // namespace

void recolour_until_key() {
    // The generator's state is the loop's one dependent chain (three multiplies
    // a pass). Kept in random_seed it would be stored and loaded back every pass
    // unless the compiler proves the poll leaves it alone and lays the loop out
    // so; a local stays in a register whatever it inlines and however it orders
    // the exits. The loop is written rotated (the poll first, then at the end of
    // each pass), as the DOS build's size-tuned link leaves it unrotated with a
    // jump back per pass. Between bursts the poll is asked once more.
    uint32_t seed = random_seed;
    do seed = recolour_burst(seed);
    while (console_busy_loop_burst() != 0 && !console_key_waiting());
    random_seed = seed;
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

void demo_before_loop() {
    demo_fill_banner();
    seed_random_from_clock();
    hide_cursor();
}

void demo_body() {
    demo_before_loop();
    recolour_until_key();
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
