// A run-time error: dividing by zero stops the program as error 200. The
// exit handler shows the red report with the fault address (look it up with
// addr2line, see docs/programming.md), waits for a key and ends with exit code 200.
#include <textscreen/screen_program.h>

using namespace textscreen;

namespace {
// Volatile on both sides, so that the division is made, and made where it
// stands: it needs a value read there and gives one stored there.
volatile int16_t dividend = 100, divisor = 0, quotient = 0;
} // namespace

// The division must reach the processor: no sanitizer check in front of it.
// A division by zero is undefined in C++, which lets a compiler move writes
// across it; the fences keep the first line before the trap and the second
// after it, as a program that traps expects.
__attribute__((no_sanitize("integer-divide-by-zero"))) void divide_by_zero() {
    console_clear_window();
    console_write_line("Dividing 100 by zero...");
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    quotient = static_cast<int16_t>(dividend / divisor);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    console_write_line("Never shown: ", int16_t{quotient});
}

SCREEN_PROGRAM_MAIN(divide_by_zero)
