#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

void critical_error_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    ServiceRegisters regs{};
    regs.di = 0x0002; // drive not ready
    raise_interrupt(vector_critical_error, &regs);
    if (regs.al != 3) halt_program(1);
    check_io_result();
    halt_program(2); // not reached: the check reports 152
}
