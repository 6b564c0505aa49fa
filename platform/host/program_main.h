// The entry point of a program on the host: its body runs on the emulated
// PC shown in the terminal the program was started from.
#pragma once

namespace host {
int run_in_terminal(void (*program)());
}

#define PROGRAM_MAIN(program)                                                                      \
    extern "C" int main() {                                                                        \
        return host::run_in_terminal(program);                                                     \
    }
