// The program's arguments: a box listing each one with its number, the same on the host
// (list_arguments one "two words") and on DOS (LISTARGS ONE TWO). Ends with exit code 0 at once.
#include <textscreen/colours.h>
#include <textscreen/cp437.h>
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

using namespace textscreen;

void list_arguments() {
    set_colours(colours::white, colours::blue);
    console_set_window(10, 5, 70, 20);
    console_clear_window();
    draw_frame(1, 1, 61, 16);
    centre_title(cp437(" ► Arguments ◄ "), 1);
    const uint8_t count = program_argument_count();
    console_move_cursor(3, 2);
    console_write(count, count == 1 ? " argument" : " arguments",
                  count > 12 ? ", the first 12:" : ":");
    // One a row, numbered from column 3, cut to the frame's inside (to column 59).
    for (uint8_t i = 1; i <= count && i <= 12; ++i) {
        const String255 argument = program_argument(i);
        console_move_cursor(3, static_cast<uint8_t>(i + 3));
        console_write(i, '.');
        console_move_cursor(7, static_cast<uint8_t>(i + 3));
        console_write(Text(argument.text, argument.length < 53 ? argument.length : 53));
    }
    console_set_window(1, 1, 80, 25);
    console_move_cursor(1, 22);
}

SCREEN_PROGRAM_MAIN(list_arguments)
