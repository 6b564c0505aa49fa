// A program's entry point: PROGRAM_MAIN(procedure) makes `procedure` the
// whole program. On the host it runs on the emulated PC shown in the terminal
// the program was started from (with no usable terminal the program says so
// and ends with status 1); built for DOS, the .COM's start-up code calls it
// once .bss is zeroed and the stack is set; built for the web, the page's
// worker calls it once the module is instantiated and the PC is reset.
// Every machine keeps the program's arguments for program_argument
// (runtime.h): the process's on the host, the command tail on DOS, and on the
// web the page's (each &arg= of its address). A procedure that returns ends
// the program with exit code 0, the run time's vectors put back.
//
// The functions below are what the entry points call, declared here once for
// the macros' sake; programs call none of them.
#pragma once

#include <textscreen/version.h>

#include <stdint.h>

namespace textscreen {
namespace host {
// Keeps the process's arguments as the program's (argument 0: its name).
void keep_arguments(int count, char** arguments);
// Runs `program` on the emulated PC shown in the process's terminal; returns
// only if there is no usable terminal (after saying so on standard error),
// with status 1.
int run_in_terminal(void (*program)());
} // namespace host
// Ends the process with `code`, as INT 21h function 4Ch does, no vector
// left pointing into the program: a machine operation of the seam, which
// each machine provides.
[[noreturn]] void machine_end_process(uint8_t code);
} // namespace textscreen

// A build that links several programs into one binary defines
// PROGRAMS_WITHOUT_MAIN: the programs then have no entry points of their own.
#if defined(PROGRAMS_WITHOUT_MAIN)
#define PROGRAM_MAIN(program)
#elif defined(TEXTSCREEN_MACHINE_DOS)
#define PROGRAM_MAIN(program)                                                                      \
    extern "C" [[noreturn]] void program_entry() {                                                 \
        program();                                                                                 \
        textscreen::machine_end_process(0);                                                        \
    }
#elif defined(TEXTSCREEN_MACHINE_WEB)
#define PROGRAM_MAIN(program)                                                                      \
    extern "C" [[noreturn]] void web_main() {                                                      \
        program();                                                                                 \
        textscreen::machine_end_process(0);                                                        \
    }
#else
#define PROGRAM_MAIN(program)                                                                      \
    extern "C" int main(int argument_count, char** arguments) { /* freestanding: not special */    \
        textscreen::host::keep_arguments(argument_count, arguments);                               \
        return textscreen::host::run_in_terminal(program);                                         \
    }
#endif
