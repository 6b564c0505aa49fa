// For the real-terminal tests: a timed key wait, then a long sleep, each
// saying on the screen that it has begun. A key ends the first; only a
// Ctrl-C (the program then ends with 255) or a signal ends the second.
#include <textscreen/screen_program.h>

using namespace textscreen;

namespace {

void timed_waits() {
    console_clear_window();
    console_write_line("Waiting for a key");
    const bool waiting = console_wait_key_within(600000);
    const uint8_t key = console_wait_key();
    console_write_line("A key: ", waiting, ' ', static_cast<char>(key));
    console_write_line("Sleeping");
    wait_milliseconds(600000);
    console_write_line("Woke up");
}

} // namespace

SCREEN_PROGRAM_MAIN(timed_waits)
