// SETBRK 0|1: sets DOS Ctrl-Break checking, which stays set for the programs
// after it.
#include "program_main.h"
#include "tool.h"

namespace {

char tail[16];

void set_break() {
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    dos_set_break_checking<tool::dos_call>(
        static_cast<uint8_t>(tool::parse_number(tool::next_word(cursor), 10)));
}

} // namespace

PROGRAM_MAIN(set_break)
