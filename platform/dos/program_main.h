// The entry point of a program built as a DOS .COM: the start-up code calls
// program_entry once .bss is zeroed and the stack is set; a program that
// returns ends with exit code 0, as on the host.
#pragma once

#include "machine.h"

// A build that links several programs into one binary defines
// PROGRAMS_WITHOUT_MAIN: the programs then have no entry points of their own.
#ifdef PROGRAMS_WITHOUT_MAIN
#define PROGRAM_MAIN(program)
#else
#define PROGRAM_MAIN(program)                                                                      \
    extern "C" [[noreturn]] void program_entry() {                                                 \
        program();                                                                                 \
        textscreen::machine_end_process(0);                                                        \
    }
#endif
