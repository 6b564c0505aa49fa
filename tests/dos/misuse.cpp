#include "console.h"
#include "programs.h"
#include "runtime.h"

void misuse_program() {
    runtime_startup(); // takes the vectors over
    console_write("lost");
    halt_program(1); // not reached: the write before console_startup ends the program
}
