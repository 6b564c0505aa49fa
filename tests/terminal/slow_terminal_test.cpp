// A terminal that takes nothing for a while (a stalled pty, a slow link):
// the program goes on, and once the terminal is read again it shows the
// program's last screen exactly and the program ends.
#include "runs.h"
#include "screen_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

using namespace textscreen;

namespace {

int progress_fd = -1; // the program writes a byte every 1000 passes
int finish_fd = -1;   // readable when the program should draw its last screen

bool told_to_finish() {
    pollfd p{finish_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Recolours a row a pass, with a machine call each pass as the demo makes,
// until told to finish; then a screen of its own (exit code 0: no report box).
void busy_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    for (uint32_t pass = 1;; ++pass) {
        const uint8_t row = static_cast<uint8_t>(pass % 25 + 1);
        for (uint8_t column = 1; column <= 80; ++column)
            set_cell_attribute(column, row, static_cast<uint8_t>(pass + column));
        console_key_waiting();
        if (pass % 1000 == 0) {
            [[maybe_unused]] ssize_t n = write(progress_fd, "p", 1);
            if (told_to_finish()) break;
        }
    }
    set_colours(14, 1);
    console_clear_window();
    console_move_cursor(5, 12);
    console_write("The last screen");
    halt_program(0);
}

// Waits (10 s at most, against a hang) for `fd` to be readable.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) > 0;
}

int unread_output(int master) {
    int n = 0;
    ioctl(master, FIONREAD, &n);
    return n;
}

TEST(SlowTerminal, TheProgramGoesOnAndTheLastScreenArrivesWhenItIsRead) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    int progress[2], finish[2];
    ASSERT_EQ(pipe(progress), 0);
    ASSERT_EQ(pipe(finish), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(master);
        close(slave);
        close(progress[0]);
        close(finish[1]);
        progress_fd = progress[1];
        finish_fd = finish[0];
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        setenv("LC_ALL", "C.UTF-8", 1);
        _exit(host::run_in_terminal(busy_program));
    }
    close(slave);
    close(progress[1]);
    close(finish[0]);

    // Nobody reads the terminal. What it holds grows while the front can
    // write; it stays the same over two thousand ticks (some twenty frames'
    // worth of changes, far more than a pty buffers) once the front cannot.
    // The program must then make two thousand ticks more.
    int stable = 0, last = -1, ticks_while_stalled = 0;
    char tick;
    while (ticks_while_stalled < 2000) {
        ASSERT_TRUE(readable(progress[0]) && read(progress[0], &tick, 1) == 1)
            << "the program stopped while the terminal was not read";
        const int unread = unread_output(master);
        stable = unread == last && unread > 0 ? stable + 1 : 0;
        last = unread;
        if (stable >= 2000) ++ticks_while_stalled;
    }

    ASSERT_EQ(write(finish[1], "f", 1), 1);
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    char buf[4096];
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {progress[0], POLLIN, 0}};
        ASSERT_GT(poll(p, 2, 10000), 0) << "neither output nor an end";
        if (p[1].revents) {
            // Keep the program's progress pipe from filling up.
            [[maybe_unused]] ssize_t n = read(progress[0], buf, sizeof buf);
        }
        if (!p[0].revents) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break; // EIO: the program has closed the terminal
        vterm_input_write(vt, buf, static_cast<size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The blue screen reaches the terminal's last row: handing the terminal
    // back scrolls it by a line, leaving a new, uncoloured row at the bottom.
    const std::string text = "The last screen";
    int wrong = 0;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            const bool in_text = row == 10 && column >= 4 && column < 4 + int(text.size());
            const uint32_t want = in_text ? static_cast<uint32_t>(text[column - 4]) : ' ';
            const uint32_t got = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            // Blue as the 256-colour palette has it nearest.
            const bool blue = VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 19;
            if ((got != want || blue != (row < 24)) && ++wrong <= 3)
                ADD_FAILURE() << "cell " << row << "," << column << " shows " << got;
        }
    }
    EXPECT_EQ(wrong, 0);
    vterm_free(vt);
    close(master);
    close(progress[0]);
    close(finish[1]);
}

} // namespace
