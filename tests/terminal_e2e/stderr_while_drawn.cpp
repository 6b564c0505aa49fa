// For the real-terminal tests: draws a line, writes STDERR_LINES numbered
// lines (3 unless set) to standard error while the screen is up, then ends
// the way ENDING says: "halt" (exit code 0, the default) or "segv" (a crash).
// With STDERR_THREAD=1 a thread of its own writes numbered lines of its own
// to standard error flat out, from before the program's lines until the
// process is gone. With HELPER=1 it starts a helper, sharing its standard
// error, that writes one line once the program has ended.
#include <textscreen/screen_program.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <thread>
#include <unistd.h>

using namespace textscreen;

namespace {

__attribute__((no_sanitize("address", "undefined"))) void store_to_bad_address() {
    volatile uintptr_t bad_address = 16;
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

std::atomic<long> thread_lines{0};

void write_thread_lines() {
    for (long i = 1;; ++i) {
        std::fprintf(stderr, "thread line %06ld\n", i);
        thread_lines.store(i);
    }
}

// The helper reads its standard input, a pipe whose only writer is this
// process: the end of the file comes when the process is gone.
void start_helper() {
    int gone[2];
    if (pipe2(gone, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, gone[0], STDIN_FILENO);
    char sh[] = "sh", c[] = "-c",
         script[] = "read line; echo \"a helper's line, after the end\" >&2";
    char* arguments[] = {sh, c, script, nullptr};
    pid_t helper = 0;
    posix_spawn(&helper, "/bin/sh", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(gone[0]); // gone[1] stays open until the process ends
}

void stderr_while_drawn() {
    console_clear_window();
    console_write("Drawn over standard error");
    if (set("HELPER")) start_helper();
    if (set("STDERR_THREAD")) {
        std::thread(write_thread_lines).detach();
        while (thread_lines.load() < 200) {
        }
    }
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
