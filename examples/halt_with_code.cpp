// Halting with an exit code: the exit handler shows the blue report box
// with the code, and the process ends with it (echo $? prints 42).
#include <textscreen/screen_program.h>

using namespace textscreen;

void halt_with_code() {
    console_clear_window();
    console_write_line("Something went wrong; giving up with exit code 42.");
    halt_program(42);
}

SCREEN_PROGRAM_MAIN(halt_with_code)
