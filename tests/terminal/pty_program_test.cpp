// Real programs on a pseudo-terminal this test holds the master of: key
// sequences no key is sent as, the key a poll finds and what a program
// leaves of the keys typed, a terminal that hangs up under a program that
// ignores SIGHUP, standard error kept while the screen is up, endings while
// the terminal reads nothing, and the mouse: its reports as the program's
// driver gives them, and its reporting turned off by every ending.
//
// Each program runs under a stand-in for a shell that ignores SIGHUP (as
// `sh -c 'trap "" HUP; program'` does): it leads the terminal's session, so
// a hang-up signals it and not the program, it reports the program's status
// and processor time when the program ends, and it stays until the test is
// done, as a shell does. It ignores the Ctrl-C typed for the program too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <vterm.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Report {
    int status = 0;
    double cpu_seconds = 0;
};

// libvterm as the terminal the program is shown on.
class Screen {
  public:
    Screen() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<Screen*>(user)->cursor_visible = val->boolean;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < 80; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            text +=
                cell.chars[0] > 0 && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0]) : ' ';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    bool shows(const std::string& text) const {
        for (int r = 0; r < 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    VTermScreenCell cell(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        return cell;
    }
    // Whether the cell's background is light, as the mouse's pointer shows
    // on a screen of light grey on black (a blank's foreground is not drawn).
    bool inverted(int r, int c) const {
        VTermScreenCell at = cell(r, c);
        vterm_screen_convert_color_to_rgb(screen_, &at.bg);
        return at.bg.rgb.red + at.bg.rgb.green + at.bg.rgb.blue > 3 * 0x80;
    }
    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool cursor_visible = true;

  private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

class PtyProgram {
  public:
    // Starts `path` on a new 80x25 pty with a clean environment. Its standard
    // error is the test's, or the terminal (`errors` "tty"), or a file. With
    // `hold_terminal` the test keeps a descriptor of the terminal itself
    // (then the terminal always has a reader: read_to_end waits in vain).
    explicit PtyProgram(const std::string& path, std::vector<std::string> env = {},
                        const std::string& errors = "", bool hold_terminal = false) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
        tcgetattr(slave, &modes_at_start_);
        int report[2], stay[2];
        if (pipe(report) != 0) return;
        if (pipe2(stay, O_CLOEXEC) != 0) return;
        env.push_back("TERM=xterm-256color");
        env.push_back("LC_ALL=C.UTF-8");
        env.push_back("PATH=/usr/bin:/bin");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        leader_ = fork();
        if (leader_ == 0) {
            // Nothing of the test's but its own ends: another leader's `stay`
            // kept open here would keep that one waiting.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != slave && fd != report[1] && fd != stay[0]) close(fd);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            signal(SIGHUP, SIG_IGN);
            const pid_t program = fork();
            if (program == 0) {
                dup2(slave, STDIN_FILENO);
                dup2(slave, STDOUT_FILENO);
                if (errors == "tty") dup2(slave, STDERR_FILENO);
                if (!errors.empty() && errors != "tty") {
                    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    dup2(file, STDERR_FILENO);
                }
                close(slave);
                close(report[1]);
                char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
                execve(path.c_str(), argv, envp.data());
                _exit(127);
            }
            close(slave);
            signal(SIGINT, SIG_IGN); // a Ctrl-C typed is the program's alone, as in a shell
            [[maybe_unused]] ssize_t n = write(report[1], &program, sizeof program);
            int status = 0;
            rusage usage{};
            while (wait4(program, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            const Report r{
                status,
                static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
            n = write(report[1], &r, sizeof r);
            // As a shell does, it stays: the terminal stays the session's
            // for what the program left running, until the test is done.
            char byte;
            while (read(stay[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(stay[0]);
        stay_ = stay[1];
        if (hold_terminal)
            terminal_ = slave;
        else
            close(slave);
        close(report[1]);
        fcntl(master_, F_SETFL,
              fcntl(master_, F_GETFL) | O_NONBLOCK); // a dead program takes no keys
        report_ = report[0];
        if (read(report_, &program_, sizeof program_) != sizeof program_) program_ = -1;
    }
    ~PtyProgram() {
        if (program_ > 0 && !report_seen_) kill(program_, SIGKILL);
        if (master_ >= 0) close(master_);
        if (terminal_ >= 0) close(terminal_);
        if (report_ >= 0) close(report_);
        if (stay_ >= 0) close(stay_);
        if (leader_ > 0) waitpid(leader_, nullptr, 0);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return program_ > 0; }
    pid_t pid() const { return program_; }

    // Reads what the program wrote until `done` holds (10 s at most).
    template <typename Done> bool read_until(Done done) {
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > give_up || !read_some(100)) return done();
        }
        return true;
    }
    // Reads everything until the terminal has no writer left.
    void read_to_end() {
        read_until([] { return false; });
    }
    // The same as a slow terminal reads: `rate` bytes a second at most, for
    // up to `seconds`.
    void read_to_end_slowly(size_t rate, int seconds) {
        const auto give_up = Clock::now() + std::chrono::seconds(seconds);
        const auto pace = std::chrono::milliseconds(40);
        for (auto next = Clock::now(); Clock::now() < give_up; next += pace) {
            std::this_thread::sleep_until(next); // the terminal's own pace
            if (!read_some(100, rate * 40 / 1000)) return;
        }
    }

    // Types `bytes`, reading the program's output meanwhile.
    bool type(std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd p{master_, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 10000) <= 0) return false;
            if (p.revents & POLLIN) read_some(0);
            if (p.revents & (POLLHUP | POLLERR)) return false; // the program has gone
            if (p.revents & POLLOUT) {
                const ssize_t n = write(master_, bytes.data(), bytes.size());
                if (n < 0 && errno == EAGAIN) continue;
                if (n <= 0) return false;
                bytes.remove_prefix(static_cast<size_t>(n));
            }
        }
        return true;
    }

    // Unread output in the pty, as the program's writes fill it.
    int unread() const {
        int n = 0;
        ioctl(master_, FIONREAD, &n);
        return n;
    }

    // The terminal's modes as the pty had them before the program; with
    // hold_terminal, as they are now.
    const termios& modes_at_start() const { return modes_at_start_; }
    termios modes() const {
        termios now{};
        tcgetattr(terminal_, &now);
        return now;
    }

    // With hold_terminal: the bytes typed that no one has read yet.
    int input_queued() const {
        int n = 0;
        ioctl(terminal_, FIONREAD, &n);
        return n;
    }
    // With hold_terminal, once the program has ended: every byte it left in
    // the terminal's input, read in raw mode (whatever modes it left).
    std::string input_left() const {
        termios raw{};
        tcgetattr(terminal_, &raw);
        cfmakeraw(&raw);
        tcsetattr(terminal_, TCSANOW, &raw);
        fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
        std::string left;
        char buf[256];
        for (ssize_t n; (n = read(terminal_, buf, sizeof buf)) > 0;)
            left.append(buf, static_cast<size_t>(n));
        return left;
    }

    void hang_up() {
        close(master_);
        master_ = -1;
    }

    // The program's end, waited for for up to `seconds`; nothing after that.
    // What the program writes meanwhile is read, so that its ending is not
    // held up by a terminal that reads nothing.
    std::optional<Report> end(int seconds = 10) {
        const auto give_up = Clock::now() + std::chrono::seconds(seconds);
        bool reading = master_ >= 0; // until no writer is left
        for (;;) {
            pollfd p[2] = {{report_, POLLIN, 0}, {reading ? master_ : -1, POLLIN, 0}};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now());
            if (left.count() <= 0 || poll(p, 2, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            if (p[0].revents) break;
            reading = read_some(0);
        }
        Report r;
        if (read(report_, &r, sizeof r) != sizeof r) return std::nullopt;
        report_seen_ = true;
        return r;
    }

    Screen screen;
    std::string output; // every byte the program wrote

  private:
    bool read_some(int timeout_ms, size_t most = 4096) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) < 0) return false;
        if (!(p.revents & (POLLIN | POLLHUP))) return true;
        char buf[4096];
        const ssize_t n = read(master_, buf, std::min(sizeof buf, most));
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false; // EIO: no writer left
        output.append(buf, static_cast<size_t>(n));
        screen.write(std::string_view(buf, static_cast<size_t>(n)));
        return true;
    }

    int master_ = -1;
    int terminal_ = -1; // the test's own descriptor of the pty's terminal end
    int report_ = -1;
    int stay_ = -1; // the leader stays until this closes
    pid_t leader_ = -1;
    pid_t program_ = -1;
    bool report_seen_ = false;
    termios modes_at_start_{};
};

std::string describe(const Report& r) {
    if (WIFSIGNALED(r.status)) return "killed by signal " + std::to_string(WTERMSIG(r.status));
    return "status " + std::to_string(WEXITSTATUS(r.status));
}

// Sequences with numbers past any key's, every parameter count and each
// parameter in turn the wide one; none is a key.
std::string overflowing_sequences() {
    std::string all = "\x1b[11101111111011111111u\x1b[9999999999999999999;5u";
    for (const char final : std::string("u~AP")) {
        for (int count = 1; count <= 5; ++count) {
            for (int wide = 0; wide < count; ++wide) {
                for (size_t width = 8; width <= 24; width += 2) {
                    for (const char digit : std::string("914")) {
                        all += "\x1b[";
                        for (int p = 0; p < count; ++p) {
                            if (p > 0) all += ';';
                            all += p == wide ? std::string(width, digit) : "1";
                        }
                        all += final;
                    }
                }
            }
        }
    }
    return all;
}

// A program waiting for a key takes each of them as no key, then ends on the
// next real key as it would have.
TEST(PtyProgram, KeySequencesWithOverlongNumbersAreNoKeys) {
    const struct {
        const char* path;
        const char* shows;
        int status;
    } programs[] = {{FRAMES_AND_TITLES, "Frames and titles", 0}, {DIVIDE_BY_ZERO, "ERROR", 200}};
    const std::string sequences = overflowing_sequences();
    for (const auto& p : programs) {
        PtyProgram run(p.path);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.read_until([&] { return run.screen.shows(p.shows); })) << p.path;
        const bool typed = run.type(sequences) && run.type("x");
        run.read_to_end();
        const std::optional<Report> r = run.end();
        ASSERT_TRUE(r) << p.path << " did not end";
        EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == p.status)
            << p.path << ": " << describe(*r);
        EXPECT_TRUE(typed) << p.path << " stopped taking keys";
    }
}

// A program polls the keyboard flat out; when a poll finds a key it peeks at
// it (INT 16h function 01h) and takes it (function 00h). The poll finds a key
// only once one is decoded: bytes that make no key before it (an unknown
// sequence, a byte that is not UTF-8, focus and mouse reports) are dropped
// while the program polls on, and the peek names the key the take gives.
TEST(PtyProgram, APollFindsOnlyKeysAndThePeekNamesTheKeyTaken) {
    const struct {
        const char* what;
        const char* before; // typed first, taken in while the program polls on
        const char* key;
        const char* line; // what the program writes of its peek and take
    } cases[] = {
        {"a letter", "", "a", "peek 1E61 zf false take 1E61"},
        {"F1, a sequence", "", "\x1bOP", "peek 3B00 zf false take 3B00"},
        {"a lone Esc, once its wait is over", "", "\x1b", "peek 011B zf false take 011B"},
        {"an unknown sequence", "\x1b[99z", "b", "peek 3062 zf false take 3062"},
        {"a byte that is not UTF-8", "\xff", "c", "peek 2E63 zf false take 2E63"},
        {"focus reports", "\x1b[I\x1b[O", "d", "peek 2064 zf false take 2064"},
        {"a mouse report", "\x1b[M !!", "e", "peek 1265 zf false take 1265"},
        {"an SGR mouse report", "\x1b[<0;10;5M\x1b[<0;10;5m", "f", "peek 2166 zf false take 2166"},
    };
    PtyProgram run(PEEK_AND_TAKE, {}, "", true);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until([&] { return run.screen.row(0).starts_with("rounds "); }));
    int row = 1;
    for (const auto& c : cases) {
        if (*c.before) {
            ASSERT_TRUE(run.type(c.before)) << c.what;
            // Read by the front, and polled for since: twice more rounds.
            EXPECT_TRUE(run.read_until([&] { return run.input_queued() == 0; })) << c.what;
            for (int i = 0; i < 2; ++i) {
                const std::string rounds = run.screen.row(0);
                EXPECT_TRUE(run.read_until([&] { return run.screen.row(0) != rounds; }))
                    << c.what << ": the program stopped polling, as if a key waited";
            }
            EXPECT_EQ(run.screen.row(row), "") << c.what;
        }
        ASSERT_TRUE(run.type(c.key)) << c.what;
        EXPECT_TRUE(run.read_until([&] {
            return run.screen.row(row).find("take") != std::string::npos;
        })) << c.what;
        EXPECT_EQ(run.screen.row(row), c.line) << c.what;
        ++row;
    }
}

// What the program read of the terminal's input and did not take is the
// terminal's again once it ends, before what it never read, in the order
// typed: whatever reads the terminal next (the shell) gets them. The bytes
// that made no key are gone.
TEST(PtyProgram, KeysNotTakenAreLeftOnTheTerminalInOrder) {
    const struct {
        const char* what;
        const char* program;
        const char* env;
        const char* ready; // shown once the program is ready for the keys
        const char* typed;
        const char* shows; // once the key waits
        const char* left;
        int signal; // that the program dies of; 0: an exit with status 0
    } cases[] = {
        {"a peeked key", PEEK_AND_TAKE, "PEEK_THEN=halt", "rounds", "a", "peek 1E61 zf false", "a",
         0},
        {"a peeked sequence, then keys", PEEK_AND_TAKE, "PEEK_THEN=halt", "rounds", "\x1bOPxyz",
         "peek 3B00 zf false", "\x1bOPxyz", 0},
        {"no key, then a peeked one", PEEK_AND_TAKE, "PEEK_THEN=halt", "rounds", "\x1b[99za",
         "peek 1E61 zf false", "a", 0},
        {"the key the demo ends on", DEMO, "", "Nimrel", "qrs", "", "qrs", 0},
        {"a key polled for, then a crash", CRASH_ON_KEY, "CRASH_ON=poll", "Press a key", "kl", "",
         "kl", SIGSEGV},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env;
        if (*c.env) env.push_back(c.env);
        PtyProgram run(c.program, env, "", true);
        ASSERT_TRUE(run.started()) << c.what;
        ASSERT_TRUE(run.read_until([&] { return run.screen.shows(c.ready); })) << c.what;
        ASSERT_TRUE(run.type(c.typed)) << c.what;
        const std::optional<Report> r = run.end();
        ASSERT_TRUE(r) << c.what << " did not end";
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(r->status) && WTERMSIG(r->status) == c.signal)
                << c.what << ": " << describe(*r);
        } else {
            EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 0)
                << c.what << ": " << describe(*r);
        }
        if (*c.shows) {
            run.read_until([&] { return run.screen.shows(c.shows); });
            EXPECT_TRUE(run.screen.shows(c.shows)) << c.what;
        }
        EXPECT_EQ(run.input_left(), c.left) << c.what;
    }
}

// The terminal hangs up and no SIGHUP reaches the program: waiting for a key,
// computing or polling, it ends as a hang-up does, soon, and a program that
// waits uses no processor time meanwhile.
TEST(PtyProgram, AGoneTerminalEndsTheProgramAsAHangUp) {
    const struct {
        const char* path;
        const char* shows;
        bool waits; // in the key wait: the whole process must be idle
    } programs[] = {{CRASH_ON_KEY, "Press a key to crash", true},
                    {DIVIDE_BY_ZERO, "ERROR", true},
                    {COMPUTE_FOREVER, "Computing forever", false},
                    {DEMO, "Nimrel Nimrel", false}};
    for (const auto& p : programs) {
        PtyProgram run(p.path);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.read_until([&] { return run.screen.shows(p.shows); })) << p.path;
        const Clock::time_point closed = Clock::now();
        run.hang_up();
        const std::optional<Report> r = run.end(5);
        ASSERT_TRUE(r) << p.path << " still runs 5 s after its terminal hung up";
        const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
        EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 129)
            << p.path << ": " << describe(*r);
        // One second is the goal; the margin is for a loaded machine.
        EXPECT_LT(seconds, 2.0) << p.path;
        if (p.waits) {
            EXPECT_LT(r->cpu_seconds, 0.5) << p.path;
        }
    }
}

std::string file_text(const char* path) {
    std::string text;
    char buf[4096];
    const int in = open(path, O_RDONLY);
    for (ssize_t n; in >= 0 && (n = read(in, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    if (in >= 0) close(in);
    return text;
}

// A hang-up ends the program through its ending: the exit hook it chained
// runs, once, with exit code 129, whether the program waited for a key or
// computed. A hook that then waits for a key ends at once (no key will
// come), one that sleeps is ended by the front, within the second. A
// hang-up during an ending already under way (the error report's key wait)
// ends the process with 129 without the hooks running again. Each ends
// soon, and one that waits uses no processor time meanwhile.
TEST(PtyProgram, AHangUpRunsTheProgramsExitHooks) {
    const struct {
        const char* what;
        const char* hook; // what the hook does after its mark
        const char* shows;
        bool waits;
        const char* mark; // what the hook wrote, a line each time it ran
    } cases[] = {{"key", "", "Waiting for a key", true, "exit code 129\n"},
                 {"compute", "", "Computing", false, "exit code 129\n"},
                 {"key", "key", "Waiting for a key", true, "exit code 129\n"},
                 {"key", "sleep", "Waiting for a key", true, "exit code 129\n"},
                 {"report", "", "Press a key", true, "exit code 200\n"}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.what) + (*c.hook ? ", the hook's " : "") + c.hook;
        char path[] = "/tmp/pty_program_mark_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        {
            PtyProgram run(HANG_UP_HOOKS, {std::string("HANG_UP_MARK=") + path,
                                           std::string("HANG_UP_WHILE=") + c.what,
                                           std::string("HANG_UP_HOOK=") + c.hook});
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(run.read_until([&] { return run.screen.shows(c.shows); })) << what;
            if (std::string(c.what) == "compute") { // its rounds go on
                ASSERT_TRUE(run.read_until([&] { return !run.screen.row(1).empty(); }));
                const std::string round = run.screen.row(1);
                ASSERT_TRUE(run.read_until([&] { return run.screen.row(1) != round; }));
            }
            const Clock::time_point closed = Clock::now();
            run.hang_up();
            const std::optional<Report> r = run.end(5);
            ASSERT_TRUE(r) << what << ": still runs 5 s after its terminal hung up";
            const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
            EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 129)
                << what << ": " << describe(*r);
            // One second is the goal; the margin is for a loaded machine.
            EXPECT_LT(seconds, 2.0) << what;
            if (c.waits) {
                EXPECT_LT(r->cpu_seconds, 0.5) << what;
            }
        }
        EXPECT_EQ(file_text(path), c.mark) << what;
        unlink(path);
    }
}

// What a program writes to standard error while the screen is up lands
// below the picture once the terminal is handed back, all of it and in order,
// however the program ends; when standard error is a file it goes there as
// it is written, and the terminal gets none of it.
TEST(PtyProgram, StandardErrorIsShownAfterTheScreen) {
    const struct {
        const char* what;
        int lines;
        const char* ending;
        int signal; // 0: an exit with status 0
    } cases[] = {{"three lines", 3, "halt", 0},
                 {"a crash", 3, "segv", SIGSEGV},
                 {"two megabytes", 50000, "halt", 0}};
    for (const auto& c : cases) {
        PtyProgram run(
            STDERR_WHILE_DRAWN,
            {"STDERR_LINES=" + std::to_string(c.lines), std::string("ENDING=") + c.ending}, "tty");
        ASSERT_TRUE(run.started());
        run.read_to_end();
        const std::optional<Report> r = run.end();
        ASSERT_TRUE(r) << c.what;
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(r->status) && WTERMSIG(r->status) == c.signal) << describe(*r);
        } else {
            EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 0) << describe(*r);
        }
        // After the picture and what hands the terminal back: the lines, as the
        // terminal's line discipline gives them again.
        const size_t shown = run.output.rfind("[?25h");
        ASSERT_NE(shown, std::string::npos) << c.what << ": the cursor never shows again";
        const size_t first = run.output.find("error line");
        EXPECT_GT(first, shown) << c.what << ": written into the picture";
        std::string expected;
        for (int i = 1; i <= c.lines; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "error line %06d of the program's own\r\n", i);
            expected += line;
        }
        EXPECT_TRUE(first != std::string::npos && run.output.substr(first) == expected)
            << c.what << ": " << run.output.size() - std::min(first, run.output.size())
            << " bytes after the first line, " << expected.size() << " expected";
        if (c.signal == 0 && c.lines < 20) { // the picture stays above the lines
            EXPECT_TRUE(run.screen.shows("Drawn over standard error")) << c.what;
        }
    }

    char path[] = "/tmp/pty_program_errors_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        PtyProgram run(STDERR_WHILE_DRAWN, {}, path);
        ASSERT_TRUE(run.started());
        run.read_to_end();
        ASSERT_TRUE(run.end());
        EXPECT_EQ(run.output.find("error line"), std::string::npos);
    }
    std::string file;
    char buf[4096];
    const int in = open(path, O_RDONLY);
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) file.append(buf, static_cast<size_t>(n));
    close(in);
    unlink(path);
    EXPECT_EQ(file, "error line 000001 of the program's own\nerror line 000002 of the program's "
                    "own\nerror line 000003 of the program's own\n");
}

// What the program wrote to standard error below the picture: the bytes
// from its first line after the last of what hands the terminal back.
std::string below_the_picture(const std::string& output) {
    const size_t shown = output.rfind("[?25h");
    if (shown == std::string::npos) return "";
    size_t first = std::string::npos;
    for (const char* start : {"error line", "thread line", "a helper's line"})
        first = std::min(first, output.find(start, shown));
    return first == std::string::npos ? "" : output.substr(first);
}

std::string numbered(const char* format, long number) {
    char line[64];
    std::snprintf(line, sizeof line, format, number);
    return line;
}

// A terminal that keeps reading gets all of what was kept, however long it
// takes: here more than a minute, at 24 kB a second.
TEST(PtyProgram, StandardErrorReachesATerminalThatReadsSlowly) {
    constexpr long lines = 40000; // 1.6 MB
    PtyProgram run(STDERR_WHILE_DRAWN, {"STDERR_LINES=" + std::to_string(lines)}, "tty");
    ASSERT_TRUE(run.started());
    run.read_to_end_slowly(24 * 1024, 150);
    const std::optional<Report> r = run.end();
    ASSERT_TRUE(r);
    EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 0) << describe(*r);
    const std::string errors = below_the_picture(run.output);
    EXPECT_EQ(errors.substr(0, 40), "error line 000001 of the program's own\r\n");
    const std::string last = numbered("error line %06ld of the program's own\r\n", lines);
    EXPECT_TRUE(errors.ends_with(last)) << errors.size() << " bytes, " << lines * 40 << " expected";
}

// Another thread writes to standard error flat out while the program ends:
// every line comes whole, each thread's in its order and none left out,
// below the picture; after a crash too, up to the crash.
TEST(PtyProgram, StandardErrorFromAnotherThreadKeepsItsOrderAndWholeLines) {
    constexpr long program_lines = 300;
    for (const char* ending : {"halt", "segv"}) {
        PtyProgram run(STDERR_WHILE_DRAWN,
                       {"STDERR_THREAD=1", "STDERR_LINES=" + std::to_string(program_lines),
                        std::string("ENDING=") + ending},
                       "tty");
        ASSERT_TRUE(run.started());
        run.read_to_end();
        ASSERT_TRUE(run.end()) << ending;
        const std::string errors = below_the_picture(run.output);
        long program = 0, thread = 0, torn = 0;
        size_t at = 0;
        for (size_t end; (end = errors.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = errors.substr(at, end - at);
            if (line == numbered("error line %06ld of the program's own", program + 1))
                ++program;
            else if (line == numbered("thread line %06ld", thread + 1))
                ++thread;
            else if (++torn <= 3)
                ADD_FAILURE() << ending << ": after program line " << program << " and thread line "
                              << thread << ": " << testing::PrintToString(line);
        }
        // The process may end in the middle of the thread's next line.
        const std::string rest = errors.substr(at);
        EXPECT_TRUE(numbered("thread line %06ld\r\n", thread + 1).starts_with(rest))
            << ending << ": " << testing::PrintToString(rest);
        EXPECT_EQ(torn, 0) << ending;
        EXPECT_EQ(program, program_lines) << ending;
        EXPECT_GE(thread, 200) << ending;
    }
}

// A helper the program started while the screen was up, sharing its
// standard error, writes once the program has ended: its line reaches the
// terminal, after the program's.
TEST(PtyProgram, StandardErrorOfAHelperAfterTheEndReachesTheTerminal) {
    PtyProgram run(STDERR_WHILE_DRAWN, {"HELPER=1"}, "tty");
    ASSERT_TRUE(run.started());
    run.read_to_end();
    const std::optional<Report> r = run.end();
    ASSERT_TRUE(r);
    EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 0) << describe(*r);
    EXPECT_EQ(
        below_the_picture(run.output),
        "error line 000001 of the program's own\r\nerror line 000002 of the program's "
        "own\r\nerror line 000003 of the program's own\r\na helper's line, after the end\r\n");
}

// Where a strict terminal parser finds a sequence cut short (the offset of
// its Esc), or npos when every one is whole and the stream ends between two.
size_t first_broken_sequence(const std::string& s) {
    size_t i = 0;
    auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u; };
    while (i < s.size()) {
        if (s[i] != '\x1b') {
            ++i;
            continue;
        }
        const size_t start = i;
        const unsigned c = at(i + 1);
        if (c == '[') {
            i += 2;
            while (at(i) >= 0x30 && at(i) <= 0x3F) ++i; // parameters
            while (at(i) >= 0x20 && at(i) <= 0x2F) ++i; // intermediates
            if (!(at(i) >= 0x40 && at(i) <= 0x7E)) return start;
            ++i;
        } else if (c == ']') {
            i += 2;
            while (i < s.size() && s[i] != '\x07' && s[i] != '\x1b') ++i;
            if (at(i) == 0x07) {
                ++i;
            } else if (at(i) == 0x1b && at(i + 1) == '\\') {
                i += 2;
            } else {
                return start;
            }
        } else if (c >= 0x20 && c <= 0x2F) {
            i += 2;
            while (at(i) >= 0x20 && at(i) <= 0x2F) ++i;
            if (!(at(i) >= 0x30 && at(i) <= 0x7E)) return start;
            ++i;
        } else if (c >= 0x30 && c <= 0x7E) {
            i += 2;
        } else {
            return start;
        }
    }
    return std::string::npos;
}

struct StallCase {
    const char* ending;
    int stall_seconds;
};

class Stall : public testing::TestWithParam<StallCase> {};

// The demo draws all the time; its terminal stops reading, long enough for
// what the front writes to fill the pty, and the program is ended. Once the
// terminal reads again it gets whole sequences only, then what puts it
// right: its own colours, the cursor shown, below the picture.
TEST_P(Stall, AnEndingDuringAStallLeavesTheTerminalWhole) {
    const StallCase& c = GetParam();
    PtyProgram run(DEMO);
    ASSERT_TRUE(run.started());
    const std::string banner =
        "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel";
    ASSERT_TRUE(run.read_until([&] { return run.screen.row(23) == banner; }));

    // Unread output stops growing once the front cannot write any more.
    int stable = 0, last = -1;
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (stable < 20 && Clock::now() < give_up) {
        const int unread = run.unread();
        stable = unread == last ? stable + 1 : 0;
        last = unread;
        usleep(50000); // how often the pty is looked at
    }
    ASSERT_EQ(stable, 20) << "the front kept writing to a terminal that reads nothing";

    if (std::string(c.ending) == "key") {
        ASSERT_TRUE(run.type("q"));
    } else {
        kill(run.pid(), SIGTERM);
    }
    sleep(static_cast<unsigned>(c.stall_seconds)); // the stall itself, from the ending on
    run.read_to_end();
    const std::optional<Report> r = run.end(70);
    ASSERT_TRUE(r);
    const int status = std::string(c.ending) == "key" ? 0 : 143;
    EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == status) << describe(*r);

    const size_t broken = first_broken_sequence(run.output);
    EXPECT_EQ(broken, std::string::npos)
        << "a sequence cut short: "
        << testing::PrintToString(run.output.substr(broken == std::string::npos ? 0 : broken, 24));
    EXPECT_TRUE(run.screen.cursor_visible);
    // The shell's prompt: at column 1 below the banner, in the terminal's own colours.
    run.screen.write("$ ");
    const VTermPos at = run.screen.cursor();
    EXPECT_EQ(at.row, 24);
    EXPECT_EQ(at.col, 2);
    const VTermScreenCell prompt = run.screen.cell(24, 0);
    EXPECT_EQ(prompt.chars[0], static_cast<uint32_t>('$'));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&prompt.fg) && VTERM_COLOR_IS_DEFAULT_BG(&prompt.bg));
    for (int row = 0; row < 24; ++row) EXPECT_EQ(run.screen.row(row), banner) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(PtyProgram, Stall,
                         testing::Values(StallCase{"key", 4}, StallCase{"SIGTERM", 4},
                                         StallCase{"key", 20}, StallCase{"SIGTERM", 20}),
                         [](const testing::TestParamInfo<StallCase>& param_info) {
                             return std::string(param_info.param.ending == std::string("key")
                                                    ? "Key"
                                                    : "Sigterm") +
                                    "After" + std::to_string(param_info.param.stall_seconds) + "s";
                         });

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

constexpr const char* mouse_modes[] = {"1000", "1002", "1003", "1006"};

// Each mouse mode the output sets, and last whether it set it (h) or reset
// it (l): "1000h 1002h 1006h" after the first reset.
std::string mouse_modes_left(const std::string& output) {
    std::string left;
    for (const char* mode : mouse_modes) {
        const std::string on = std::string("\x1b[?") + mode + "h";
        const std::string off = std::string("\x1b[?") + mode + "l";
        const size_t last_on = output.rfind(on), last_off = output.rfind(off);
        if (last_on == std::string::npos && last_off == std::string::npos) continue;
        if (!left.empty()) left += ' ';
        left += mode;
        left +=
            last_off == std::string::npos || (last_on != std::string::npos && last_on > last_off)
                ? 'h'
                : 'l';
    }
    return left;
}

// A program that resets the mouse, shows the pointer and writes what INT
// 33h functions 03h, 05h and 06h report (tests/dos/mouse_report.cpp), given
// SGR reports one at a time: each gives its line, and the pointer is drawn
// in the cell under the mouse, the cell it left put right. Reports of no
// button the PC has, and the X10 form, change nothing.
TEST(PtyProgram, MouseReportsReachTheProgramAsItsDriverGivesThem) {
    const struct {
        const char* report;
        const char* line;
        int column, row; // the pointer's cell, 0-based
    } steps[] = {
        {"", "1: 320,96 held 0", 40, 12},
        {"\x1b[<35;6;3M", "2: 40,16 held 0", 5, 2},
        {"\x1b[<0;11;6M", "3: 80,40 held 1 L +1 80,40 -0 0,0", 10, 5},
        {"\x1b[<32;21;6M", "4: 160,40 held 1", 20, 5},
        {"\x1b[<0;21;6m", "5: 160,40 held 0 L +0 80,40 -1 160,40", 20, 5},
        {"\x1b[<64;30;10M\x1b[<2;31;11M", "6: 240,80 held 2 R +1 240,80 -0 0,0", 30, 10},
        {"\x1b[<2;31;11m", "7: 240,80 held 0 R +0 240,80 -1 240,80", 30, 10},
        {"\x1b[<1;5;20M", "8: 32,152 held 4 M +1 32,152 -0 0,0", 4, 19},
        {"\x1b[<1;5;20m", "9: 32,152 held 0 M +0 32,152 -1 32,152", 4, 19},
        {"\x1b[<35;200;60M", "10: 632,192 held 0", 79, 24}, // beyond the screen: its edge
        {"\x1b[M !!\x1b[<35;2;2M", "11: 8,8 held 0", 1, 1},
    };
    PtyProgram run(MOUSE_REPORT, {}, "", true);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until([&] { return run.screen.shows("Press a key to reset the mouse"); }));
    ASSERT_TRUE(run.type("r"));
    ASSERT_TRUE(run.read_until([&] { return run.screen.shows("reset FFFF"); }));
    int column = -1, row = -1;
    for (const auto& step : steps) {
        ASSERT_TRUE(run.type(step.report)) << step.line;
        EXPECT_TRUE(run.read_until([&] {
            return run.screen.shows(step.line) && run.screen.inverted(step.row, step.column) &&
                   (column < 0 || (column == step.column && row == step.row) ||
                    !run.screen.inverted(row, column));
        })) << step.line;
        column = step.column;
        row = step.row;
    }
    ASSERT_TRUE(run.type("q"));
    const std::optional<Report> r = run.end();
    ASSERT_TRUE(r);
    EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 0) << describe(*r);
    EXPECT_FALSE(run.screen.shows("12:"));
}

// No mouse mode is on before the program's first reset of the mouse, and
// every way the program ends, or stops, turns every one off again (a stop
// only until the program has the terminal again): the terminal is left as
// it was. Here no stop happens (the program's group is orphaned), and the
// terminal is the program's again at once.
TEST(PtyProgram, EveryEndingTurnsTheMouseOff) {
    const struct {
        const char* what;
        const char* typed; // or
        int signal;
        int status;  // the exit status, or
        int died_of; // the signal the program dies of
    } endings[] = {
        {"q", "q", 0, 0, 0},
        {"a halt", "h", 0, 3, 0},
        {"Ctrl-C", "\x03", 0, 255, 0},
        {"SIGTERM", "", SIGTERM, 143, 0},
        {"SIGHUP", "", SIGHUP, 129, 0},
        {"SIGQUIT", "", SIGQUIT, 131, 0},
        {"a crash", "", SIGSEGV, 0, SIGSEGV},
        {"Ctrl-Z, then q", "q", SIGTSTP, 0, 0},
    };
    for (const auto& e : endings) {
        PtyProgram run(MOUSE_REPORT, {}, "", true);
        ASSERT_TRUE(run.started()) << e.what;
        ASSERT_TRUE(run.read_until([&] { return run.screen.shows("Press a key to reset"); }))
            << e.what;
        EXPECT_EQ(mouse_modes_left(run.output), "") << e.what << ": on before the reset";
        ASSERT_TRUE(run.type("r"));
        ASSERT_TRUE(run.read_until([&] {
            return mouse_modes_left(run.output) == "1000h 1002h 1003h 1006h";
        })) << e.what
            << ": " << mouse_modes_left(run.output);
        ASSERT_TRUE(run.read_until([&] { return run.screen.shows("1: 320,96 held 0"); })) << e.what;
        if (e.signal) {
            const size_t sent = run.output.size();
            kill(run.pid(), e.signal);
            if (e.signal == SIGTSTP) {
                // Off for the shell, then on again for the program.
                EXPECT_TRUE(run.read_until([&] {
                    const size_t off = run.output.find("\x1b[?1006l", sent);
                    return off != std::string::npos &&
                           run.output.find("\x1b[?1006h", off) != std::string::npos;
                })) << e.what;
            }
        }
        if (*e.typed) {
            ASSERT_TRUE(run.type(e.typed)) << e.what;
        }
        const std::optional<Report> r = run.end();
        ASSERT_TRUE(r) << e.what << " did not end";
        if (e.died_of) {
            EXPECT_TRUE(WIFSIGNALED(r->status) && WTERMSIG(r->status) == e.died_of)
                << e.what << ": " << describe(*r);
        } else {
            EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == e.status)
                << e.what << ": " << describe(*r);
        }
        run.read_until([&] { return mouse_modes_left(run.output) == "1000l 1002l 1003l 1006l"; });
        EXPECT_EQ(mouse_modes_left(run.output), "1000l 1002l 1003l 1006l") << e.what;
        EXPECT_TRUE(same_modes(run.modes(), run.modes_at_start())) << e.what;
        EXPECT_EQ(run.input_left(), "") << e.what;
    }
}

// A terminal that cannot report the mouse gives the program none: the
// reset answers AX = 0, and no mouse mode is ever set.
TEST(PtyProgram, ATerminalWithoutAMouseGivesNone) {
    PtyProgram run(MOUSE_REPORT, {"TERM=vt100"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until([&] { return run.screen.shows("Press a key to reset"); }));
    ASSERT_TRUE(run.type("r"));
    EXPECT_TRUE(run.read_until([&] { return run.screen.shows("no mouse"); }));
    EXPECT_TRUE(run.screen.shows("reset 0000"));
    ASSERT_TRUE(run.type("\x1b[<0;11;6Mx"));
    const std::optional<Report> r = run.end();
    ASSERT_TRUE(r);
    EXPECT_TRUE(WIFEXITED(r->status) && WEXITSTATUS(r->status) == 0) << describe(*r);
    EXPECT_EQ(mouse_modes_left(run.output), "");
}

} // namespace
