// Frames a greeting, then halts with 42: the blue report shows the code.
#include <textscreen/exit_report.h>
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

using namespace textscreen;

static void body() {
    set_colours(15, 2);
    console_set_window(20, 5, 60, 9);
    console_clear_window();
    draw_frame(1, 1, 41, 5);
    centre_title(short_text(" Hello from a consumer "), 1);
    assign(exit_message, "consumer done");
    halt_program(42);
}

SCREEN_PROGRAM_MAIN(body)
