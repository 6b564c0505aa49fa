// Frames and centred titles: three boxes in different frame sets and
// colours, each with its title on the top edge. Press a key to end.
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

using namespace textscreen;

void frames_and_titles() {
    set_colours(7, 1);
    console_clear_window();

    console_set_window(5, 3, 76, 22); // the outer box: the double-line set it starts with
    set_colours(15, 1);
    draw_frame(1, 1, 72, 20);
    centre_title(short_text(" Frames and titles "), 1);

    console_set_window(9, 6, 38, 12);
    set_colours(14, 3);
    console_clear_window();
    assign(frame_chars, "\xDA\xC4\xBF\xC0\xD9\xB3"); // ┌─┐└┘│
    draw_frame(1, 1, 30, 7);
    centre_title(short_text(" Single "), 1);
    console_move_cursor(3, 4);
    console_write("Six characters make a frame.");

    console_set_window(43, 6, 72, 12);
    set_colours(15, 4);
    console_clear_window();
    assign(frame_chars, "+-+++|"); // any six characters will do
    draw_frame(1, 1, 30, 7);
    centre_title(short_text(" Plain "), 7); // a title on the bottom edge

    console_set_window(5, 3, 76, 22);
    set_colours(15, 1);
    centre_title(short_text(" Press a key to end "), 20);
    console_wait_key();
}

SCREEN_PROGRAM_MAIN(frames_and_titles)
