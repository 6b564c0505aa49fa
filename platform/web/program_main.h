// The entry point of a program built for the web machine: the worker calls
// web_reset, types what was typed ahead, then calls web_main; a program that
// returns ends with exit code 0, as on the host.
#pragma once

#include "machine.h"
#include "web.h"

// A build that links several programs into one binary defines
// PROGRAMS_WITHOUT_MAIN: the programs then have no entry points of their own.
#ifdef PROGRAMS_WITHOUT_MAIN
#define PROGRAM_MAIN(program)
#else
#define PROGRAM_MAIN(program)                                                                      \
    extern "C" [[noreturn]] void web_main() {                                                      \
        program();                                                                                 \
        machine_end_process(0);                                                                    \
    }
#endif
