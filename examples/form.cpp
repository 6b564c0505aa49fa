// A form of two fields and a number inside a frame: a name and a town read
// with the console's line editor (Left/Right, Home/End, Backspace/Delete,
// Insert to overwrite, Esc to empty, Enter for the next), then an age,
// asked again until it is a whole number; then what was entered. Ends with
// exit code 0.
#include <textscreen/colours.h>
#include <textscreen/cp437.h>
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

using namespace textscreen;
using namespace textscreen::colours;

namespace {

// The frame's inside is the console window: columns 17-64, rows 7-16; the
// fields start at its column 10.
constexpr uint8_t field_column = 10;
constexpr uint8_t name_row = 2, town_row = 4, age_row = 6, message_row = 8;
constexpr uint8_t text_width = 20, age_width = 3;

// A field's cells in the fields' colours, and its label before it.
void draw_field(uint8_t row, const char* label, uint8_t width) {
    set_colours(white, blue);
    console_move_cursor(3, row);
    console_write(label);
    set_colours(black, cyan);
    console_move_cursor(field_column, row);
    for (uint8_t i = 0; i <= width; ++i) console_write(' ');
}

void draw_status_bar() {
    constexpr auto keys = cp437(" Enter Next  Esc Empty  Ins Overwrite  ←→ Home End Move");
    put_characters(1, 25, keys, colour_attribute(black, light_grey));
    for (uint8_t column = keys.length + 1; column <= 80; ++column)
        put_character(column, 25, ' ', colour_attribute(black, light_grey));
}

void say(const char* first, const ShortString<text_width>* name = nullptr) {
    set_colours(yellow, blue);
    console_move_cursor(3, message_row);
    console_clear_line_end();
    console_write(first);
    if (name != nullptr) console_write(*name);
}

} // namespace

void form() {
    set_colours(white, blue);
    console_clear_window();
    draw_status_bar();
    console_set_window(16, 6, 65, 17);
    draw_frame(1, 1, 50, 12);
    centre_title(" Form ", 1);
    console_set_window(17, 7, 64, 16);
    draw_field(name_row, "Name:", text_width);
    draw_field(town_row, "Town:", text_width);
    draw_field(age_row, "Age:", age_width);

    ShortString<text_width> name{}, town{};
    set_colours(black, cyan);
    console_move_cursor(field_column, name_row);
    console_read_line(name);
    console_move_cursor(field_column, town_row);
    console_read_line(town);
    int32_t age = 0;
    for (;;) {
        set_colours(black, cyan);
        console_move_cursor(field_column, age_row);
        age = console_read_number(age_width);
        if (take_io_result() == 0) break; // else a malformed age: asked again
        say("The age is a whole number, please.");
    }
    say("Thank you, ", &name);
    console_move_cursor(3, message_row + 1);
    console_write("of ", town, ", aged ", age, '.');
}

SCREEN_PROGRAM_MAIN(form)
