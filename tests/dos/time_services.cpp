// The run time's clock and waits, and the console's timed key wait, on a
// real clock: a wait lasts at least what it asks; a key typed ahead ends a
// timed key wait at once and is then taken; with no key the wait gives up
// when its time has passed. Each line says what was seen, not how long it
// took, so the screen is the same on every machine.
#include "console.h"
#include "programs.h"
#include "runtime.h"

void time_services_program() {
    runtime_startup();
    console_startup();
    const uint32_t start = elapsed_milliseconds();
    wait_milliseconds(300);
    const uint32_t waited = elapsed_milliseconds() - start;
    console_write_line("waited at least 300 ms: ", waited >= 300);
    const bool typed = console_wait_key_within(5000);
    const uint8_t key = console_wait_key();
    console_write_line("a key typed ahead: ", typed, ' ', static_cast<char>(key));
    const uint32_t before = elapsed_milliseconds();
    const bool none = console_wait_key_within(200);
    const uint32_t passed = elapsed_milliseconds() - before;
    console_write_line("no key: ", none, ", gave up after at least 200 ms: ", passed >= 200);
    halt_program(0);
}
