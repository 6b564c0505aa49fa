// RETURNS: the whole start order, then a return from the PROGRAM_MAIN
// procedure, which ends the program with 0: the vectors the run time and
// the console took over must be back, or the next program's division or
// Ctrl-Break would jump into this one's freed memory. DOS only: the batch
// file checks the vectors after it.
#include "console.h"
#include "program_main.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace textscreen;

namespace {

void returning_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    console_write("returning");
}

} // namespace

PROGRAM_MAIN(returning_program)
