#include "console.h"
#include "files.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

namespace {

TextFile text;
File data;

// Shows the error that stands, if any, on a line of its own, and takes it.
void check(const char* what) {
    if (io_result != 0) console_write_line(what, ": error ", take_io_result());
}

void write_the_file() {
    text_assign(text, "ROUND.TXT");
    text_create(text);
    text_write_line(text, "Scores", right_aligned(3, 4), ' ', hexadecimal(0xBEEFu, 4), ' ', true);
    for (int16_t i = 1; i <= 3; ++i) text_write_line(text, i, ' ', int32_t{i} * -1000 + 7);
    text_close(text);
    text_append(text);
    text_write(text, "appended", '\r', '\n');
    text_close(text);
    check("write");
}

void read_the_file() {
    text_open_read(text);
    ShortString<40> line{};
    text_read_line(text, line);
    console_write_line('[', line, ']');
    int32_t total = 0;
    for (int i = 0; i < 3; ++i) {
        int16_t index = 0;
        int32_t score = 0;
        text_read_number(text, index);
        text_read_number(text, score);
        total += index * score;
        console_write(text_end_of_line(text), ' ');
    }
    text_read_line(text, line); // the third line's end
    text_read_line(text, line);
    console_write_line("total ", total, " [", line, "] ", text_end_of_file(text));
    text_read_line(text, line);
    console_write_line("past the end: ", take_io_result());
    text_close(text);
}

void blocks() {
    uint8_t bytes[200];
    for (uint16_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 3);
    file_assign(data, "BLOCKS.BIN");
    file_create(data);
    for (int i = 0; i < 5; ++i) file_write(data, bytes, sizeof bytes);
    file_seek(data, 301);
    uint8_t four[4] = {};
    file_read(data, four, sizeof four);
    console_write("at ", file_position(data), ':');
    for (uint8_t byte : four) console_write(' ', hexadecimal(byte, 2));
    console_write(" size ", file_size(data));
    file_seek(data, 600);
    file_truncate(data);
    // Opened again: DOSBox's handle would still read the bytes cut off.
    file_close(data);
    file_open(data, open_read);
    file_seek(data, 600);
    size_t got = 0;
    file_read(data, bytes, sizeof bytes, &got);
    console_write_line(" cut ", file_size(data), " read ", got, ' ', file_end_of_file(data));
    file_close(data);
    check("blocks");
}

bool before(const ShortString<12>& a, const ShortString<12>& b) {
    for (uint8_t i = 0; i < a.length && i < b.length; ++i)
        if (a.text[i] != b.text[i]) return a.text[i] < b.text[i];
    return a.length < b.length;
}

// The names a listing finds, sorted (DOS lists them in its own order).
void list(const char* pattern, uint8_t attributes) {
    ShortString<12> names[8];
    uint32_t sizes[8];
    int count = 0;
    FileSearch search{};
    for (bool found = find_first(search, pattern, attributes); found && count < 8;
         found = find_next(search)) {
        int at = count++;
        for (; at > 0 && before(search.name, names[at - 1]); --at) {
            names[at] = names[at - 1];
            sizes[at] = sizes[at - 1];
        }
        names[at] = search.name;
        sizes[at] = (search.attributes & attribute_directory) != 0 ? 0xFFFFFFFFu : search.size;
    }
    check("list");
    console_write(pattern, ':');
    for (int i = 0; i < count; ++i) {
        console_write(' ', names[i]);
        if (sizes[i] != 0xFFFFFFFFu) console_write('=', sizes[i]);
    }
    console_write_line();
}

void directories() {
    make_directory("SUB");
    change_directory("SUB");
    console_write_line(current_directory());
    change_directory("\\");
    rename_file("ROUND.TXT", "SUB\\ROUND.TXT");
    check("rename");
    // Directories only where DOS gives them alike: DOSBox's root has . and .. too.
    list("SUB\\*.*", attribute_directory);
    list("*.*", 0);
    list("S*.*", attribute_directory);
    delete_file("SUB\\ROUND.TXT");
    remove_directory("SUB");
    delete_file("BLOCKS.BIN");
    check("clean");
    list("*.*", 0);
    list("S*.*", attribute_directory);
    remove_directory("SUB");
    console_write_line("removed again: ", take_io_result());
}

} // namespace

void text_files_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    console_clear_window();
    write_the_file();
    read_the_file();
    blocks();
    directories();
    halt_program(0);
}
