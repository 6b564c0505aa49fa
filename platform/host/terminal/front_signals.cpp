// front_signals.h: the handlers, what they write, and the crash's hand-back.
#include "front_signals.h"

#include "front_errors.h"
#include "key_decoder.h"
#include "pc_requests.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace textscreen::host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<size_t>::is_always_lock_free &&
                  std::atomic<char>::is_always_lock_free,
              "the signal handlers read and set atomics");

// What the job's signal handlers write: the display thread's flags, and the
// pipes through which they wake the thread that acts.
struct Handlers {
    int program_pipe[2] = {-1, -1}; // the program's key wait
    int display_pipe[2] = {-1, -1}; // the display thread
    std::atomic<bool> suspend_requested{false};
    std::atomic<bool> resumed{false};
    std::atomic<bool> resized{false};
};
Handlers handlers;

constexpr int crash_line_feed = 0x100;

// What the crash handler hands back, laid out before it is armed; the hand-back
// row and the unread bytes change as the display thread and the keyboard go.
struct CrashRestore {
    termios modes{};
    char reset[256] = {};
    size_t reset_length = 0;
    // What turns the mouse's reports off, written once they were ever asked for.
    char mouse_off[64] = {};
    size_t mouse_off_length = 0;
    std::atomic<bool> mouse_asked{false};
    int fd = -1;                   // where the crash handler writes: own_fd, else display_fd
    int own_fd = -1;               // a descriptor of the terminal for the crash handler alone
    int display_fd = -1;           // the display thread's, silenced in a crash
    int nowhere_fd = -1;           // /dev/null, what display_fd becomes then
    int input_fd = -1;             // the keyboard's, kept from reading in a crash
    int quiet_input[2] = {-1, -1}; // a pipe never written, what input_fd becomes then
    int drain_fd = -1;             // the terminal's input still, non-blocking as input_fd
    volatile sig_atomic_t armed = 0;
    // Moves to column 1 of each row, and the hand-back of the last frame
    // drawn (its row, plus crash_line_feed for a line feed after), -1 before
    // the first.
    char moves[max_rows][32] = {};
    size_t move_lengths[max_rows] = {};
    char scroll[16] = {};
    size_t scroll_length = 0;
    std::atomic<int> hand_back{-1};
    // A crash while the keyboard changes them may give back a mix of the old
    // and the new bytes: defined, and as rare as a crash of another thread
    // in those few instructions.
    std::atomic<char> unread[crash_unread_room] = {};
    std::atomic<size_t> unread_length{0};
};

struct SavedAction {
    int signal;
    struct sigaction action;
};

// The module's own: the actions the handlers replaced, and the crash's.
struct FrontSignals {
    std::vector<SavedAction> saved;
    CrashRestore crash;
};
FrontSignals signals;

void reset() {
    std::destroy_at(&handlers);
    std::construct_at(&handlers);
    std::destroy_at(&signals);
    std::construct_at(&signals);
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
    wake(handlers.program_pipe[1]);
    errno = saved;
}

void on_end(int signal) {
    const int saved = errno;
    pc_ask_end(signal);
    wake(handlers.program_pipe[1]);
    wake(handlers.display_pipe[1]);
    errno = saved;
}

// SIGTSTP, SIGCONT and SIGWINCH, for the display thread. SIGCONT also comes
// after a SIGSTOP from outside, which no one could catch: after any stop the
// shell has had the terminal, and raw mode and the picture come back.
void on_display_signal(int signal) {
    const int saved = errno;
    std::atomic<bool>& flag = signal == SIGTSTP   ? handlers.suspend_requested
                              : signal == SIGCONT ? handlers.resumed
                                                  : handlers.resized;
    flag.store(true);
    wake(handlers.display_pipe[1]);
    errno = saved;
}

void write_all(int fd, const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t w = write(fd, bytes + done, size - done);
        if (w <= 0) return;
        done += static_cast<size_t>(w);
    }
}

// The keys read and not taken back to the terminal's input, after what it
// still has (TIOCSTI adds at the end), while it is in raw mode: neither
// echoed nor changed, and without the mouse's reports once it was asked for
// them. Refused, they are lost. The background's input is the shell's.
void give_back_unread(CrashRestore& c) {
    char unread[crash_unread_room];
    size_t unread_length = std::min(c.unread_length.load(), crash_unread_room);
    for (size_t i = 0; i < unread_length; ++i)
        unread[i] = c.unread[i].load(std::memory_order_relaxed);
    char rest[4096];
    size_t rest_length = 0;
    if (c.drain_fd >= 0 && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        for (ssize_t got; rest_length < sizeof rest && (got = read(c.drain_fd, rest + rest_length,
                                                                   sizeof rest - rest_length)) > 0;)
            rest_length += static_cast<size_t>(got);
    }
    if (c.mouse_asked.load()) {
        unread_length = drop_mouse_reports(unread, unread_length);
        rest_length = drop_mouse_reports(rest, rest_length);
    }
    bool refused = false;
    for (size_t i = 0; i < unread_length && !refused; ++i)
        refused = ioctl(STDIN_FILENO, TIOCSTI, &unread[i]) != 0;
    for (size_t i = 0; i < rest_length && !refused; ++i)
        refused = ioctl(STDIN_FILENO, TIOCSTI, &rest[i]) != 0;
}

// SA_RESETHAND has made the signal's action the default again: raised here it
// waits until the handler returns, then ends the process (a fault simply
// happens again).
void on_crash(int signal) {
    CrashRestore& c = signals.crash;
    if (c.armed) {
        // The display thread may still be drawing and the keyboard reading:
        // from now on what the one writes goes nowhere, and the other reads
        // nothing, so that nothing comes after the hand-back.
        if (c.nowhere_fd >= 0) dup2(c.nowhere_fd, c.display_fd);
        if (c.quiet_input[0] >= 0 && c.input_fd >= 0) dup2(c.quiet_input[0], c.input_fd);
        // The reports stop before what the terminal still has is read.
        if (c.mouse_asked.load()) write_all(c.fd, c.mouse_off, c.mouse_off_length);
        give_back_unread(c);
        tcsetattr(STDIN_FILENO, TCSANOW, &c.modes);
        // The reset first: the row a line feed brings in has no colour.
        write_all(c.fd, c.reset, c.reset_length);
        const int at = c.hand_back.load();
        if (at >= 0) {
            write_all(c.fd, c.moves[at & 0xFF], c.move_lengths[at & 0xFF]);
            if (at & crash_line_feed) write_all(c.fd, c.scroll, c.scroll_length);
        }
        // What the program wrote to standard error, now below the picture.
        errors_show_in_crash();
    }
    raise(signal);
}

bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) return true;
    fds[0] = fds[1] = -1;
    return false;
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void close_pipe(int fds[2]) {
    close_fd(&fds[0]);
    close_fd(&fds[1]);
}

void take_signal(int signal, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    SavedAction saved{signal, {}};
    sigaction(signal, &sa, &saved.action);
    signals.saved.push_back(saved);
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

bool signals_open() {
    reset();
    if (make_pipe(handlers.program_pipe) && make_pipe(handlers.display_pipe)) return true;
    const int saved = errno;
    signals_close();
    errno = saved;
    return false;
}

void signals_close() {
    close_pipe(handlers.program_pipe);
    close_pipe(handlers.display_pipe);
    CrashRestore& c = signals.crash;
    c.armed = 0;
    close_fd(&c.own_fd);
    c.fd = -1;
    close_fd(&c.nowhere_fd);
    close_pipe(c.quiet_input);
    close_fd(&c.drain_fd);
}

void signals_take() {
    take_signal(SIGINT, on_interrupt, 0);
    for (int s : ending_signals) take_signal(s, on_end, SA_RESTART);
    for (int s : display_signals) take_signal(s, on_display_signal, SA_RESTART);
    give_thread_a_signal_stack();
    for (int s : crash_signals) take_signal(s, on_crash, SA_RESETHAND | SA_ONSTACK);
}

void signals_restore() {
    for (const SavedAction& s : signals.saved) sigaction(s.signal, &s.action, nullptr);
    signals.saved.clear();
}

void crash_prepare(const CrashSetup& setup) {
    CrashRestore& c = signals.crash;
    c.modes = *setup.modes;
    const std::string reset = render_restore(*setup.caps);
    c.reset_length = std::min(reset.size(), sizeof c.reset);
    std::memcpy(c.reset, reset.data(), c.reset_length);
    const std::string mouse_off =
        render_mouse_reporting(MouseReporting::motion, MouseReporting::off);
    c.mouse_off_length = std::min(mouse_off.size(), sizeof c.mouse_off);
    std::memcpy(c.mouse_off, mouse_off.data(), c.mouse_off_length);
    c.display_fd = setup.display_fd;
    // A descriptor of its own, so that the display's can be silenced; else
    // the display's, unsilenced.
    c.own_fd = fcntl(setup.display_fd, F_DUPFD_CLOEXEC, 3);
    c.fd = c.own_fd >= 0 ? c.own_fd : setup.display_fd;
    if (c.own_fd >= 0) c.nowhere_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    c.input_fd = setup.input_fd;
    if (setup.input_fd >= 0 && make_pipe(c.quiet_input)) {
        // Read only if it cannot block: the handler must return.
        const int flags = fcntl(setup.input_fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK))
            c.drain_fd = fcntl(setup.input_fd, F_DUPFD_CLOEXEC, 3);
    }
    for (int r = 0; r < max_rows; ++r) {
        const std::string& move = setup.caps->move(r, 0);
        c.move_lengths[r] = move.size() <= sizeof c.moves[r] ? move.size() : 0;
        std::memcpy(c.moves[r], move.data(), c.move_lengths[r]);
    }
    c.scroll_length = std::min(setup.caps->scroll_forward.size(), sizeof c.scroll);
    std::memcpy(c.scroll, setup.caps->scroll_forward.data(), c.scroll_length);
    c.hand_back = -1;
    c.unread_length = 0;
    c.armed = 1;
}

void crash_disarm() {
    signals.crash.armed = 0;
}

void crash_note_hand_back(const HandBack& at) {
    signals.crash.hand_back.store(at.row < 0 ? -1 : at.row | (at.line_feed ? crash_line_feed : 0));
}

void crash_note_mouse() {
    signals.crash.mouse_asked.store(true);
}

void crash_note_unread(std::string_view bytes) {
    CrashRestore& c = signals.crash;
    const size_t length = std::min(bytes.size(), crash_unread_room);
    c.unread_length.store(0);
    for (size_t i = 0; i < length; ++i) c.unread[i].store(bytes[i], std::memory_order_relaxed);
    c.unread_length.store(length);
}

std::thread signal_free_thread(void (*body)()) {
    sigset_t blocked, old;
    sigfillset(&blocked);
    for (int s : crash_signals) sigdelset(&blocked, s);
    pthread_sigmask(SIG_SETMASK, &blocked, &old);
    std::thread t(body);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

int program_wake_fd() {
    return handlers.program_pipe[0];
}

int display_wake_fd() {
    return handlers.display_pipe[0];
}

void wake_program() {
    wake(handlers.program_pipe[1]);
}

void wake_display() {
    wake(handlers.display_pipe[1]);
}

void drain(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

bool take_suspend_request() {
    return handlers.suspend_requested.exchange(false);
}

bool take_resumed() {
    return handlers.resumed.exchange(false);
}

void note_resumed() {
    handlers.resumed.store(true);
}

bool take_resized() {
    return handlers.resized.exchange(false);
}

} // namespace textscreen::host
