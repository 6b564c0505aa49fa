#include "console.h"
#include "files.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

namespace {

TextFile file;

bool argument_is(const char* word) {
    const String255 argument = program_argument(1);
    uint8_t i = 0;
    for (; word[i] != 0; ++i)
        if (i >= argument.length || argument.text[i] != static_cast<uint8_t>(word[i])) return false;
    return i == argument.length;
}

} // namespace

void file_errors_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    console_clear_window();
    if (argument_is("MISSING")) {
        text_assign(file, "MISSING.TXT");
        text_open_read(file);
        check_io_result();
    } else if (argument_is("PAST")) {
        text_assign(file, "EMPTY.TXT");
        text_create(file);
        text_close(file);
        text_open_read(file);
        String255 line;
        text_read_line(file, line);
        check_io_result();
    } else if (argument_is("FULL")) {
        text_assign(file, "BIG.TXT");
        text_create(file);
        check_io_result();
        for (uint16_t i = 1; i <= 4000; ++i) {
            text_write_line(file, "line ", right_aligned(i, 4),
                            " of more than the disk has room for");
            check_io_result();
        }
    } else if (argument_is("READONLY")) {
        text_assign(file, "NEW.TXT");
        text_create(file);
        check_io_result();
    }
    halt_program(1);
}
