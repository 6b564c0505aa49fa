// A run-time error: dividing by zero stops the program as error 200. The
// exit handler shows the red report with the fault address (look it up with
// addr2line, see the README), waits for a key and ends with exit code 200.
#include <textscreen/screen_program.h>

using namespace textscreen;

namespace {
volatile int16_t divisor = 0;
}

// The division must reach the processor: no sanitizer check in front of it.
__attribute__((no_sanitize("integer-divide-by-zero"))) void divide_by_zero() {
    console_clear_window();
    console_write_line("Dividing 100 by zero...");
    const int16_t quotient = static_cast<int16_t>(100 / divisor);
    console_write_line("Never shown: ", quotient);
}

SCREEN_PROGRAM_MAIN(divide_by_zero)
