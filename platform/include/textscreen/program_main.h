// A program's entry point: PROGRAM_MAIN(procedure) makes `procedure` the
// whole program. On the host it runs on the emulated PC shown in the terminal
// the program was started from (with no usable terminal the program says so
// and ends with status 1); built for DOS, the .COM's start-up code calls it
// once .bss is zeroed and the stack is set; built for the web, the page's
// worker calls it once the module is instantiated and the PC is reset.
// Either way the program's arguments are kept for program_argument
// (runtime.h; none on the web), and a procedure that returns ends the
// program with exit code 0, the run time's vectors put back.
#pragma once

#include <textscreen/version.h>

namespace textscreen {
namespace host {
void keep_arguments(int count, char** arguments);
int run_in_terminal(void (*program)());
} // namespace host
[[noreturn]] void machine_end_process(unsigned char code);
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
