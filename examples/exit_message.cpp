// The exit message: written after the report box, inside it, in its colours
// (or at the program's own cursor when the program ends with code 0).
#include <textscreen/exit_report.h>
#include <textscreen/screen_program.h>

using namespace textscreen;

void exit_message_example() {
    console_clear_window();
    console_write_line("Ending with code 3 and a parting word.");
    assign(exit_message, "The settings could not be saved; nothing was changed.");
    halt_program(3);
}

SCREEN_PROGRAM_MAIN(exit_message_example)
