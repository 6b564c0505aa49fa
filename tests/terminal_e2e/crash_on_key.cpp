// For the real-terminal tests: draws a framed line, hides the cursor, waits
// for a key and then crashes the way CRASH_WITH says: "segv" (a store to a
// bad address, the default) or "abort". With CRASH_ON=poll it only polls
// until a key waits, and crashes leaving it untaken.
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace textscreen;

namespace {

// The store must reach the processor: no sanitizer check in front of it.
__attribute__((no_sanitize("address", "undefined"))) void store_to_bad_address() {
    volatile uintptr_t bad_address = 16; // read back, so no compiler sees the store's target
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

void crash_on_key() {
    set_colours(14, 1);
    console_clear_window();
    draw_frame(1, 1, 40, 5);
    console_move_cursor(3, 3);
    console_write("Press a key to crash");
    hide_cursor();
    const char* on = std::getenv("CRASH_ON");
    if (on && std::strcmp(on, "poll") == 0) {
        while (!console_key_waiting()) {
        }
    } else {
        console_wait_key();
    }
    const char* how = std::getenv("CRASH_WITH");
    if (how && std::strcmp(how, "abort") == 0) std::abort();
    store_to_bad_address();
}

} // namespace

SCREEN_PROGRAM_MAIN(crash_on_key)
