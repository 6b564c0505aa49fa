// Misuse of the library ends in one line naming the missing step or the bad
// value and a non-zero status, or is fitted to the screen as the PC would;
// nothing hangs or crashes. Each case is a process of its own (misuse_cases),
// bounded by an alarm, its standard error and status read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    std::string error; // standard error
    int status = -1;   // exit status, or -1 with the signal
    int signal = 0;
};

// With `heap` set, TEXTSCREEN_HEAP is that.
Outcome run_case(const char* name, const char* heap = nullptr) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        alarm(20); // a case that hangs dies of SIGALRM
        if (heap != nullptr) setenv("TEXTSCREEN_HEAP", heap, 1);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execl(MISUSE_CASES, MISUSE_CASES, name, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    Outcome outcome;
    char buffer[512];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) break;
        outcome.error.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

const std::string start_order = " (SCREEN_PROGRAM_MAIN runs runtime_startup, console_startup and "
                                "screen_unit_startup, in this order)\n";

TEST(Misuse, EachCaseSaysWhatIsWrongInOneLineOrIsFittedToTheScreen) {
    struct Case {
        const char* name;
        std::string line; // on standard error; "" for none
        int status;
    };
    const Case cases[] = {
        // A plain main: no entry point started the PC.
        {"plain", "textscreen: console_write before console_startup" + start_order, 2},
        {"plain_halt", "textscreen: ending the program before runtime_startup" + start_order, 2},
        {"plain_wait", "textscreen: wait_milliseconds before runtime_startup" + start_order, 2},
        {"plain_key_wait", "textscreen: raise_interrupt before runtime_startup" + start_order, 2},
        // A start order missing a step, or out of order.
        {"no_start_up", "textscreen: console_write before console_startup" + start_order, 2},
        {"no_console_startup", "textscreen: console_write before console_startup" + start_order, 2},
        {"console_before_runtime",
         "textscreen: console_startup before runtime_startup" + start_order, 2},
        {"screen_unit_first",
         "textscreen: screen_unit_startup before console_startup" + start_order, 2},
        {"halt_without_runtime",
         "textscreen: ending the program before runtime_startup" + start_order, 2},
        {"wait_key_without_console",
         "textscreen: console_wait_key before console_startup" + start_order, 2},
        {"read_without_console",
         "textscreen: console_read_number before console_startup" + start_order, 2},
        {"frame_without_console", "textscreen: draw_frame before console_startup" + start_order, 2},
        {"heap_without_runtime", "textscreen: heap_allocate before runtime_startup" + start_order,
         2},
        // Bad values.
        {"null_registers",
         "textscreen: raise_interrupt without a register block (a null pointer)\n", 2},
        {"buffer_of_an_open_file", "textscreen: text_set_buffer of an open file (close it first)\n",
         2},
        {"read_into_null", "textscreen: file_read into a null pointer\n", 2},
        // Fitted or clipped as the PC would, and the program goes on to its own end.
        {"window_past_screen", "", 7},
        {"window_inside_out", "", 7},
        {"length_past_capacity", "", 7},
        {"null_texts", "", 7},
        {"cells_without_screen_unit", "", 7},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run_case(c.name);
        EXPECT_EQ(outcome.signal, 0) << c.name << (outcome.signal == SIGALRM ? ": hung" : "");
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.error, c.line) << c.name;
    }
}

// TEXTSCREEN_HEAP is bytes, KiB or MiB up to 256M; anything else is refused
// at start-up without the value itself (which may hold control characters).
TEST(Misuse, AHeapSizeThatIsNoneIsRefusedInOneLineWithStatus1) {
    const std::string refused = "textscreen: TEXTSCREEN_HEAP is no size of the heap (bytes, or K "
                                "or M after the number; at most 256M)\n";
    for (const char* setting : {"12Q", "K", "-1", " 5", "5 ", "1G", "1KK", "0x10", "257M",
                                "268435457", "99999999999999999999999", "\x1b[31m"}) {
        const Outcome outcome = run_case("heap_setting", setting);
        EXPECT_EQ(outcome.status, 1) << setting;
        EXPECT_EQ(outcome.error, refused) << setting;
    }
    for (const char* setting : {"", "0", "256M", "268435456", "16k"}) {
        const Outcome outcome = run_case("heap_setting", setting);
        EXPECT_EQ(outcome.status, 7) << setting;
        EXPECT_EQ(outcome.error, "") << setting;
    }
}

// In the terminal the line comes after the terminal is handed back, below
// the picture, where the shell's prompt follows.
TEST(Misuse, InTheTerminalTheLineFollowsTheHandBack) {
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20); // a hang dies of SIGALRM
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(MISUSE_CASES, MISUSE_CASES, "terminal_no_console_startup",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    char buffer[4096];
    for (;;) { // until the program's end closes the terminal (EIO)
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string line = "textscreen: console_write before console_startup" + start_order;
    const size_t at = output.find(line.substr(0, line.size() - 1));
    ASSERT_NE(at, std::string::npos) << output;
    // Nothing but the terminal's own line end after it: no frame drawn over it.
    EXPECT_EQ(output.substr(at + line.size() - 1), "\r\n");
}

} // namespace
