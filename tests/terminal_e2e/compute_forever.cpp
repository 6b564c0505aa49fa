// For the real-terminal tests: draws a line, hides the cursor, then computes
// forever without a single machine call, so only the display thread can end
// it when a signal asks.
#include <textscreen/screen_program.h>

#include <cstdint>

using namespace textscreen;

namespace {

volatile uint64_t work = 0;

void compute_forever() {
    console_clear_window();
    console_write("Computing forever");
    hide_cursor();
    for (;;) work = work + 1;
}

} // namespace

SCREEN_PROGRAM_MAIN(compute_forever)
