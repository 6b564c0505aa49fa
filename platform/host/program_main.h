// The entry point of a program on the host: its body runs on the emulated
// PC shown in the terminal the program was started from.
#pragma once

namespace textscreen::host {
int run_in_terminal(void (*program)());
}

// A build that links several programs into one test binary defines
// PROGRAMS_WITHOUT_MAIN: the programs then have no entry points of their own.
#ifdef PROGRAMS_WITHOUT_MAIN
#define PROGRAM_MAIN(program)
#else
#define PROGRAM_MAIN(program)                                                                      \
    extern "C" int main() {                                                                        \
        return textscreen::host::run_in_terminal(program);                                         \
    }
#endif
