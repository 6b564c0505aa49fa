// The short way to write a program on the screen unit:
//
//     #include <textscreen/screen_program.h>
//     static void body() { ... }
//     SCREEN_PROGRAM_MAIN(body)
//
// The program starts in the fixed order (run time, console, screen unit),
// runs its body and halts with exit code 0 when the body returns. The body
// may end the program earlier with halt_program(code).
#pragma once

#include <textscreen/version.h>

#include <textscreen/console.h>
#include <textscreen/program_main.h>
#include <textscreen/runtime.h>
#include <textscreen/screen_unit.h>

namespace textscreen {

[[noreturn]] inline void run_screen_program(void (*body)()) {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    body();
    halt_program(0);
}

} // namespace textscreen

#define SCREEN_PROGRAM_MAIN(body)                                                                  \
    [[maybe_unused]] static void screen_program_entry() {                                          \
        textscreen::run_screen_program(body);                                                      \
    }                                                                                              \
    PROGRAM_MAIN(screen_program_entry)
