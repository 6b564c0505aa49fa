// STUFF word...: stores keys, given as hexadecimal BIOS words (scan code,
// character), into the BIOS keyboard buffer for the programs after it.
#include "program_main.h"
#include "tool.h"

namespace {

char tail[128];

void stuff() {
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    for (char* word = tool::next_word(cursor); *word != 0; word = tool::next_word(cursor)) {
        if (!bios_store_key<tool::bios_call>(tool::parse_number(word, 16)))
            machine_end_process(1); // the buffer is full
    }
}

} // namespace

PROGRAM_MAIN(stuff)
