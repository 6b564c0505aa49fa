// front_errors.h: standard error kept through a pipe while the screen is up,
// its hand-back, and the copier of what helpers write after it.
#include "front_errors.h"

#include "front_display.h"
#include "front_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace textscreen::host {
namespace {

struct Errors {
    int pipe_read = -1; // the pipe's read end, non-blocking: descriptor 2 writes into it
    int kept = -1;      // what the drain took of it, in order
    int terminal = -1;  // the terminal's own descriptor 2, saved: what descriptor 2 becomes again
    int out = -1;       // the terminal too, non-blocking where it can be: what the kept goes out on
    int wake[2] = {-1, -1}; // stops the drain thread
    std::thread drain;
    std::atomic<bool> stop{false};
    // The crash handler and the drain thread: once `crashing` is set, the
    // drain reads no more, and `copying` says it is between a read and its copy.
    std::atomic<bool> crashing{false};
    std::atomic<bool> copying{false};
};
Errors errors;

static_assert(std::atomic<bool>::is_always_lock_free, "the crash handler reads them");

constexpr int stall_ms =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(closing_wait).count());

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Whether standard error is the terminal the screen is shown on.
bool errors_on_terminal() {
    struct stat out {
    }, err{};
    return isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// Writes `bytes` to the terminal unless it is gone or takes nothing for
// closing_wait; whether they all went. Async-signal-safe.
bool send(const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(errors.out, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{errors.out, POLLOUT, 0};
            const int got = poll(&ready, 1, stall_ms);
            if (got == 0 || (got < 0 && errno != EINTR)) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

enum class PipeState { empty, closed, more, crashing };

// The drain thread's turn: what the pipe holds, into the kept copy.
PipeState keep_available() {
    char buf[65536];
    for (;;) {
        errors.copying.store(true);
        if (errors.crashing.load()) {
            errors.copying.store(false);
            return PipeState::crashing;
        }
        const ssize_t got = read(errors.pipe_read, buf, sizeof buf);
        const int saved = errno;
        if (got > 0) write_all(errors.kept, buf, static_cast<size_t>(got));
        errors.copying.store(false);
        if (got > 0) continue;
        if (got == 0) return PipeState::closed;
        if (saved != EINTR) return PipeState::empty;
    }
}

void drain_loop() {
    bool open = true; // until no writer is left (the program may close descriptor 2)
    for (;;) {
        pollfd fds[2] = {{open ? errors.pipe_read : -1, POLLIN, 0}, {errors.wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        const PipeState state = keep_available();
        if (state == PipeState::crashing) return;
        if (state == PipeState::closed) open = false;
        if (errors.stop.load()) return;
    }
}

// What the pipe holds now, up to its size, to the terminal (once `taking`
// is false, nowhere); whether the pipe is left empty, closed or with more.
// Async-signal-safe.
PipeState send_available(bool* taking) {
    const int room = fcntl(errors.pipe_read, F_GETPIPE_SZ);
    size_t left = room > 0 ? static_cast<size_t>(room) : 65536;
    char buf[4096];
    while (left > 0) {
        const ssize_t got = read(errors.pipe_read, buf, std::min(sizeof buf, left));
        if (got == 0) return PipeState::closed;
        if (got < 0) {
            if (errno == EINTR) continue;
            return PipeState::empty;
        }
        if (*taking) *taking = send(buf, static_cast<size_t>(got));
        left -= static_cast<size_t>(got);
    }
    return PipeState::more;
}

// The kept copy to the terminal, unless it stops taking it.
void send_kept(bool* taking) {
    char buf[4096];
    off_t at = 0;
    for (ssize_t got; *taking && (got = pread(errors.kept, buf, sizeof buf, at)) > 0; at += got)
        *taking = send(buf, static_cast<size_t>(got));
}

// The stream `stderr`, locked so that no thread writes through it meanwhile:
// whoever holds it is in the middle of a write the drain takes; a program
// that holds it for good is waited for a second.
bool lock_stream() {
    for (int i = 0; i < 1000; ++i) {
        if (ftrylockfile(stderr) == 0) return true;
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    return false;
}

// The copier, in a process of its own: what writers still holding the pipe
// write, to the terminal, until the last has closed it or the terminal is
// gone. Forked from a process with threads: async-signal-safe calls only.
[[noreturn]] void copy_until_closed() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP) continue;
        // In the terminal's background once the program has ended.
        action.sa_handler = s == SIGTTOU ? SIG_IGN : SIG_DFL;
        sigaction(s, &action, nullptr);
    }
    if (dup2(errors.pipe_read, STDIN_FILENO) < 0 || dup2(errors.terminal, STDOUT_FILENO) < 0)
        _exit(0);
    // Nothing else: a descriptor of the pipe's write end kept here would keep it open.
    if (syscall(SYS_close_range, 2u, ~0u, 0u) != 0)
        for (int fd = 2; fd < 1024; ++fd) close(fd);
    fcntl(STDIN_FILENO, F_SETFL, 0); // blocking: it waits for its writers
    char buf[4096];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) _exit(0);
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = write(STDOUT_FILENO, buf + done, static_cast<size_t>(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(0);
            done += n;
        }
    }
}

// A grandchild, so that no one need wait for it.
void start_copier() {
    const pid_t first = fork();
    if (first == 0) {
        if (fork() == 0) copy_until_closed();
        _exit(0);
    }
    if (first > 0)
        while (waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
        }
}

void stop_drain() {
    if (!errors.drain.joinable()) return;
    errors.stop.store(true);
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(errors.wake[1], &byte, 1);
    errors.drain.join();
}

} // namespace

void errors_keep() {
    std::destroy_at(&errors);
    std::construct_at(&errors);
    if (!errors_on_terminal()) return;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    errors.pipe_read = ends[0];
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20); // fewer turns of the drain; refused, the usual size
    errors.kept = memfd_create("textscreen-stderr", MFD_CLOEXEC);
    errors.terminal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // A description of its own, so that it can be non-blocking.
    errors.out = open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (errors.out < 0 && errors.terminal >= 0)
        errors.out = fcntl(errors.terminal, F_DUPFD_CLOEXEC, 3);
    const bool ready = fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0 && errors.kept >= 0 &&
                       errors.terminal >= 0 && errors.out >= 0 &&
                       pipe2(errors.wake, O_NONBLOCK | O_CLOEXEC) == 0 &&
                       dup2(ends[1], STDERR_FILENO) >= 0;
    close(ends[1]);
    if (!ready) {
        errors_close();
        return;
    }
    errors.drain = signal_free_thread(drain_loop);
}

void errors_show() {
    if (errors.pipe_read < 0) return;
    const bool locked = lock_stream();
    stop_drain();
    bool taking = true;
    send_kept(&taking);
    // What came since, then what came while descriptor 2 changed.
    send_available(&taking);
    dup2(errors.terminal, STDERR_FILENO);
    if (send_available(&taking) != PipeState::closed && taking) start_copier();
    if (locked) funlockfile(stderr);
    close_fd(&errors.pipe_read);
}

void errors_show_in_crash() {
    if (errors.pipe_read < 0) return;
    errors.crashing.store(true);
    // The drain may be between a read and its copy (or be the thread that crashed).
    for (int i = 0; i < 1000 && errors.copying.load(); ++i) {
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    bool taking = true;
    send_kept(&taking);
    send_available(&taking);
}

void errors_close() {
    stop_drain();
    if (errors.pipe_read >= 0 && errors.terminal >= 0) dup2(errors.terminal, STDERR_FILENO);
    close_fd(&errors.pipe_read);
    close_fd(&errors.kept);
    close_fd(&errors.terminal);
    close_fd(&errors.out);
    close_fd(&errors.wake[0]);
    close_fd(&errors.wake[1]);
}

} // namespace textscreen::host
