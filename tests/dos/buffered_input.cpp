// DOS's buffered input (INT 21h function 0Ah) with keys typed ahead, as far
// as DOSBox's own function agrees with DOS: characters, Backspace, a line
// exactly full, an empty one, a buffer of size 0 (no key taken) and a
// template in the buffer that typed characters replace. Each call's echo
// stays on its prompt's row (DOS ends it with a CR alone), and the row below
// shows what the buffer holds. The editing keys DOSBox lacks are tested on
// the host (tests/host/buffered_input_test.cpp).
#include "bios.h"
#include "console.h"
#include "programs.h"
#include "runtime.h"

namespace {

// One call on a buffer of `size` holding `template_text` with its count and a
// CR, then what it left, at `row` and the row below.
void read_at(uint8_t row, uint8_t size, const char* template_text = "") {
    uint8_t buffer[16] = {size};
    uint8_t length = 0;
    while (template_text[length] != 0) {
        buffer[2 + length] = static_cast<uint8_t>(template_text[length]);
        ++length;
    }
    buffer[1] = length;
    buffer[2 + length] = '\r';
    console_move_cursor(1, row);
    console_write("> ");
    const FarAddress at = service_data(buffer, sizeof buffer);
    dos_buffered_input(at);
    service_result(buffer, at, sizeof buffer);
    const uint8_t count = buffer[1];
    console_move_cursor(1, static_cast<uint8_t>(row + 1));
    console_write("size ", buffer[0], ", count ", count, ": [",
                  Text(buffer + 2, count < 14 ? count : 14), "] then ",
                  hexadecimal(buffer[2 + (count < 13 ? count : 13)], 2));
}

} // namespace

void buffered_input_program() {
    runtime_startup();
    console_startup();
    read_at(1, 10);        // a, b, x, Backspace, c, Enter: abc
    read_at(3, 4);         // x, y, z, Enter: as many as it takes
    read_at(5, 0);         // nothing read
    read_at(7, 2);         // Enter: empty
    read_at(9, 10, "old"); // n, e, w, Enter: new
    halt_program(0);
}
