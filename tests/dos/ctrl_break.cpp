#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

void ctrl_break_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    ServiceRegisters regs{};
    raise_interrupt(vector_keyboard_break, &regs);
    console_write("break");
    halt_program(1); // not reached: the write services the noted break
}
