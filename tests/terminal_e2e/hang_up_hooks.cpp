// For the real-terminal tests: a program that chains an exit hook of its own
// in front of the screen unit's, which appends "exit code N" to the file
// HANG_UP_MARK names and then, as HANG_UP_HOOK says, waits for a key ("key")
// or sleeps for a minute ("sleep"). The program does what HANG_UP_WHILE says
// until it is ended:
// "key" waits for a key, "compute" computes and shows its progress (a BIOS
// call a round), "report" divides by zero, so that the error report waits
// for a key.
#include <textscreen/screen_program.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace textscreen;

namespace {

ExitHook unit_hook;

bool asked(const char* variable, const char* value) {
    const char* set = std::getenv(variable);
    return set != nullptr && std::strcmp(set, value) == 0;
}
volatile int16_t dividend = 100, divisor = 0, quotient = 0;
volatile uint64_t work = 0;

void leave_mark() {
    exit_hook = unit_hook;
    const char* path = std::getenv("HANG_UP_MARK");
    if (path == nullptr) return;
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return;
    char line[32];
    const int length = std::snprintf(line, sizeof line, "exit code %d\n", exit_code);
    [[maybe_unused]] const ssize_t written = write(file, line, static_cast<size_t>(length));
    close(file);
    if (asked("HANG_UP_HOOK", "key")) console_wait_key();
    if (asked("HANG_UP_HOOK", "sleep")) wait_milliseconds(60000);
}

__attribute__((no_sanitize("integer-divide-by-zero"))) void hang_up_hooks() {
    unit_hook = exit_hook;
    exit_hook = leave_mark;
    console_clear_window();
    if (asked("HANG_UP_WHILE", "compute")) {
        console_write("Computing");
        for (uint32_t round = 1;; ++round) {
            for (int i = 0; i < 100000; ++i) work = work + 1;
            console_move_cursor(1, 2);
            console_write(round);
        }
    }
    if (asked("HANG_UP_WHILE", "report")) {
        console_write_line("Dividing by zero");
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        quotient = static_cast<int16_t>(dividend / divisor);
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    }
    console_write("Waiting for a key");
    console_wait_key();
}

} // namespace

SCREEN_PROGRAM_MAIN(hang_up_hooks)
