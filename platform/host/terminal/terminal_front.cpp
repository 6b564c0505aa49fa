// The front_* operations of front.h on the process's terminal.
//
// Three threads share the terminal. The program's thread takes keys
// (front_take_key) and gets the signals. The display thread draws about 60
// frames a second; a slow terminal blocks only it. The keyboard watcher
// polls the terminal and raises `key_waiting` so that front_key_ready costs
// an atomic load. Keys stay in the terminal's input queue until taken, so
// whatever reads the terminal after the program gets those left over.
#include "front.h"

#include "key_decoder.h"
#include "renderer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace host {
namespace {

constexpr auto frame_interval = std::chrono::microseconds(16667);

// Written by the signal handlers, read anywhere.
int break_pipe[2] = {-1, -1};
std::atomic<bool> resumed{false};

void on_interrupt(int) {
    const int saved = errno;
    break_requested.store(true);
    const char byte = 'b';
    [[maybe_unused]] ssize_t n = write(break_pipe[1], &byte, 1);
    errno = saved;
}

// After a stop (SIGSTOP from outside, then SIGCONT) the shell has had the
// terminal: the display thread puts raw mode and the picture back.
void on_continue(int) {
    resumed.store(true);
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

void write_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the terminal is gone: nothing more to show
        done += static_cast<size_t>(n);
    }
}

// Whether the terminal has input (or has hung up, which reads as input).
bool input_waiting() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

void make_pipe(int fds[2]) {
    if (pipe(fds) != 0) {
        fds[0] = fds[1] = -1;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    }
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

// Threads of the front leave every signal to the program's thread.
std::thread signal_free_thread(void (*body)()) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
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
    // Ctrl-C stays the interrupt and must not flush the keys typed before it.
    raw.c_lflag |= ISIG | NOFLSH;
    // Only Ctrl-C: the PC has no suspend or quit, so Ctrl-Z and Ctrl-\ are keys.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

struct Front {
    TerminalCaps caps;
    termios saved_modes{};
    struct sigaction saved_interrupt {};
    struct sigaction saved_continue {};
    std::unique_ptr<KeyDecoder> decoder;

    // Display thread.
    std::thread display;
    std::mutex display_mutex;
    std::condition_variable display_wake;
    bool stopping = false;
    ScreenImage drawn; // what the terminal shows; display thread only
    bool drawn_valid = false;

    // Keyboard watcher. `armed`: it should raise key_waiting on input.
    std::thread watcher;
    int control_pipe[2] = {-1, -1};
    std::mutex key_mutex;
    bool armed = true;
};

Front* front = nullptr;

// Raised by the watcher, read on every keyboard poll: a single load, on a
// cache line of its own. False while no front is open.
alignas(64) std::atomic<bool> key_waiting{false};

void draw_frame(Front& f, bool full) {
    auto next = std::make_unique<ScreenImage>();
    pc_capture_screen(next.get());
    write_all(render_frame(f.drawn_valid ? &f.drawn : nullptr, *next, f.caps, full));
    f.drawn = *next;
    f.drawn_valid = true;
}

void display_loop() {
    Front& f = *front;
    bool full = true;
    std::unique_lock lock(f.display_mutex);
    while (!f.stopping) {
        lock.unlock();
        int columns = 0, rows = 0;
        if (terminal_size(&columns, &rows) && (columns != f.caps.columns || rows != f.caps.rows)) {
            f.caps.columns = columns;
            f.caps.rows = rows;
            full = true;
        }
        if (resumed.exchange(false)) {
            const termios raw = raw_modes(f.saved_modes);
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
            full = true;
        }
        draw_frame(f, full);
        full = false;
        lock.lock();
        f.display_wake.wait_for(lock, frame_interval, [&] { return f.stopping; });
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
            if (f.armed && input_waiting()) {
                key_waiting.store(true);
                f.armed = false;
            }
        }
    }
}

void poke_watcher(Front& f, char command) {
    [[maybe_unused]] ssize_t n = write(f.control_pipe[1], &command, 1);
}

// After a key was taken: key_waiting says whether another waits.
void rearm(Front& f) {
    std::lock_guard lock(f.key_mutex);
    if (f.decoder->pending() || input_waiting()) {
        key_waiting.store(true);
        f.armed = false;
    } else {
        key_waiting.store(false);
        f.armed = true;
        poke_watcher(f, 'p');
    }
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
    std::optional<TerminalCaps> caps =
        terminfo_caps(term, std::getenv("COLORTERM"), utf8, columns, rows, error);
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

    auto* f = new Front;
    f->caps = std::move(*caps);
    f->decoder = std::move(decoder);
    f->saved_modes = saved;
    make_pipe(break_pipe);
    make_pipe(f->control_pipe);
    if (break_pipe[0] < 0 || f->control_pipe[0] < 0) {
        close_pipe(break_pipe);
        close_pipe(f->control_pipe);
        delete f;
        *error = "cannot create pipes";
        return false;
    }
    const termios raw = raw_modes(saved);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &f->saved_interrupt);
    sa.sa_handler = on_continue;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, &f->saved_continue);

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
    {
        std::lock_guard lock(f->display_mutex);
        f->stopping = true;
    }
    f->display_wake.notify_all();
    f->display.join();
    poke_watcher(*f, 'q');
    f->watcher.join();

    draw_frame(*f, false);
    write_all(render_restore(f->caps));
    tcsetattr(STDIN_FILENO, TCSANOW, &f->saved_modes);
    sigaction(SIGINT, &f->saved_interrupt, nullptr);
    sigaction(SIGCONT, &f->saved_continue, nullptr);
    close_pipe(break_pipe);
    close_pipe(f->control_pipe);
    key_waiting.store(false);
    front = nullptr;
    delete f;
}

bool front_key_ready() {
    return key_waiting.load(std::memory_order_relaxed);
}

bool front_take_key(uint16_t* key) {
    Front* f = front;
    if (!f) return false;
    KeyDecoder& decoder = *f->decoder;
    bool terminal_gone = false;
    for (;;) {
        if (break_requested.load()) return false;
        KeyDecoder::Result r = decoder.next(key);
        if (r == KeyDecoder::Result::key) break;
        if (r == KeyDecoder::Result::dropped) continue;

        // Wait for the next byte; for the rest of an Esc sequence not long.
        pollfd fds[2] = {{break_pipe[0], POLLIN, 0},
                         {terminal_gone ? -1 : STDIN_FILENO, POLLIN, 0}};
        const int timeout = r == KeyDecoder::Result::ambiguous ? KeyDecoder::escape_wait_ms : -1;
        const int n = poll(fds, 2, timeout);
        if (n < 0) continue; // EINTR: the loop checks for a break
        if (n == 0) {
            if (decoder.force(key) == KeyDecoder::Result::key) break;
            continue;
        }
        if (fds[0].revents) drain(break_pipe[0]);
        if (fds[1].revents) {
            char byte;
            const ssize_t got = read(STDIN_FILENO, &byte, 1);
            if (got == 1) {
                decoder.feed(std::string_view(&byte, 1));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Hung up: no key will come; wait for a break only.
                terminal_gone = true;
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

} // namespace host
