// Frames and centred titles: three boxes in different frame sets and
// colours, each with its title on an edge and its text inside. Press a key
// to end.
#include <textscreen/colours.h>
#include <textscreen/cp437.h>
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

using namespace textscreen;
using namespace textscreen::colours;

namespace {

constexpr auto single_lines = cp437("┌─┐└┘│");

} // namespace

void frames_and_titles() {
    set_colours(light_grey, blue);
    console_clear_window();

    console_set_window(5, 3, 76, 22); // the outer box: the double-line set it starts with
    set_colours(white, blue);
    draw_frame(1, 1, 72, 20);
    centre_title(" Frames and titles ", 1);

    // Inner boxes of 30 columns: text from column 3 to 28 keeps a blank
    // column on either side, inside the edges at 1 and 30.
    console_set_window(9, 6, 38, 12);
    set_colours(yellow, cyan);
    console_clear_window();
    assign(frame_chars, single_lines);
    draw_frame(1, 1, 30, 7);
    centre_title(" Single ", 1);
    console_move_cursor(3, 3);
    console_write("Six characters make");
    console_move_cursor(3, 4);
    console_write("a frame: ", single_lines);
    console_move_cursor(3, 5);
    console_write("corners, edges, sides.");

    console_set_window(43, 6, 72, 12);
    set_colours(white, red);
    console_clear_window();
    assign(frame_chars, "+-+++|"); // any six characters will do
    draw_frame(1, 1, 30, 7);
    centre_title(" Plain ", 7); // a title on the bottom edge
    console_move_cursor(3, 3);
    console_write("Any six will do: ", frame_chars);
    console_move_cursor(3, 5);
    console_write("Its title sits below.");

    console_set_window(5, 3, 76, 22);
    set_colours(white, blue);
    console_move_cursor(9, 14);
    console_write("Titles are centred on the row they are given, inside");
    console_move_cursor(9, 15);
    console_write("the console window, in the colours of the moment.");
    centre_title(" Press a key to end ", 20);
    console_wait_key();
}

SCREEN_PROGRAM_MAIN(frames_and_titles)
