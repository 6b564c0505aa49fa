// The front_* operations of front.h on the process's terminal.
//
// Three threads share the terminal. The program's thread takes keys
// (front_take_key) and gets the signals. The display thread draws frames as
// the screen changes (see display_loop), at most 60 a second, through a
// non-blocking descriptor of its own, so a terminal that reads slowly stalls
// nothing: frames are skipped until it has taken the last one. The keyboard
// watcher polls the terminal and tells the PC when a key waits
// (pc_note_terminal_key), which a keyboard poll reads in one load. Keys stay
// in the terminal's input queue until taken, so whatever reads the terminal
// after the program gets those left over.
//
// Signals only record and wake a thread through a pipe:
//   SIGINT (Ctrl-C)           the PC's Ctrl-Break (pc_ask_break)
//   SIGTERM, SIGHUP, SIGQUIT  pc_ask_end; the PC ends at its next service
//                             call (after SIGHUP, its exit hooks run). A
//                             program that makes none for a second (pure
//                             computation), or whose ending takes longer,
//                             is ended by the display thread: last frame,
//                             terminal back, exit 128+N.
//   SIGTSTP (Ctrl-Z)          the display thread puts the terminal back and
//                             stops the process by SIGTSTP's default action;
//                             on SIGCONT raw mode and the whole picture return
//   SIGWINCH                  the display thread redraws at the new size
// A hang-up seen on the terminal's input is taken as SIGHUP, which may never
// come (a program started under nohup). Crash signals (SIGSEGV, SIGBUS,
// SIGILL, SIGABRT) put the terminal's modes back with async-signal-safe calls
// and the process dies of the same signal.
// Every ending, and a stop, leaves the terminal's cursor at column 1 below
// the picture (render_hand_back), so the shell's prompt covers none of it,
// and never part of a sequence (close_output), however long the terminal
// has stalled. What the program wrote to standard error meanwhile comes
// after (keep_errors).
#include "front.h"

#include "key_decoder.h"
#include "pc_requests.h"
#include "renderer.h"
#include "sequence_scan.h"
#include "terminfo_caps.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
// How long an ending (or a stop) waits, once it has given up the frame, for
// the terminal to take the few bytes that finish the sequence in flight and
// put the terminal right. These it gives up last.
constexpr auto closing_wait = std::chrono::seconds(60);

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers set atomics");

// What the signal handlers touch, apart from the front: the flags they set,
// the pipes through which they wake the thread that acts, and what the crash
// handler writes, prepared before it is installed. Reset by front_open.
struct Signals {
    int program_pipe[2] = {-1, -1}; // the program's key wait
    int display_pipe[2] = {-1, -1}; // the display thread
    std::atomic<bool> suspend_requested{false};
    std::atomic<bool> resumed{false};
    std::atomic<bool> resized{false};

    termios crash_modes{};
    char crash_reset[256] = {};
    size_t crash_reset_length = 0;
    int crash_fd = -1;   // a descriptor of the terminal for the crash handler alone
    int display_fd = -1; // the display thread's, silenced by the crash handler
    int nowhere_fd = -1; // /dev/null, what display_fd becomes then
    // Standard error while the screen is up: kept in `kept_errors` (what
    // descriptor 2 is then), shown on `errors_fd` (the terminal's own
    // descriptor 2, saved) once the terminal is handed back.
    int kept_errors = -1;
    int errors_fd = -1;
    volatile sig_atomic_t crash_armed = 0;
    // Where the crash handler leaves the cursor: moves to column 1 of each
    // row, and the hand-back of the last frame drawn (its row, plus
    // crash_line_feed for a line feed after), -1 before the first.
    char crash_moves[max_rows][32] = {};
    size_t crash_move_lengths[max_rows] = {};
    char crash_scroll[16] = {};
    size_t crash_scroll_length = 0;
    std::atomic<int> crash_hand_back{-1};
};
Signals signals;
constexpr int crash_line_feed = 0x100;

void reset_signals() {
    signals.program_pipe[0] = signals.program_pipe[1] = -1;
    signals.display_pipe[0] = signals.display_pipe[1] = -1;
    signals.suspend_requested = false;
    signals.resumed = false;
    signals.resized = false;
    signals.crash_modes = termios{};
    signals.crash_reset_length = 0;
    signals.crash_fd = signals.display_fd = signals.nowhere_fd = -1;
    signals.kept_errors = signals.errors_fd = -1;
    signals.crash_armed = 0;
    for (size_t& length : signals.crash_move_lengths) length = 0;
    signals.crash_scroll_length = 0;
    signals.crash_hand_back = -1;
}

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int display_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT};

void wake(int fd) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
}

void on_interrupt(int) {
    const int saved = errno;
    pc_ask_break();
    wake(signals.program_pipe[1]);
    errno = saved;
}

void on_end(int signal) {
    const int saved = errno;
    pc_ask_end(signal);
    wake(signals.program_pipe[1]);
    wake(signals.display_pipe[1]);
    errno = saved;
}

// SIGTSTP, SIGCONT and SIGWINCH, for the display thread. SIGCONT also comes
// after a SIGSTOP from outside, which no one could catch: after any stop the
// shell has had the terminal, and raw mode and the picture come back.
void on_display_signal(int signal) {
    const int saved = errno;
    std::atomic<bool>& flag = signal == SIGTSTP   ? signals.suspend_requested
                              : signal == SIGCONT ? signals.resumed
                                                  : signals.resized;
    flag.store(true);
    wake(signals.display_pipe[1]);
    errno = saved;
}

// SA_RESETHAND has made the signal's action the default again: raised here it
// waits until the handler returns, then ends the process (a fault simply
// happens again).
void on_crash(int signal) {
    if (signals.crash_armed) {
        // The display thread may still be drawing: from now on what it writes
        // goes nowhere, and nothing comes after the hand-back.
        if (signals.nowhere_fd >= 0) dup2(signals.nowhere_fd, signals.display_fd);
        tcsetattr(STDIN_FILENO, TCSANOW, &signals.crash_modes);
        // The reset first: the row a line feed brings in has no colour.
        [[maybe_unused]] ssize_t n =
            write(signals.crash_fd, signals.crash_reset, signals.crash_reset_length);
        const int at = signals.crash_hand_back.load();
        if (at >= 0) {
            n = write(signals.crash_fd, signals.crash_moves[at & 0xFF],
                      signals.crash_move_lengths[at & 0xFF]);
            if (at & crash_line_feed)
                n = write(signals.crash_fd, signals.crash_scroll, signals.crash_scroll_length);
        }
        // What the program wrote to standard error, now below the picture.
        if (signals.kept_errors >= 0) {
            dup2(signals.errors_fd, STDERR_FILENO);
            char buf[4096];
            off_t at_byte = 0;
            for (ssize_t got; (got = pread(signals.kept_errors, buf, sizeof buf, at_byte)) > 0;
                 at_byte += got) {
                for (ssize_t done = 0; done < got;) {
                    const ssize_t w = write(signals.errors_fd, buf + done, size_t(got - done));
                    if (w <= 0) break;
                    done += w;
                }
            }
        }
    }
    raise(signal);
}

bool utf8_locale() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const char* codeset = nl_langinfo_l(CODESET, loc);
    const bool utf8 =
        codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    freelocale(loc);
    return utf8;
}

bool terminal_size(int* columns, int* rows) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

bool in_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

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

constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;

enum class Input { none, waiting, hung_up };

Input terminal_input() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return Input::none;
    return p.revents & hang_up_events ? Input::hung_up
           : p.revents & POLLIN       ? Input::waiting
                                      : Input::none;
}

bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) return true;
    fds[0] = fds[1] = -1;
    return false;
}

void close_pipe(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) close(fds[i]);
        fds[i] = -1;
    }
}

void drain(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

// Threads of the front leave the job's signals to the program's thread; a
// crash of their own still reaches the crash handler.
std::thread signal_free_thread(void (*body)()) {
    sigset_t blocked, old;
    sigfillset(&blocked);
    for (int s : crash_signals) sigdelset(&blocked, s);
    pthread_sigmask(SIG_SETMASK, &blocked, &old);
    std::thread t(body);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

termios raw_modes(const termios& saved) {
    termios raw = saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // Ctrl-C (the PC's Ctrl-Break) and Ctrl-Z (job control) stay signals and
    // must not flush the keys typed before them. The PC has no quit key, so
    // Ctrl-\ is a key.
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

struct SavedAction {
    int signal;
    struct sigaction action;
};

struct Front {
    TerminalCaps caps;
    termios saved_modes{};
    std::vector<SavedAction> saved_actions;
    std::unique_ptr<KeyDecoder> decoder;
    int out_fd = -1;

    // Display thread, and front_close after it has stopped.
    std::thread display;
    std::atomic<bool> stopping{false};
    ScreenImage drawn; // what the terminal shows once `pending` is written
    bool drawn_valid = false;
    std::string pending;  // bytes of the last frame not yet taken by the terminal
    SequenceScan written; // where what the terminal took stands
    std::unique_ptr<ScreenImage> latest = std::make_unique<ScreenImage>(); // the screen looked at
    bool gone = false; // writing failed: the terminal is no more
    bool foreground = true;
    // The last time the screen did not fit: terminal and screen sizes.
    int small_columns = 0, small_rows = 0, needed_columns = 0, needed_rows = 0;

    // Claimed by whoever ends the front: front_close or the display thread.
    std::atomic<bool> closing{false};
    std::atomic<bool> hung_up{false}; // the terminal has hung up
    // The program's thread waits for a key; `look_now`: it has just begun to.
    std::atomic<bool> program_waiting{false};
    std::atomic<bool> look_now{false};

    // Keyboard watcher. `armed`: it should raise key_waiting on input.
    std::thread watcher;
    int control_pipe[2] = {-1, -1};
    std::mutex key_mutex;
    bool armed = true;
    // Input came while the job was in the background: it is the shell's, and
    // the watcher waits for the foreground (unpark) before it looks again.
    bool parked = false;
};

Front* front = nullptr;

// Raised by the watcher, read by the PC on every keyboard poll. False while
// no front is open.
void set_key_waiting(bool waiting) {
    pc_note_terminal_key(waiting);
}

// Writes what the terminal takes now of `pending`.
void write_some(Front& f) {
    while (!f.pending.empty() && !f.gone) {
        const ssize_t n = write(f.out_fd, f.pending.data(), f.pending.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            f.gone = true; // nothing more can be shown
            f.pending.clear();
            return;
        }
        scan_output(&f.written, std::string_view(f.pending).substr(0, static_cast<size_t>(n)));
        f.pending.erase(0, static_cast<size_t>(n));
    }
}

// Hang-up, seen on the terminal's input: no key will come and nothing will
// be shown. Whether or not a SIGHUP reaches the program, it ends as one.
void hang_up(Front& f) {
    f.hung_up = true;
    pc_ask_end(SIGHUP);
    wake(signals.display_pipe[1]);
    wake(signals.program_pipe[1]);
}

// Writes all of `pending` unless the terminal takes nothing for `stall_ms`.
void flush(Front& f, int stall_ms) {
    for (write_some(f); !f.pending.empty() && !f.gone; write_some(f)) {
        pollfd p{f.out_fd, POLLOUT, 0};
        if (poll(&p, 1, stall_ms) == 0) return;
    }
}

// Writes all of `pending` unless `deadline` passes first.
void flush_until(Front& f, Clock::time_point deadline) {
    for (write_some(f); !f.pending.empty() && !f.gone; write_some(f)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        pollfd p{f.out_fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

// Gives up what the terminal has not taken of the frames, but for the bytes
// that finish the sequence it has begun; then the terminal's own colours,
// the cursor below the picture and shown. Waits up to closing_wait for the
// terminal to take those.
void close_output(Front& f) {
    const size_t rest = rest_of_unit(f.written, f.pending);
    const bool cut = rest < f.pending.size();
    f.pending.resize(rest);
    if (cut) f.pending += f.caps.sync_end; // the frame may have begun an update
    if (f.drawn_valid) f.pending += render_hand_back(f.drawn, f.caps);
    f.pending += render_restore(f.caps);
    flush_until(f, Clock::now() + closing_wait);
    f.pending.clear();
}

bool same_screen(const ScreenImage& a, const ScreenImage& b) {
    return a.columns == b.columns && a.rows == b.rows && a.monochrome == b.monochrome &&
           a.text == b.text && a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end && a.bells == b.bells &&
           std::memcmp(a.cells, b.cells, static_cast<size_t>(a.columns) * a.rows * 2) == 0;
}

// Renders `next` after whatever is pending.
void render(Front& f, const ScreenImage& next, bool full) {
    if (next.text && (f.caps.columns < next.columns || f.caps.rows < next.rows)) {
        f.small_columns = f.caps.columns;
        f.small_rows = f.caps.rows;
        f.needed_columns = next.columns;
        f.needed_rows = next.rows;
    }
    f.pending += render_frame(f.drawn_valid ? &f.drawn : nullptr, next, f.caps, full);
    f.drawn = next;
    f.drawn_valid = true;
    const HandBack at = hand_back_at(f.drawn, f.caps);
    signals.crash_hand_back.store(at.row < 0 ? -1 : at.row | (at.line_feed ? crash_line_feed : 0));
}

// Renders the latest screen after whatever is pending.
void render_next(Front& f, bool full) {
    pc_capture_screen(f.latest.get());
    render(f, *f.latest, full);
}

void read_size(Front& f) {
    int columns = 0, rows = 0;
    if (terminal_size(&columns, &rows)) {
        f.caps.columns = columns;
        f.caps.rows = rows;
    }
}

// Ctrl-Z: the shell gets the terminal as it was, below the picture, then the
// process stops by SIGTSTP's own default action, as shells and job control
// expect. Raised on this thread with SIGTSTP unblocked here alone, the stop
// happens before raise returns; after it (or at once, where an orphaned
// process group is not stopped) raw mode and the picture come back.
void suspend(Front& f) {
    if (f.foreground && !f.gone) {
        flush(f, 200);
        close_output(f);
        tcsetattr(STDIN_FILENO, TCSANOW, &f.saved_modes);
    }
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
    signals.resumed.store(true);
}

// Standard error is the terminal's again, and shows, in order, what the
// program wrote to it while the screen was up, unless the terminal is gone or
// takes nothing of it for closing_wait.
void show_kept_errors(Front& f) {
    const int kept = signals.kept_errors;
    if (kept < 0) return;
    signals.kept_errors = -1;
    dup2(signals.errors_fd, STDERR_FILENO);
    const Clock::time_point deadline = Clock::now() + closing_wait;
    char buf[65536];
    off_t at = 0;
    for (ssize_t got; !f.gone && (got = pread(kept, buf, sizeof buf, at)) > 0;) {
        at += got;
        f.pending.assign(buf, static_cast<size_t>(got));
        flush_until(f, deadline);
        if (!f.pending.empty() || f.gone) break;
    }
    f.pending.clear();
    close(kept);
}

// The last frame and the terminal's own modes; the caller stopped the display.
// A terminal that takes nothing for stalled_terminal_ms loses the frames, but
// not the end of the sequence in flight nor what puts it right (close_output).
void finish_terminal(Front& f) {
    signals.crash_armed = 0;
    if (f.foreground) {
        flush(f, stalled_terminal_ms); // what is on its way, then the exact last frame
        if (!f.gone && f.pending.empty()) {
            render_next(f, false);
            flush(f, stalled_terminal_ms);
        }
        if (!f.gone) close_output(f);
        tcsetattr(STDIN_FILENO, TCSANOW, &f.saved_modes);
    }
    show_kept_errors(f);
    if (f.small_columns > 0) {
        std::fprintf(
            stderr,
            "textscreen: the terminal was %dx%d; the screen needs %dx%d to be shown whole\n",
            f.small_columns, f.small_rows, f.needed_columns, f.needed_rows);
    }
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

void unpark(Front& f);

// How long after an end is asked the display thread ends the process itself.
// A program in a key wait wakes for the end at once and then runs its ending.
std::chrono::milliseconds grace_of_end(const Front& f) {
    const bool taking = pc_end_taken() || f.program_waiting.load();
    return f.hung_up.load() && !taking ? hang_up_grace : end_grace;
}

// Frames are paced by change: the screen is looked at every
// quiet_check_interval while it stays the same (not at all while the program
// waits for a key), and a change goes out at once unless frames have come
// faster than one a frame_interval: after a quiet spell two may go out at
// once (a program's first screen, drawn just after a blank one), then at
// most one an interval however long the screen keeps changing. Nothing is looked
// at or drawn while the terminal has not taken the last frame, is gone, or
// belongs to another job (in the background, where only whether it is ours
// again is looked at, ten times a second): the thread sleeps until then, a
// signal or the program wakes it.
void display_loop() {
    Front& f = *front;
    bool full = true;
    bool quiet = false; // the screen was the same when last looked at
    // When the frames sent would be due, one a frame_interval; a frame may
    // go out one interval early.
    Clock::time_point frames_due = Clock::now();
    Clock::time_point next_look = Clock::now();
    std::optional<Clock::time_point> end_seen;
    while (!f.stopping.load()) {
        // A terminal that has hung up shows nothing more: nothing is looked at.
        const bool drawing = f.foreground && !f.gone && !f.hung_up.load();
        std::optional<Clock::time_point> until;
        if (end_seen) until = *end_seen + grace_of_end(f);
        if (drawing && f.pending.empty() && !(quiet && f.program_waiting.load()))
            until = earliest(until, next_look);
        if (!f.foreground && !f.gone)
            until = earliest(until, Clock::now() + background_check_interval);
        // The terminal only while a frame waits for it: a hung-up one is
        // always ready with POLLHUP, asked for or not.
        const bool to_write = drawing && !f.pending.empty();
        pollfd fds[2] = {{signals.display_pipe[0], POLLIN, 0},
                         {to_write ? f.out_fd : -1, POLLOUT, 0}};
        wait_for(fds, 2, until);
        if (fds[0].revents) drain(signals.display_pipe[0]);
        if (f.stopping.load()) break;
        if (f.look_now.exchange(false)) next_look = Clock::now();

        if (const int signal = pc_end_asked()) {
            // The program's thread ends at its next service call; one making
            // none is ended here.
            if (!end_seen) end_seen = Clock::now();
            if (Clock::now() - *end_seen >= grace_of_end(f) && !f.closing.exchange(true)) {
                finish_terminal(f);
                _exit(128 + signal);
            }
        }
        if (signals.suspend_requested.exchange(false)) suspend(f);
        if (!f.foreground && !f.gone && in_foreground()) signals.resumed = true;
        if (signals.resumed.exchange(false)) {
            f.foreground = in_foreground();
            if (f.foreground) {
                const termios raw = raw_modes(f.saved_modes);
                tcsetattr(STDIN_FILENO, TCSANOW, &raw);
                read_size(f);
                full = true;
                next_look = Clock::now();
                unpark(f);
            }
        }
        if (signals.resized.exchange(false)) {
            read_size(f);
            full = true;
            next_look = Clock::now();
        }
        if (!f.foreground || f.gone || f.hung_up.load()) continue;
        write_some(f);
        if (!f.pending.empty()) continue;
        const Clock::time_point now = Clock::now();
        if (now < next_look) continue;
        pc_capture_screen(f.latest.get());
        quiet = !full && f.drawn_valid && same_screen(*f.latest, f.drawn);
        if (quiet) {
            next_look = now + quiet_check_interval;
            continue;
        }
        if (now < frames_due - frame_interval) {
            next_look = frames_due - frame_interval; // looked at again then
            continue;
        }
        render(f, *f.latest, full);
        full = false;
        frames_due = std::max(frames_due, now) + frame_interval;
        next_look = std::max(now + quiet_check_interval, frames_due - frame_interval);
        write_some(f);
    }
}

void watch_loop() {
    Front& f = *front;
    for (;;) {
        bool watch;
        {
            std::lock_guard lock(f.key_mutex);
            watch = f.armed;
        }
        pollfd fds[2] = {{f.control_pipe[0], POLLIN, 0},
                         {STDIN_FILENO, static_cast<short>(watch ? POLLIN : 0), 0}};
        if (poll(fds, watch ? 2 : 1, -1) < 0) continue;
        if (fds[0].revents) {
            char buf[16];
            const ssize_t n = read(f.control_pipe[0], buf, sizeof buf);
            if (n > 0 && std::memchr(buf, 'q', static_cast<size_t>(n))) return;
        }
        if (watch && fds[1].revents) {
            // Confirm under the lock: front_take_key may just have taken it.
            std::lock_guard lock(f.key_mutex);
            Input input = f.armed ? terminal_input() : Input::none;
            if (input == Input::waiting && !in_foreground()) {
                f.parked = true;
                input = Input::none;
            }
            if (input != Input::none || f.parked)
                f.armed = false; // a hung-up terminal: never again
            if (input == Input::waiting) set_key_waiting(true);
            if (input == Input::hung_up) hang_up(f);
        }
    }
}

void poke_watcher(Front& f, char command) {
    [[maybe_unused]] ssize_t n = write(f.control_pipe[1], &command, 1);
}

// Back in the foreground: the watcher looks at the terminal's input again.
void unpark(Front& f) {
    std::lock_guard lock(f.key_mutex);
    if (!f.parked) return;
    f.parked = false;
    f.armed = true;
    poke_watcher(f, 'p');
}

// After a key was taken: key_waiting says whether another waits.
void rearm(Front& f) {
    std::lock_guard lock(f.key_mutex);
    const Input input = terminal_input();
    if (input == Input::hung_up) {
        f.armed = false;
        hang_up(f);
    } else if (f.decoder->pending() || input == Input::waiting) {
        set_key_waiting(true);
        f.armed = false;
    } else {
        set_key_waiting(false);
        f.armed = true;
        poke_watcher(f, 'p');
    }
}

// Closes what front_open opened for `f` and frees it: the one way out of a
// front, from a front_open that failed half-way and from front_close.
// Whether standard error is the terminal the screen is shown on.
bool errors_on_terminal() {
    struct stat out {
    }, err{};
    return isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// Keeps what is written to standard error from now on, when it is the
// terminal: it would land in the picture and be drawn over.
void keep_errors() {
    if (!errors_on_terminal()) return;
    const int kept = memfd_create("textscreen-stderr", MFD_CLOEXEC);
    if (kept < 0) return;
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || dup2(kept, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        close(kept);
        return;
    }
    signals.errors_fd = saved;
    signals.kept_errors = kept;
}

void release(Front* f) {
    close_pipe(signals.program_pipe);
    close_pipe(signals.display_pipe);
    close_pipe(f->control_pipe);
    if (f->out_fd >= 0) close(f->out_fd);
    if (signals.crash_fd >= 0 && signals.crash_fd != f->out_fd) close(signals.crash_fd);
    signals.crash_fd = -1;
    for (int* fd : {&signals.kept_errors, &signals.errors_fd, &signals.nowhere_fd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    delete f;
}

void take_signal(Front& f, int signal, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    SavedAction saved{signal, {}};
    sigaction(signal, &sa, &saved.action);
    f.saved_actions.push_back(saved);
}

// The crash handler may run on a stack that has overflowed.
void give_thread_a_signal_stack() {
    static char stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = sizeof stack;
    sigaltstack(&ss, nullptr);
}

} // namespace

bool front_open(std::string* error) {
    std::string reason;
    if (!error) error = &reason;
    if (front) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "standard input and output must be a terminal";
        return false;
    }
    int columns = 80, rows = 25;
    terminal_size(&columns, &rows);
    const bool utf8 = utf8_locale();
    const char* term = std::getenv("TERM");
    ColorFacts environment;
    environment.forced = std::getenv("TEXTSCREEN_COLORS");
    environment.no_color = std::getenv("NO_COLOR");
    environment.colorterm = std::getenv("COLORTERM");
    environment.xterm_version = std::getenv("XTERM_VERSION");
    std::optional<TerminalCaps> caps = terminfo_caps(term, environment, utf8, columns, rows, error);
    if (!caps) return false;
    auto decoder = std::make_unique<KeyDecoder>(term, utf8);
    if (!decoder->valid()) {
        *error = "cannot decode the keys of this terminal";
        return false;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }

    // What can fail from here on, in order; the terminal's modes change last.
    auto* f = new Front;
    f->caps = std::move(*caps);
    f->decoder = std::move(decoder);
    f->saved_modes = saved;
    reset_signals();
    const termios raw = raw_modes(saved);
    const char* failed = nullptr;
    if ((f->out_fd = open_output()) < 0)
        failed = "cannot open the terminal for output";
    else if (!make_pipe(signals.program_pipe) || !make_pipe(signals.display_pipe) ||
             !make_pipe(f->control_pipe))
        failed = "cannot make the front's pipes";
    else if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        failed = "cannot put the terminal into raw mode";
    if (failed) {
        *error = std::string(failed) + ": " + std::strerror(errno);
        release(f);
        return false;
    }

    signals.crash_modes = saved;
    const std::string reset = render_restore(f->caps);
    signals.crash_reset_length = std::min(reset.size(), sizeof signals.crash_reset);
    std::memcpy(signals.crash_reset, reset.data(), signals.crash_reset_length);
    signals.display_fd = f->out_fd;
    signals.crash_fd = fcntl(f->out_fd, F_DUPFD_CLOEXEC, 3);
    signals.nowhere_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (signals.crash_fd < 0) signals.crash_fd = f->out_fd; // no silencing then
    if (signals.crash_fd == f->out_fd && signals.nowhere_fd >= 0) {
        close(signals.nowhere_fd);
        signals.nowhere_fd = -1;
    }
    for (int r = 0; r < max_rows; ++r) {
        const std::string& move = f->caps.move(r, 0);
        signals.crash_move_lengths[r] =
            move.size() <= sizeof signals.crash_moves[r] ? move.size() : 0;
        std::memcpy(signals.crash_moves[r], move.data(), signals.crash_move_lengths[r]);
    }
    signals.crash_scroll_length =
        std::min(f->caps.scroll_forward.size(), sizeof signals.crash_scroll);
    std::memcpy(signals.crash_scroll, f->caps.scroll_forward.data(), signals.crash_scroll_length);
    signals.crash_hand_back = -1;
    keep_errors();
    signals.crash_armed = 1;

    take_signal(*f, SIGINT, on_interrupt, 0);
    for (int s : ending_signals) take_signal(*f, s, on_end, SA_RESTART);
    for (int s : display_signals) take_signal(*f, s, on_display_signal, SA_RESTART);
    give_thread_a_signal_stack();
    for (int s : crash_signals) take_signal(*f, s, on_crash, SA_RESETHAND | SA_ONSTACK);

    front = f;
    f->display = signal_free_thread(display_loop);
    f->watcher = signal_free_thread(watch_loop);
    static bool registered = false;
    if (!registered) {
        // A program that ends without front_close still gets its terminal back.
        std::atexit(front_close);
        registered = true;
    }
    return true;
}

void front_close() {
    Front* f = front;
    if (!f) return;
    if (f->closing.exchange(true)) {
        for (;;) pause(); // the display thread is ending the process
    }
    f->stopping = true;
    wake(signals.display_pipe[1]);
    f->display.join();
    poke_watcher(*f, 'q');
    f->watcher.join();

    finish_terminal(*f);
    for (const SavedAction& s : f->saved_actions) sigaction(s.signal, &s.action, nullptr);
    set_key_waiting(false);
    front = nullptr;
    release(f);
}

namespace {

// While the program's thread sleeps in a key wait the screen stays as it is:
// the display thread draws it at once and then sleeps too.
struct ProgramWaiting {
    Front& f;
    bool told = false;
    void tell() {
        if (told) return;
        told = true;
        f.program_waiting = true;
        f.look_now = true;
        wake(signals.display_pipe[1]);
    }
    ~ProgramWaiting() {
        if (!told) return;
        f.program_waiting = false;
        wake(signals.display_pipe[1]); // looking again while the program runs
    }
};

} // namespace

bool front_take_key(uint16_t* key, int timeout_ms) {
    Front* f = front;
    if (!f) return false;
    KeyDecoder& decoder = *f->decoder;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    ProgramWaiting waiting{*f};
    for (;;) {
        if (pc_break_or_end_asked()) return false;
        KeyDecoder::Result r = decoder.next(key);
        if (r == KeyDecoder::Result::key) break;
        if (r == KeyDecoder::Result::dropped) continue;

        // Wait for the next byte; for the rest of an Esc sequence not long.
        const bool escape = r == KeyDecoder::Result::ambiguous;
        int timeout = escape ? KeyDecoder::escape_wait_ms : -1;
        bool escape_timer = escape;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                rearm(*f); // what was read of a key stays in the decoder
                return false;
            }
            const int left_ms = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
            escape_timer = escape && timeout <= left_ms;
            timeout = escape_timer ? timeout : left_ms;
        }
        pollfd fds[2] = {{signals.program_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int n = poll(fds, 2, 0);
        if (n == 0 && timeout != 0) {
            waiting.tell();
            n = poll(fds, 2, timeout);
        }
        if (n < 0) continue; // EINTR: the loop checks for a break
        if (n == 0) {
            if (escape_timer && decoder.force(key) == KeyDecoder::Result::key) break;
            continue;
        }
        if (fds[0].revents) drain(signals.program_pipe[0]);
        if (fds[1].revents) {
            char byte;
            const ssize_t got = read(STDIN_FILENO, &byte, 1);
            if (got == 1) {
                decoder.feed(std::string_view(&byte, 1));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                hang_up(*f); // no key will come
                return false;
            }
        }
    }
    rearm(*f);
    return true;
}

void front_discard_keys() {
    Front* f = front;
    if (!f) return;
    tcflush(STDIN_FILENO, TCIFLUSH);
    f->decoder->clear();
    rearm(*f);
}

} // namespace textscreen::host
