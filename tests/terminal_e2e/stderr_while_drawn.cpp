// For the real-terminal tests: draws a line, writes STDERR_LINES numbered
// lines (3 unless set) to standard error while the screen is up, then ends
// the way ENDING says: "halt" (exit code 0, the default) or "segv" (a crash).
#include <textscreen/screen_program.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace textscreen;

namespace {

__attribute__((no_sanitize("address", "undefined"))) void store_to_bad_address() {
    volatile uintptr_t bad_address = 16;
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

void stderr_while_drawn() {
    console_clear_window();
    console_write("Drawn over standard error");
    const char* lines = std::getenv("STDERR_LINES");
    const long count = lines ? std::strtol(lines, nullptr, 10) : 3;
    for (long i = 1; i <= count; ++i)
        std::fprintf(stderr, "error line %06ld of the program's own\n", i);
    console_move_cursor(1, 3);
    console_write("Written");
    const char* ending = std::getenv("ENDING");
    if (ending && std::strcmp(ending, "segv") == 0) store_to_bad_address();
}

} // namespace

SCREEN_PROGRAM_MAIN(stderr_while_drawn)
