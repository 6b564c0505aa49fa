// A small full-screen text editor: edit NOTES.TXT opens that file, or starts
// it new if there is none; without a name it starts UNTITLED.TXT. The arrow
// keys, Home, End, Page Up and Page Down move (Ctrl-Home and Ctrl-End to the
// text's start and end), a character key types, Backspace and Delete take a
// character out (joining lines at a line's start or end), Enter splits the
// line, F2 saves and Esc ends (asking first whether to save changes).
//
// The text is at most text_capacity bytes, a line end one of them, in a gap
// buffer in the editor's one record: the bytes before the cursor at the start
// of `text`, those after it at its end, the free bytes (the gap) between. A
// file is read as the run time's text files read it (a line ends in CR LF,
// LF or CR alone; Ctrl-Z ends the file) and saved with CR LF line ends. A
// file that does not fit is refused: the program halts with exit code 1 and
// says why. An error opening or reading the file (a directory, a path not
// found) ends the program with the run time's error report; an error saving
// it is shown on the status bar, and the text stays to be saved again.
#include <textscreen/colours.h>
#include <textscreen/exit_report.h>
#include <textscreen/files.h>
#include <textscreen/keys.h>
#include <textscreen/screen_program.h>

using namespace textscreen;
using namespace textscreen::colours;

namespace {

// 32 KiB: the other half of DOS's 64 KiB segment holds the code, the rest of
// the data and the stack.
constexpr uint16_t text_capacity = 32768;
constexpr uint8_t text_rows = 24; // rows 1-24 show the text; row 25 is the status bar
constexpr uint8_t screen_columns = 80;
constexpr uint8_t status_row = 25;
constexpr uint8_t text_colours = colour_attribute(light_grey, blue);

// What the status bar says besides the name and the cursor's place.
enum class Note : uint8_t { none, saved, not_saved, text_full, ask_to_save };

struct Editor {
    String255 name; // the file's, as given
    bool modified;
    uint8_t text[text_capacity];
    uint16_t gap_start, gap_end;  // the text is text[0, gap_start) and text[gap_end, capacity)
    uint16_t wanted_column;       // where Up and Down go to on a line long enough
    uint16_t top_line, left_text; // the text's first line and column shown
    Note note;
    uint16_t save_error; // with Note::not_saved: io_result of the save
    TextFile file;       // the file while it is read or saved
};

Editor editor; // zero at the start, as every static record is

// --- The text, as one run of bytes with the gap left out ---

uint16_t text_length() {
    return static_cast<uint16_t>(editor.gap_start + (text_capacity - editor.gap_end));
}

uint16_t cursor() {
    return editor.gap_start;
}

uint8_t byte_at(uint16_t position) {
    return position < editor.gap_start
               ? editor.text[position]
               : editor.text[position + (editor.gap_end - editor.gap_start)];
}

// The cursor (the gap) to `position`: the bytes between go across the gap.
void move_cursor_to(uint16_t position) {
    while (editor.gap_start > position)
        editor.text[--editor.gap_end] = editor.text[--editor.gap_start];
    while (editor.gap_start < position)
        editor.text[editor.gap_start++] = editor.text[editor.gap_end++];
}

// false when the text is full.
bool insert(uint8_t byte) {
    if (editor.gap_start == editor.gap_end) return false;
    editor.text[editor.gap_start++] = byte;
    return true;
}

// --- Lines: each but the last ends in a '\n' byte ---

uint16_t line_start(uint16_t position) {
    while (position > 0 && byte_at(position - 1) != '\n') --position;
    return position;
}

uint16_t line_end(uint16_t position) {
    while (position < text_length() && byte_at(position) != '\n') ++position;
    return position;
}

// The line `position` is on, counted from 0.
uint16_t line_of(uint16_t position) {
    uint16_t line = 0;
    for (uint16_t i = 0; i < position; ++i)
        if (byte_at(i) == '\n') ++line;
    return line;
}

// Where line `line` starts (the text's end if there are fewer lines).
uint16_t start_of_line(uint16_t line) {
    uint16_t position = 0;
    while (line > 0 && position < text_length())
        if (byte_at(position++) == '\n') --line;
    return position;
}

uint16_t cursor_column() {
    return static_cast<uint16_t>(cursor() - line_start(cursor()));
}

// The cursor to `column` of the line starting at `start`, or to its end.
void move_cursor_into_line(uint16_t start, uint16_t column) {
    const uint16_t end = line_end(start);
    move_cursor_to(end - start < column ? end : static_cast<uint16_t>(start + column));
}

bool move_line_up() {
    const uint16_t start = line_start(cursor());
    if (start == 0) return false;
    move_cursor_into_line(line_start(start - 1), editor.wanted_column);
    return true;
}

bool move_line_down() {
    const uint16_t end = line_end(cursor());
    if (end == text_length()) return false;
    move_cursor_into_line(end + 1, editor.wanted_column);
    return true;
}

// A screen's worth of lines up or down; the view goes along, so that the
// cursor stays on its row.
void move_page(bool down) {
    for (uint8_t i = 0; i < text_rows; ++i) {
        if (!(down ? move_line_down() : move_line_up())) break;
        if (down)
            ++editor.top_line;
        else if (editor.top_line > 0)
            --editor.top_line;
    }
}

// --- The file ---

// Halts with exit code 1, and the reason in the report, when the file does not fit.
void refuse_too_big() {
    static_assert(text_capacity == 32768, "the reason says how much the editor holds");
    assign(exit_message, editor.name);
    const Text reason(" does not fit: the editor holds 32768 bytes of text.");
    for (size_t i = 0; i < reason.length && exit_message.length < 255; ++i)
        exit_message.text[exit_message.length++] = reason.bytes[i];
    halt_program(1);
}

// Reads the file into the text, or leaves the text empty for a new one. Any
// error but a missing file becomes the run-time error of its number.
void load() {
    text_assign(editor.file, editor.name);
    text_open_read(editor.file);
    if (io_result == dos_error_file_not_found) {
        take_io_result();
        return;
    }
    check_io_result();
    bool after_cr = false;
    while (!text_end_of_file(editor.file)) {
        const char byte = text_read_char(editor.file);
        if (byte == '\n' && after_cr) { // CR LF: one line end
            after_cr = false;
            continue;
        }
        after_cr = byte == '\r';
        if (!insert(after_cr ? '\n' : static_cast<uint8_t>(byte))) refuse_too_big();
    }
    check_io_result();
    text_close(editor.file);
    move_cursor_to(0);
}

// Writes `length` bytes of the text at `bytes`, each '\n' as CR LF.
void write_lines(const uint8_t* bytes, uint16_t length) {
    uint16_t from = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (bytes[i] != '\n') continue;
        text_write(editor.file, Text(bytes + from, i - from), "\r\n");
        from = static_cast<uint16_t>(i + 1);
    }
    text_write(editor.file, Text(bytes + from, length - from));
}

// Saves the text over the file. The first error stands and is taken at the
// end: the status bar says it, and the text is still to be saved.
void save() {
    text_assign(editor.file, editor.name);
    text_create(editor.file);
    write_lines(editor.text, editor.gap_start);
    write_lines(editor.text + editor.gap_end,
                static_cast<uint16_t>(text_capacity - editor.gap_end));
    text_close(editor.file);
    editor.save_error = take_io_result();
    editor.note = editor.save_error == 0 ? Note::saved : Note::not_saved;
    if (editor.save_error == 0) editor.modified = false;
}

// --- The screen ---

// The cursor's line and column onto the screen, the view moved as little as will do.
void scroll_to_cursor() {
    const uint16_t line = line_of(cursor()), column = cursor_column();
    if (line < editor.top_line) editor.top_line = line;
    if (line >= editor.top_line + text_rows)
        editor.top_line = static_cast<uint16_t>(line - text_rows + 1);
    if (column < editor.left_text) editor.left_text = column;
    if (column >= editor.left_text + screen_columns)
        editor.left_text = static_cast<uint16_t>(column - screen_columns + 1);
}

// Rows 1-24: the lines from top_line, from column left_text, each byte as its glyph.
void draw_text() {
    uint16_t position = start_of_line(editor.top_line);
    bool past_the_end = false; // the rows below the last line stay blank
    for (uint8_t row = 1; row <= text_rows; ++row) {
        uint8_t cells[screen_columns];
        for (uint8_t& cell : cells) cell = ' ';
        if (!past_the_end) {
            const uint16_t end = line_end(position);
            for (uint16_t column = editor.left_text; column < end - position; ++column) {
                if (column - editor.left_text >= screen_columns) break;
                cells[column - editor.left_text] =
                    byte_at(static_cast<uint16_t>(position + column));
            }
            past_the_end = end == text_length();
            position = static_cast<uint16_t>(end + 1);
        }
        put_characters(1, row, Text(cells, screen_columns), text_colours);
    }
}

// Row 25: the name (* when changed), a note, the cursor's line and column,
// the keys. Written through a window of row 25 alone, never up to its last
// cell: a character there would wrap and scroll the window, blanking it.
void draw_status_bar() {
    set_colours(black, cyan);
    console_set_window(1, status_row, screen_columns, status_row);
    console_clear_window();
    if (editor.note == Note::ask_to_save) {
        console_write(" Save the changes? Y: save and end, N: end without saving, Esc: go on");
    } else {
        const Text name = editor.name;
        console_write(' ', Text(name.bytes, name.length < 16 ? name.length : 16),
                      editor.modified ? " *" : "");
        console_move_cursor(21, 1);
        if (editor.note == Note::saved) console_write("Saved");
        if (editor.note == Note::not_saved) console_write("Not saved: error ", editor.save_error);
        if (editor.note == Note::text_full) console_write("The text is full");
        console_move_cursor(42, 1);
        console_write("Line ", line_of(cursor()) + 1, ", Col ", cursor_column() + 1);
        console_move_cursor(63, 1);
        console_write("F2 Save  Esc Quit");
    }
    console_set_window(1, 1, screen_columns, status_row);
}

void draw() {
    scroll_to_cursor();
    draw_text();
    draw_status_bar();
    console_move_cursor(static_cast<uint8_t>(cursor_column() - editor.left_text + 1),
                        static_cast<uint8_t>(line_of(cursor()) - editor.top_line + 1));
}

// --- The keys ---

struct Key {
    uint8_t character; // key_extended (0) for an extended key
    uint8_t scan;      // an extended key's scan code
};

Key next_key() {
    const uint8_t character = console_wait_key();
    if (character != key_extended) return {character, 0};
    return {key_extended, console_wait_key()};
}

void type(uint8_t character) {
    if (character == key_enter) character = '\n';
    if (character == key_backspace) {
        if (cursor() == 0) return;
        --editor.gap_start;
    } else if (character == '\n' || (character >= key_space && character != 0x7F)) {
        if (!insert(character)) {
            editor.note = Note::text_full;
            return;
        }
    } else {
        return; // the other control characters (Tab, Ctrl-Backspace's 7Fh...)
    }
    editor.modified = true;
}

void extended_key(uint8_t scan) {
    switch (scan) {
    case scan_left:
        if (cursor() > 0) move_cursor_to(static_cast<uint16_t>(cursor() - 1));
        break;
    case scan_right:
        if (cursor() < text_length()) move_cursor_to(static_cast<uint16_t>(cursor() + 1));
        break;
    case scan_up: move_line_up(); return; // Up and Down keep the wanted column
    case scan_down: move_line_down(); return;
    case scan_page_up: move_page(false); return;
    case scan_page_down: move_page(true); return;
    case scan_home: move_cursor_to(line_start(cursor())); break;
    case scan_end: move_cursor_to(line_end(cursor())); break;
    case scan_ctrl_home: move_cursor_to(0); break;
    case scan_ctrl_end: move_cursor_to(text_length()); break;
    case scan_delete:
        if (editor.gap_end == text_capacity) break;
        ++editor.gap_end;
        editor.modified = true;
        break;
    case scan_f2: save(); break;
    }
    editor.wanted_column = cursor_column();
}

// Esc: true when the program may end; with changes, after asking.
bool may_quit() {
    if (!editor.modified) return true;
    editor.note = Note::ask_to_save;
    draw();
    for (;;) {
        const Key key = next_key();
        if (key.character == 'n' || key.character == 'N') return true;
        if (key.character == key_escape) {
            editor.note = Note::none;
            return false;
        }
        if (key.character == 'y' || key.character == 'Y') {
            save();
            return editor.note == Note::saved;
        }
    }
}

} // namespace

void edit() {
    if (program_argument_count() >= 1)
        editor.name = program_argument(1);
    else
        assign(editor.name, "UNTITLED.TXT");
    editor.gap_end = text_capacity;
    load();
    show_cursor();
    for (;;) {
        draw();
        const Key key = next_key();
        editor.note = Note::none;
        if (key.character == key_escape) {
            if (may_quit()) break;
        } else if (key.character == key_extended) {
            extended_key(key.scan);
        } else {
            type(key.character);
            editor.wanted_column = cursor_column();
        }
    }
    console_restore_startup_attribute();
    console_clear_window();
}

SCREEN_PROGRAM_MAIN(edit)
