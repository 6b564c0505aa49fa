// front_keyboard.h: the watcher, the held key, and the keys given back.
#include "front_keyboard.h"

#include "front.h"
#include "front_display.h"
#include "front_open_close.h"
#include "front_signals.h"
#include "pc_requests.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace textscreen::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;
// More than the terminal's input queue holds (4 KB on Linux).
constexpr size_t most_given_back = 8192;

struct Keyboard {
    bool is_open = false;
    std::unique_ptr<KeyDecoder> decoder;
    int in_fd = -1;                 // the terminal's input, non-blocking, ours alone
    int control_pipe[2] = {-1, -1}; // wakes the watcher: 'p' look again, 'q' stop
    std::thread watcher;

    // The rest is shared by the watcher and the program's thread.
    std::mutex mutex;
    // Whether the terminal's input is read: not while the job is in the
    // background (parked, until keyboard_unpark), after a hand-back, or
    // once the terminal has hung up.
    bool reading = true;
    bool parked = false;
    bool hung_up = false;
    // Every byte read and not yet taken by the program nor dropped: the held
    // key's `held_length` first, then what the decoder has not decoded.
    std::string unread;
    bool held = false;
    uint16_t held_key = 0;
    size_t held_length = 0;
    // When what the decoder holds is taken as it is (a lone Esc is Esc).
    std::optional<Clock::time_point> escape_due;
    // The mouse: whether the program has asked for its reports (else they are
    // dropped as they come), the buttons they say are held, the events not
    // yet taken, each marked when its buttons differ from the one before.
    bool mouse_on = false;
    bool mouse_motion = false;
    uint8_t mouse_held = 0;
    struct HeldEvent {
        FrontMouseEvent event;
        bool buttons_changed;
    };
    std::vector<HeldEvent> mouse_events;
};
Keyboard keyboard;

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// A descriptor of the terminal's input that is ours alone, so that making it
// non-blocking changes nothing for the shell that shares standard input.
int open_input() {
    int fd = open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* name = ttyname(STDIN_FILENO);
        if (name) fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return fd >= 0 ? fd : fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); // blocking, as a last resort
}

void poke_watcher(char command) {
    [[maybe_unused]] ssize_t n = write(keyboard.control_pipe[1], &command, 1);
}

// The rest of these run under the mutex.

void publish_unread() {
    crash_note_unread(keyboard.unread);
}

uint8_t cell_of(uint16_t terminal_place) {
    return static_cast<uint8_t>(std::clamp<uint16_t>(terminal_place, 1, 256) - 1);
}

// A mouse report of the terminal's, as an event of the PC's mouse.
void hold_mouse_report(const MouseReport& report) {
    Keyboard& k = keyboard;
    if (!k.mouse_on) return;
    static constexpr uint8_t pc_button[4] = {0x01, 0x04, 0x02, 0x00}; // left, middle, right, none
    const uint8_t bit = pc_button[report.button & 3];
    const uint8_t before = k.mouse_held;
    switch (report.action) {
    case MouseReport::Action::press: k.mouse_held |= bit; break;
    case MouseReport::Action::release: k.mouse_held &= static_cast<uint8_t>(~bit); break;
    case MouseReport::Action::motion: k.mouse_held = bit == 0 ? 0 : k.mouse_held | bit; break;
    }
    const FrontMouseEvent event{cell_of(report.column), cell_of(report.row), k.mouse_held};
    const bool changed = k.mouse_held != before;
    if (!changed && !k.mouse_events.empty() && !k.mouse_events.back().buttons_changed)
        k.mouse_events.back().event = event; // the last motion, moved on
    else if (k.mouse_events.size() < front_mouse_events_held)
        k.mouse_events.push_back({event, changed});
    else
        return;
    pc_note_mouse_event(); // under the mutex: told before the events are seen
    wake_program();
}

// A result of the decoder: the bytes it took are the held key's, or dropped.
void settle(KeyDecoder::Result result, uint16_t key) {
    Keyboard& k = keyboard;
    const size_t taken = k.unread.size() - std::min(k.decoder->undecoded(), k.unread.size());
    k.escape_due.reset();
    if (result == KeyDecoder::Result::key) {
        k.held = true;
        k.held_key = key;
        k.held_length = taken;
        pc_note_terminal_key(true);
        wake_program();
    } else {
        if (result == KeyDecoder::Result::mouse) hold_mouse_report(k.decoder->mouse_report());
        k.unread.erase(0, taken);
        publish_unread();
    }
}

void stop_reading_hung_up() {
    keyboard.reading = false;
    keyboard.hung_up = true;
    terminal_hang_up();
}

// Reads one byte of the terminal's input into the decoder; false when none
// can be read now.
bool read_byte() {
    Keyboard& k = keyboard;
    pollfd p{k.in_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & hang_up_events) { // whatever it still holds, no one is there
        stop_reading_hung_up();
        return false;
    }
    if (!in_foreground()) {
        // The shell's: left to it until the job has the terminal again.
        k.reading = false;
        k.parked = true;
        return false;
    }
    char byte;
    const ssize_t got = read(k.in_fd, &byte, 1);
    if (got == 1) {
        k.unread += byte;
        publish_unread();
        k.decoder->feed(std::string_view(&byte, 1));
        k.escape_due.reset();
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got < 0 && errno == EIO && !in_foreground()) { // sent to the background meanwhile
        k.reading = false;
        k.parked = true;
        return false;
    }
    stop_reading_hung_up(); // the end of the input, or an error: no key will come
    return false;
}

// Decodes, reading what the terminal has, until a key is held or no more can
// be read now.
void advance() {
    Keyboard& k = keyboard;
    while (!k.held) {
        uint16_t key = 0;
        const KeyDecoder::Result r = k.decoder->next(&key);
        if (r == KeyDecoder::Result::key || r == KeyDecoder::Result::mouse ||
            r == KeyDecoder::Result::dropped) {
            settle(r, key);
            continue;
        }
        if (k.reading && read_byte()) continue;
        // Nothing more now: the rest of an Esc sequence may follow, not long after.
        if (r == KeyDecoder::Result::ambiguous && !k.escape_due)
            k.escape_due = Clock::now() + std::chrono::milliseconds(KeyDecoder::escape_wait_ms);
        return;
    }
}

// The wait for the rest of an Esc sequence is over: it is taken as it is.
void force_escape() {
    Keyboard& k = keyboard;
    if (k.held || !k.escape_due || Clock::now() < *k.escape_due) return;
    uint16_t key = 0;
    const KeyDecoder::Result r = k.decoder->force(&key);
    if (r == KeyDecoder::Result::key || r == KeyDecoder::Result::dropped)
        settle(r, key);
    else
        k.escape_due.reset();
}

// Gives the held key to the program; the next is decoded if it has come.
void take_held(uint16_t* key) {
    Keyboard& k = keyboard;
    *key = k.held_key;
    k.unread.erase(0, k.held_length);
    publish_unread();
    k.held = false;
    k.held_length = 0;
    pc_note_terminal_key(false);
    advance();
    if (!k.held) poke_watcher('p'); // it looks at the input again
}

void forget_keys() {
    Keyboard& k = keyboard;
    k.decoder->clear();
    k.unread.clear();
    publish_unread();
    k.held = false;
    k.held_length = 0;
    k.escape_due.reset();
    pc_note_terminal_key(false);
}

int milliseconds_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// The watcher: sleeps until the terminal's input, a poke or the end of an
// Esc wait, and decodes under the mutex. While it holds a key (or does not
// read) it looks at the input only for a hang-up.
void watch_loop() {
    Keyboard& k = keyboard;
    for (;;) {
        bool look = false, watch = false;
        int timeout = -1;
        {
            std::lock_guard lock(k.mutex);
            look = k.reading && !k.held;
            watch = !k.hung_up;
            if (look && k.escape_due) timeout = milliseconds_until(*k.escape_due);
        }
        pollfd fds[2] = {{k.control_pipe[0], POLLIN, 0},
                         {watch ? k.in_fd : -1, static_cast<short>(look ? POLLIN : 0), 0}};
        if (poll(fds, 2, timeout) < 0) continue;
        if (fds[0].revents) {
            char buf[16];
            const ssize_t n = read(k.control_pipe[0], buf, sizeof buf);
            if (n > 0 && std::memchr(buf, 'q', static_cast<size_t>(n))) return;
        }
        std::lock_guard lock(k.mutex);
        if ((fds[1].revents & hang_up_events) && !k.hung_up) stop_reading_hung_up();
        force_escape();
        advance();
    }
}

// While the program's thread sleeps in a key wait the screen stays as it is:
// the display thread draws it at once and then sleeps too.
struct ProgramWaiting {
    bool told = false;
    void tell() {
        if (told) return;
        told = true;
        display_program_waits(true);
    }
    ~ProgramWaiting() {
        if (told) display_program_waits(false);
    }
};

} // namespace

bool keyboard_open(std::unique_ptr<KeyDecoder> decoder) {
    std::destroy_at(&keyboard);
    std::construct_at(&keyboard);
    keyboard.decoder = std::move(decoder);
    keyboard.in_fd = open_input();
    if (keyboard.in_fd >= 0 && pipe2(keyboard.control_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        keyboard.is_open = true;
        return true;
    }
    const int saved = errno;
    keyboard_close();
    errno = saved;
    return false;
}

void keyboard_close() {
    Keyboard& k = keyboard;
    close_fd(&k.in_fd);
    close_fd(&k.control_pipe[0]);
    close_fd(&k.control_pipe[1]);
    pc_note_terminal_key(false);
    k.is_open = false;
}

int keyboard_fd() {
    return keyboard.in_fd;
}

void keyboard_start() {
    keyboard.watcher = signal_free_thread(watch_loop);
}

void keyboard_stop() {
    if (!keyboard.watcher.joinable()) return;
    poke_watcher('q');
    keyboard.watcher.join();
}

void keyboard_give_back() {
    Keyboard& k = keyboard;
    std::lock_guard lock(k.mutex);
    // TIOCSTI adds at the end of the terminal's input: what the terminal
    // still has comes first out, and goes back in after what was read. The
    // background's input is the shell's, and reading it would stop the job.
    if (!k.hung_up && in_foreground()) {
        char buf[256];
        for (pollfd p{k.in_fd, POLLIN, 0};
             poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && k.unread.size() < most_given_back;) {
            const ssize_t got = read(k.in_fd, buf, sizeof buf);
            if (got <= 0) break;
            k.unread.append(buf, static_cast<size_t>(got));
        }
    }
    // Reports of the mouse are not keys: they stay out of it.
    if (k.mouse_on) k.unread.resize(drop_mouse_reports(k.unread.data(), k.unread.size()));
    // In raw mode still: the bytes are neither echoed nor changed.
    for (const char byte : k.unread)
        if (ioctl(STDIN_FILENO, TIOCSTI, &byte) != 0) break; // refused: the rest is lost too
    forget_keys();
    k.mouse_events.clear();
    if (!k.hung_up) {
        k.reading = false;
        k.parked = true;
    }
}

void keyboard_unpark() {
    Keyboard& k = keyboard;
    std::lock_guard lock(k.mutex);
    if (!k.parked) return;
    k.parked = false;
    k.reading = true;
    poke_watcher('p');
}

// The program's thread reads the terminal itself while it waits, as the
// watcher does: whichever gets the mutex first decodes, and a key typed
// reaches the program with no other thread in between.
bool front_take_key(uint16_t* key, int timeout_ms) {
    if (!keyboard.is_open) return false;
    Keyboard& k = keyboard;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    ProgramWaiting waiting;
    for (;;) {
        // Drained before looking: a key held after this wakes the poll below.
        drain(program_wake_fd());
        if (pc_break_or_end_asked()) return false;
        bool look = false;
        std::optional<Clock::time_point> escape_due;
        {
            std::lock_guard lock(k.mutex);
            force_escape();
            advance();
            if (k.held) {
                take_held(key);
                return true;
            }
            if (!k.mouse_events.empty()) return false; // the PC takes them first
            look = k.reading && !k.hung_up;
            escape_due = k.escape_due;
        }
        int timeout = escape_due ? milliseconds_until(*escape_due) : -1;
        if (timeout_ms >= 0) {
            const int left = milliseconds_until(deadline);
            if (left == 0) return false;
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        pollfd fds[2] = {{program_wake_fd(), POLLIN, 0}, {look ? k.in_fd : -1, POLLIN, 0}};
        if (poll(fds, 2, 0) == 0 && timeout != 0) {
            waiting.tell();
            poll(fds, 2, timeout);
        }
    }
}

bool front_peek_key(uint16_t* key) {
    if (!keyboard.is_open) return false;
    Keyboard& k = keyboard;
    std::lock_guard lock(k.mutex);
    if (!k.held) return false;
    *key = k.held_key;
    return true;
}

void front_discard_keys() {
    if (!keyboard.is_open) return;
    Keyboard& k = keyboard;
    std::lock_guard lock(k.mutex);
    tcflush(STDIN_FILENO, TCIFLUSH);
    forget_keys();
    poke_watcher('p');
}

uint8_t front_mouse_reset() {
    if (!keyboard.is_open || !display_reports_mouse()) return 0;
    Keyboard& k = keyboard;
    {
        std::lock_guard lock(k.mutex);
        k.mouse_on = true;
        k.mouse_motion = false; // a reset hides the pointer
    }
    display_report_mouse(MouseReporting::buttons);
    return 3;
}

void front_mouse_motion(bool any) {
    Keyboard& k = keyboard;
    {
        std::lock_guard lock(k.mutex);
        if (!k.mouse_on || k.mouse_motion == any) return;
        k.mouse_motion = any;
    }
    display_report_mouse(any ? MouseReporting::motion : MouseReporting::buttons);
}

bool front_take_mouse(FrontMouseEvent* event) {
    if (!keyboard.is_open) return false;
    Keyboard& k = keyboard;
    std::lock_guard lock(k.mutex);
    if (k.mouse_events.empty()) return false;
    *event = k.mouse_events.front().event;
    k.mouse_events.erase(k.mouse_events.begin());
    return true;
}

} // namespace textscreen::host
