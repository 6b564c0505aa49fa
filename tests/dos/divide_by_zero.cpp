#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

// The division the tests locate in the link map: extern "C" for its name,
// kept out of line so that the fault lies inside it.
extern "C" __attribute__((noinline)) int16_t divide_by_zero_now(int16_t dividend) {
    volatile int16_t divisor = 0; // a real DIV instruction, not folded away
    return static_cast<int16_t>(dividend / divisor);
}

// Volatile: a whole-program link would otherwise drop the unused quotient, and
// with it the division.
volatile int16_t quotient;

void divide_by_zero_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    quotient = divide_by_zero_now(100);
    halt_program(1); // not reached: the divide error ends the program
}
