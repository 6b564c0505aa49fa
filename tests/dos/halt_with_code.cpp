#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

void halt_with_code_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    halt_program(42);
}
