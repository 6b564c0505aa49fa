#include "operations.h"

#include <textscreen/bios.h>
#include <textscreen/colours.h>
#include <textscreen/console.h>
#include <textscreen/cp437.h>
#include <textscreen/exit_report.h>
#include <textscreen/files.h>
#include <textscreen/frame.h>
#include <textscreen/keys.h>
#include <textscreen/runtime.h>
#include <textscreen/screen_unit.h>
#include <textscreen/services.h>

#include <string>
#include <string_view>
#include <vector>

using namespace textscreen;

namespace {

constexpr uint8_t map_left = 3, map_top = 3; // absolute
constexpr uint8_t marker_row = 21;

// The marker at absolute column `column` + 2, the rest of its row blank.
void draw_marker(uint8_t column) {
    console_move_cursor(1, marker_row - 1);
    console_clear_line_end(); // to the window's right edge, inside the frame
    put_character(static_cast<uint8_t>(column + 2), marker_row, 0x10, // ►
                  colour_attribute(colours::yellow + colours::blink, colours::blue));
}

} // namespace

void operations() {
    set_colours(colours::white, colours::blue);
    console_set_window(1, 1, 80, 24);
    console_clear_window();
    draw_frame(1, 1, 80, 24);
    const char* title = " Operations ";
    centre_title(title, 1);
    console_set_window(2, 2, 79, 23); // inside the frame: positions below are relative to it

    // Every byte as its glyph, 07h and 0Ah too, with no cursor move.
    for (int byte = 0; byte < 256; ++byte)
        put_character(static_cast<uint8_t>(map_left + byte % 16),
                      static_cast<uint8_t>(map_top + byte / 16), static_cast<uint8_t>(byte),
                      colour_attribute(colours::light_cyan, colours::blue));

    // A status bar on row 25, longer than the row: clipped, never scrolled.
    const std::string status =
        std::string(" F1 Help  Esc Quit  Enter Done ") + std::string(60, '.');
    put_characters(1, 25, std::string_view(status),
                   colour_attribute(colours::black, colours::light_grey));

    console_move_cursor(21, 2);
    console_write("right-aligned:", right_aligned(42, 6), right_aligned(-7, 4));
    console_move_cursor(21, 3);
    console_write("hexadecimal: ", hexadecimal(uint16_t{0xBEEF}, 4), ' ',
                  hexadecimal(int8_t{-1}, 2), ' ', hexadecimal(uint32_t{10}, 1));
    console_move_cursor(21, 4);
    const std::string utf8 = "Grüße, ½ € ╔═╗";
    console_write("converted: ", utf8_to_cp437(utf8));
    console_move_cursor(21, 5);
    const std::vector<char> bytes{'a', 's', ' ', 'b', 'y', 't', 'e', 's'};
    console_write(std::string("a std::string and "), bytes);
    console_move_cursor(21, 6);
    console_write("cursor");
    const uint8_t column = console_cursor_column(), row = console_cursor_row();
    console_write(" was at ", column, ',', row);
    console_move_cursor(21, 7);
    console_write("cleared from here|this is gone");
    console_move_cursor(39, 7);
    console_clear_line_end();

    // The BIOS's own: a character with an attribute, repeated, at the cursor.
    console_move_cursor(21, 11);
    bios_write_character_attribute(0x04, // ♦
                                   colour_attribute(colours::light_red, colours::blue), 5);

    // A text file on drive C:, written and read back.
    static TextFile notes;
    text_assign(notes, "NOTES.TXT");
    text_create(notes);
    text_write_line(notes, "saved ", 3, " lines, ", hexadecimal(uint8_t{0xAB}, 2));
    text_close(notes);
    text_open_read(notes);
    String255 saved{};
    text_read_line(notes, saved);
    text_close(notes);
    console_move_cursor(21, 12);
    if (io_result == 0)
        console_write("file: ", saved);
    else
        console_write("file: error ", take_io_result());

    const uint32_t before = elapsed_milliseconds();
    wait_milliseconds(250);
    console_move_cursor(21, 8);
    console_write("a wait of 250 took ", elapsed_milliseconds() - before);

    ShortString<24> line{};
    assign(line, "edit me");
    uint8_t marker = 1;
    draw_marker(marker);
    for (;;) {
        if (!console_wait_key_within(1000)) {
            console_move_cursor(21, 9);
            console_write("idle");
            continue;
        }
        const uint8_t key = console_wait_key();
        if (key == key_enter) return;
        if (key == key_escape) {
            assign(exit_message, "Left with Esc.");
            halt_program(3);
        }
        if (key != key_extended) continue;
        const uint8_t scan = console_wait_key();
        if (scan == scan_right && marker < 77) ++marker;
        if (scan == scan_left && marker > 1) --marker;
        if (scan == scan_f1) {
            console_move_cursor(21, 10);
            console_write("help: arrows move the marker");
        }
        if (scan == scan_f2) { // the line edited at row 13, what it holds below
            console_move_cursor(21, 13);
            console_read_line(line, 16);
            console_move_cursor(21, 14);
            console_clear_line_end();
            console_write("line: [", line, ']');
        }
        if (scan == scan_f3) { // a number read at row 15, what it gave below
            console_move_cursor(21, 15);
            const int32_t number = console_read_number();
            console_move_cursor(21, 16);
            console_clear_line_end();
            if (io_result == 0)
                console_write("number: ", number);
            else
                console_write("not a number: I/O error ", take_io_result());
        }
        if (scan == scan_f4) { // a line DOS reads, with its editing keys, at row 17
            console_move_cursor(21, 17);
            uint8_t buffer[12] = {10};
            const FarAddress at = service_data(buffer, sizeof buffer);
            dos_buffered_input(at);
            service_result(buffer, at, sizeof buffer);
            console_move_cursor(21, 18);
            console_clear_line_end();
            console_write("DOS read: [", Text(buffer + 2, buffer[1]), ']');
        }
        draw_marker(marker);
    }
}
