// The console's line input (console.h): a line read in a field at the
// cursor with the editing keys, and a whole number read on top of it. The
// field's cells are stored straight into text memory, each byte as its
// glyph; the keys come through the console (so a noted Ctrl-Break is
// serviced after each), or a click through line_input (console_internal.h).
#include <textscreen/console.h>

#include "console_internal.h"
#include "machine.h"
#include "runtime_internal.h"
#include <textscreen/bios.h>
#include <textscreen/keys.h>
#include <textscreen/video_modes.h>

namespace textscreen {

detail::LineInput (*detail::line_input)() = detail::key_input;
void (*detail::line_drawing)(bool begins) = nullptr;

using namespace detail;

namespace {

// The read in progress; each read's start sets it afresh.
struct Field {
    uint8_t* text;
    uint8_t length;
    uint8_t limit;       // the characters it takes
    uint8_t position;    // the cursor's in the text, 0 to length
    uint8_t column, row; // its first cell, absolute, 0-based
    bool overwriting;
    uint16_t shape_found; // the cursor's, put back at the end
    uint16_t insert_shape, overwrite_shape;
    uint16_t video_segment;
    uint8_t screen_columns;
};
Field field;

// Starts a read of at most `most` characters (no more than `capacity`, nor
// than the cells left on the row but one) from the cursor, with the text
// there is; inserting, its underline cursor in the mode's cell.
void start(const char* operation, uint8_t* text, uint8_t length, uint8_t capacity, uint8_t most) {
    console_check(operation);
    field = Field{};
    field.text = text;
    field.column = static_cast<uint8_t>(window_top_left.column + console_cursor_column() - 1);
    field.row = static_cast<uint8_t>(window_top_left.row + console_cursor_row() - 1);
    ServiceRegisters regs{};
    bios_get_cursor(&regs);
    field.shape_found = regs.cx;
    bios_get_video_mode(&regs);
    const uint8_t mode = static_cast<uint8_t>(regs.al & ~mode_keeps_memory);
    field.screen_columns = regs.ah;
    field.video_segment = text_segment(mode);
    field.insert_shape = monochrome_mode(mode) ? 0x0B0C : 0x0607;
    field.overwrite_shape = monochrome_mode(mode) ? 0x000D : 0x0007;
    uint8_t limit = static_cast<uint8_t>(window_bottom_right.column - field.column);
    if (limit > capacity) limit = capacity;
    if (limit > most) limit = most;
    field.limit = limit;
    field.length = length < limit ? length : limit;
    field.position = field.length;
}

void store_cell(uint8_t column, uint8_t character) {
    const uint16_t offset = static_cast<uint16_t>((field.row * field.screen_columns + column) * 2);
    machine_store_byte(field.video_segment, offset, character);
    machine_store_byte(field.video_segment, static_cast<uint16_t>(offset + 1), text_attribute);
}

// The text and blanks behind it over the field, the cursor at its place in
// its mode's shape.
void draw() {
    if (line_drawing != nullptr) line_drawing(true);
    for (uint8_t i = 0; i < field.limit; ++i)
        store_cell(static_cast<uint8_t>(field.column + i), i < field.length ? field.text[i] : ' ');
    bios_set_cursor_shape(field.overwriting ? field.overwrite_shape : field.insert_shape);
    console_move_cursor(
        static_cast<uint8_t>(field.column - window_top_left.column + field.position + 1),
        static_cast<uint8_t>(field.row - window_top_left.row + 1));
    if (line_drawing != nullptr) line_drawing(false);
}

void type(uint8_t character) {
    if (field.overwriting && field.position < field.length) {
        field.text[field.position++] = character;
        return;
    }
    if (field.length == field.limit) {
        write_item(console_sink, '\a');
        return;
    }
    for (uint8_t i = field.length; i > field.position; --i) field.text[i] = field.text[i - 1];
    field.text[field.position++] = character;
    ++field.length;
}

void delete_at(uint8_t at) {
    for (uint8_t i = at; i + 1 < field.length; ++i) field.text[i] = field.text[i + 1];
    --field.length;
}

void editing_key(uint8_t scan) {
    switch (scan) {
    case scan_left:
        if (field.position > 0) --field.position;
        break;
    case scan_right:
        if (field.position < field.length) ++field.position;
        break;
    case scan_home: field.position = 0; break;
    case scan_end: field.position = field.length; break;
    case scan_delete:
        if (field.position < field.length) delete_at(field.position);
        break;
    case scan_insert: field.overwriting = !field.overwriting; break;
    default: break;
    }
}

// A click on the field's row, on the field or the cell behind it, puts the
// cursor there, or behind the text when that ends before.
void click(uint8_t column, uint8_t row) {
    if (row != field.row || column < field.column || column > field.column + field.limit) return;
    const uint8_t at = static_cast<uint8_t>(column - field.column);
    field.position = at < field.length ? at : field.length;
}

// Edits the field until Enter; gives the text's length.
uint8_t edit() {
    for (;;) {
        draw();
        const LineInput input = line_input();
        if (input.click) {
            click(input.column, input.row);
            continue;
        }
        switch (input.character) {
        case key_enter:
            field.position = field.length;
            draw();
            bios_set_cursor_shape(field.shape_found);
            return field.length;
        case key_escape: field.length = field.position = 0; break;
        case key_backspace:
            if (field.position > 0) delete_at(--field.position);
            break;
        case key_extended: editing_key(input.scan); break;
        default:
            if (input.character >= 0x20) type(input.character);
        }
    }
}

// A whole number, blanks around it; false when malformed or out of range.
bool parse_number(const uint8_t* text, uint8_t length, int32_t* value) {
    uint8_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    NumberWord word{};
    for (; i < length && text[i] != ' '; ++i) number_word_take(word, text[i]);
    while (i < length && text[i] == ' ') ++i;
    unsigned long long magnitude = 0;
    if (i != length || !number_word_value(word, 0x7FFFFFFFu, 0x80000000u, &magnitude)) return false;
    const uint32_t low = static_cast<uint32_t>(magnitude);
    *value = static_cast<int32_t>(word.negative ? 0u - low : low);
    return true;
}

} // namespace

LineInput detail::key_input() {
    LineInput input{};
    input.character = console_wait_key();
    if (input.character == key_extended) input.scan = console_wait_key();
    return input;
}

void detail::read_line(uint8_t* text, uint8_t* length, uint8_t capacity, uint8_t most) {
    start("console_read_line", text, *length, capacity, most);
    *length = edit();
}

int32_t console_read_number(uint8_t most) {
    console_check("console_read_number");
    if (io_result != 0) return 0; // the first error stands: nothing is read
    String255 line{};
    start("console_read_number", line.text, 0, sizeof line.text, most);
    line.length = edit();
    int32_t value = 0;
    if (!parse_number(line.text, line.length, &value)) io_result = 106;
    return value;
}

} // namespace textscreen
