#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

void arguments_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    console_clear_window();
    const uint8_t count = program_argument_count();
    console_write_line("count ", count);
    for (uint8_t i = 1; i <= count + 1; ++i) console_write_line('[', program_argument(i), ']');
    console_write_line('[', program_argument(0), ']');
    halt_program(0);
}
