// front_display.h: the frames, the display thread and the screen's hand-back.
#include "front_display.h"

#include "front_keyboard.h"
#include "front_open_close.h"
#include "front_signals.h"
#include "pc_requests.h"
#include "sequence_scan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace textscreen::host {
namespace {

using Clock = std::chrono::steady_clock;
// Frames go out at most this often: a change after a quiet spell at once,
// changes that keep coming once an interval.
constexpr auto frame_interval = std::chrono::microseconds(16667);
// How often the display thread looks for a change while the screen stays
// the same and the program runs. While it waits for a key the screen cannot
// change, and the display thread sleeps.
constexpr auto quiet_check_interval = std::chrono::milliseconds(1);
// How long a program may go without a service call after an ending signal,
// and after its terminal has hung up (no one sees a last frame then). A
// program that waits for a key or has taken a hang-up runs its ending: it
// has until end_grace.
constexpr auto end_grace = std::chrono::seconds(1);
constexpr auto hang_up_grace = std::chrono::milliseconds(250);
// How often a job in the background looks whether it has the terminal
// again: a shell's fg of a running job sends no signal.
constexpr auto background_check_interval = std::chrono::milliseconds(100);
// How long a frame may wait for a terminal that takes nothing.
constexpr int stalled_terminal_ms = 2000;

struct Display {
    TerminalCaps caps;
    int out_fd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    ScreenImage drawn; // what the terminal shows once `pending` is written
    bool drawn_valid = false;
    std::string pending;  // bytes of the last frame not yet taken by the terminal
    SequenceScan written; // where what the terminal took stands
    ScreenImage latest;   // the screen looked at
    bool gone = false;    // writing failed: the terminal is no more
    bool foreground = true;
    std::optional<TooSmall> too_small;
    // The program's thread waits for a key; `look_now`: it has just begun to.
    std::atomic<bool> program_waiting{false};
    std::atomic<bool> look_now{false};
    // The mouse reports the program wants, and those the terminal was told of.
    std::atomic<MouseReporting> mouse_wanted{MouseReporting::off};
    MouseReporting mouse_sent = MouseReporting::off;
};
Display display;

// A descriptor of the terminal that is ours alone, so that making it
// non-blocking changes nothing for the shell that shares standard output.
int open_output() {
    int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* name = ttyname(STDOUT_FILENO);
        if (name) fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return fd >= 0 ? fd : fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0); // blocking, as a last resort
}

// Writes what the terminal takes now of `pending`.
void write_some() {
    Display& d = display;
    while (!d.pending.empty() && !d.gone) {
        const ssize_t n = write(d.out_fd, d.pending.data(), d.pending.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            d.gone = true; // nothing more can be shown
            d.pending.clear();
            return;
        }
        scan_output(&d.written, std::string_view(d.pending).substr(0, static_cast<size_t>(n)));
        d.pending.erase(0, static_cast<size_t>(n));
    }
}

// Writes all of `pending` unless the terminal takes nothing for `stall_ms`.
void flush(int stall_ms) {
    Display& d = display;
    for (write_some(); !d.pending.empty() && !d.gone; write_some()) {
        pollfd p{d.out_fd, POLLOUT, 0};
        if (poll(&p, 1, stall_ms) == 0) return;
    }
}

// Writes all of `pending` unless `deadline` passes first.
void flush_until(Clock::time_point deadline) {
    Display& d = display;
    for (write_some(); !d.pending.empty() && !d.gone; write_some()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        pollfd p{d.out_fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

// Gives up what the terminal has not taken of the frames, but for the bytes
// that finish the sequence it has begun; then the terminal's own colours,
// the cursor below the picture and shown. Waits up to closing_wait for the
// terminal to take those.
void close_output() {
    Display& d = display;
    const size_t rest = rest_of_unit(d.written, d.pending);
    const bool cut = rest < d.pending.size();
    d.pending.resize(rest);
    if (cut) d.pending += d.caps.sync_end; // the frame may have begun an update
    if (d.mouse_sent != MouseReporting::off || d.mouse_wanted.load() != MouseReporting::off)
        d.pending += render_mouse_reporting(d.mouse_sent, MouseReporting::off);
    d.mouse_sent = MouseReporting::off; // sent again after a stop
    if (d.drawn_valid) d.pending += render_hand_back(d.drawn, d.caps);
    d.pending += render_restore(d.caps);
    flush_until(Clock::now() + closing_wait);
    d.pending.clear();
}

bool same_screen(const ScreenImage& a, const ScreenImage& b) {
    return a.columns == b.columns && a.rows == b.rows && a.monochrome == b.monochrome &&
           a.text == b.text && a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end && a.bells == b.bells &&
           std::memcmp(a.cells, b.cells, static_cast<size_t>(a.columns) * a.rows * 2) == 0;
}

// Renders `next` after whatever is pending.
void render(const ScreenImage& next, bool full) {
    Display& d = display;
    if (next.text && (d.caps.columns < next.columns || d.caps.rows < next.rows))
        d.too_small = TooSmall{d.caps.columns, d.caps.rows, next.columns, next.rows};
    d.pending += render_frame(d.drawn_valid ? &d.drawn : nullptr, next, d.caps, full);
    d.drawn = next;
    d.drawn_valid = true;
    crash_note_hand_back(hand_back_at(d.drawn, d.caps));
}

void read_size() {
    int columns = 0, rows = 0;
    if (terminal_size(&columns, &rows)) {
        display.caps.columns = columns;
        display.caps.rows = rows;
    }
}

// Ctrl-Z: the shell gets the terminal as it was, below the picture, and the
// keys not taken (front_keyboard.h), then the process stops by SIGTSTP's own
// default action, as shells and job control expect. Raised on this thread
// with SIGTSTP unblocked here alone, the stop happens before raise returns;
// after it (or at once, where an orphaned process group is not stopped) raw
// mode and the picture come back.
void suspend() {
    Display& d = display;
    if (d.foreground && !d.gone) {
        flush(200);
        close_output();
    }
    keyboard_give_back(); // before the modes: in raw mode still
    if (d.foreground && !d.gone) tcsetattr(STDIN_FILENO, TCSANOW, &terminal_own_modes());
    struct sigaction stop {
    }, ours{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    note_resumed();
}

// Sleeps in ppoll until `fds` have events or `until` (if any) has come.
void wait_for(pollfd* fds, nfds_t count, std::optional<Clock::time_point> until) {
    timespec ts{};
    if (until) {
        const auto left = std::max(*until - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ppoll(fds, count, until ? &ts : nullptr, nullptr);
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a, Clock::time_point b) {
    return a ? std::min(*a, b) : b;
}

// How long after an end is asked the display thread ends the process itself.
// A program in a key wait wakes for the end at once and then runs its ending.
std::chrono::milliseconds grace_of_end() {
    const bool taking = pc_end_taken() || display.program_waiting.load();
    return terminal_hung_up() && !taking ? hang_up_grace : end_grace;
}

// Frames are paced by change: the screen is looked at every
// quiet_check_interval while it stays the same (not at all while the program
// waits for a key), and a change goes out at once unless frames have come
// faster than one a frame_interval: after a quiet spell two may go out at
// once (a program's first screen, drawn just after a blank one), then at
// most one an interval however long the screen keeps changing. Nothing is
// looked at or drawn while the terminal has not taken the last frame, is
// gone, or belongs to another job (in the background, where only whether it
// is ours again is looked at, ten times a second): the thread sleeps until
// then, a signal or the program wakes it.
void display_loop() {
    Display& d = display;
    bool full = true;
    bool quiet = false; // the screen was the same when last looked at
    // When the frames sent would be due, one a frame_interval; a frame may
    // go out one interval early.
    Clock::time_point frames_due = Clock::now();
    Clock::time_point next_look = Clock::now();
    std::optional<Clock::time_point> end_seen;
    while (!d.stopping.load()) {
        // A terminal that has hung up shows nothing more: nothing is looked at.
        const bool drawing = d.foreground && !d.gone && !terminal_hung_up();
        std::optional<Clock::time_point> until;
        if (end_seen) until = *end_seen + grace_of_end();
        if (drawing && d.pending.empty() && !(quiet && d.program_waiting.load()))
            until = earliest(until, next_look);
        if (!d.foreground && !d.gone)
            until = earliest(until, Clock::now() + background_check_interval);
        // The terminal only while a frame waits for it: a hung-up one is
        // always ready with POLLHUP, asked for or not.
        const bool to_write = drawing && !d.pending.empty();
        pollfd fds[2] = {{display_wake_fd(), POLLIN, 0}, {to_write ? d.out_fd : -1, POLLOUT, 0}};
        wait_for(fds, 2, until);
        if (fds[0].revents) drain(display_wake_fd());
        if (d.stopping.load()) break;
        if (d.look_now.exchange(false)) next_look = Clock::now();

        if (const int signal = pc_end_asked()) {
            // The program's thread ends at its next service call; one making
            // none is ended here.
            if (!end_seen) end_seen = Clock::now();
            if (Clock::now() - *end_seen >= grace_of_end() && claim_ending()) {
                hand_back_terminal();
                _exit(128 + signal);
            }
        }
        if (take_suspend_request()) suspend();
        if (!d.foreground && !d.gone && in_foreground()) note_resumed();
        if (take_resumed()) {
            d.foreground = in_foreground();
            if (d.foreground) {
                const termios raw = terminal_raw_modes();
                tcsetattr(STDIN_FILENO, TCSANOW, &raw);
                read_size();
                full = true;
                next_look = Clock::now();
                keyboard_unpark();
            }
        }
        if (take_resized()) {
            read_size();
            full = true;
            next_look = Clock::now();
        }
        if (!d.foreground || d.gone || terminal_hung_up()) continue;
        if (const MouseReporting wanted = d.mouse_wanted.load(); wanted != d.mouse_sent) {
            d.pending += render_mouse_reporting(d.mouse_sent, wanted);
            d.mouse_sent = wanted;
        }
        write_some();
        if (!d.pending.empty()) continue;
        const Clock::time_point now = Clock::now();
        if (now < next_look) continue;
        pc_capture_screen(&d.latest);
        quiet = !full && d.drawn_valid && same_screen(d.latest, d.drawn);
        if (quiet) {
            next_look = now + quiet_check_interval;
            continue;
        }
        if (now < frames_due - frame_interval) {
            next_look = frames_due - frame_interval; // looked at again then
            continue;
        }
        render(d.latest, full);
        full = false;
        frames_due = std::max(frames_due, now) + frame_interval;
        next_look = std::max(now + quiet_check_interval, frames_due - frame_interval);
        write_some();
    }
}

} // namespace

bool display_open(const TerminalCaps& caps) {
    std::destroy_at(&display);
    std::construct_at(&display);
    display.caps = caps;
    display.out_fd = open_output();
    return display.out_fd >= 0;
}

void display_close() {
    if (display.out_fd >= 0) close(display.out_fd);
    display.out_fd = -1;
}

int display_fd() {
    return display.out_fd;
}

void display_start() {
    display.thread = signal_free_thread(display_loop);
}

void display_stop() {
    if (!display.thread.joinable()) return;
    display.stopping = true;
    wake_display();
    display.thread.join();
}

void display_program_waits(bool waiting) {
    display.program_waiting = waiting;
    if (waiting) display.look_now = true; // drawn once at once, then the thread sleeps
    wake_display();                       // looking again, once the program runs
}

bool display_foreground() {
    return display.foreground;
}

bool display_reports_mouse() {
    return display.caps.reports_mouse;
}

void display_report_mouse(MouseReporting reporting) {
    if (reporting != MouseReporting::off) crash_note_mouse(); // before any report can come
    display.mouse_wanted = reporting;
    wake_display();
}

void display_finish() {
    Display& d = display;
    if (!d.foreground) return;
    flush(stalled_terminal_ms); // what is on its way, then the exact last frame
    if (!d.gone && d.pending.empty()) {
        pc_capture_screen(&d.latest);
        render(d.latest, false);
        flush(stalled_terminal_ms);
    }
    if (!d.gone) close_output();
}

std::optional<TooSmall> display_too_small() {
    return display.too_small;
}

} // namespace textscreen::host
