#include "console.h"
#include "programs.h"
#include "runtime.h"

void misuse_program() {
    runtime_startup(); // takes the vectors over
    console_write("lost");
    halt_program(1); // not reached: the write before console_startup ends the program
}

void misuse_before_start_program() {
    console_startup(); // ends the program: the run time has not started
    halt_program(1);
}
