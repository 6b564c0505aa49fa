// How soon the terminal shows a program's answer to a key, the mouse's
// pointer where a mouse report puts it, and how soon the demo's first whole
// frame is there after exec, all in a pseudo-terminal.
//
// Key to answer: a program waits for a key and answers each by writing one
// cell, alternately the glyphs ░ and ▒; the time runs from the key's byte
// written to the pty to the answer's UTF-8 bytes read from it. Keys come
// 20-60 ms apart, so the screen is quiet before each.
//
// Mouse report to pointer: a program shows the mouse's pointer as the glyph
// ♦ (INT 33h function 0Ah) and waits for a key; SGR reports move the mouse
// to one cell and another, and the time runs from the report written to the
// pointer's glyph read. Reports come 20-60 ms apart.
//
// Start-up: from fork to the end of the demo's first frame read from the pty.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "bios.h"
#include "console.h"
#include "runs.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace bench;
using namespace textscreen;

namespace {

constexpr int keys_a_round = 200;
constexpr int rounds = 3;
constexpr int startups = 15;

void answer_keys() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    console_clear_window();
    for (int k = 0; k < keys_a_round; ++k) {
        console_wait_key();
        console_move_cursor(1, 1);
        console_write(k % 2 ? "\xB1" : "\xB0"); // ▒ and ░
    }
    halt_program(0);
}

// The pointer a solid glyph of its own, whatever it covers.
constexpr uint16_t pointer_cell = 0x0E04; // ♦ in yellow on black
constexpr const char* pointer_glyph = "\xE2\x99\xA6";

void follow_mouse() {
    runtime_startup();
    console_startup();
    console_clear_window();
    mouse_reset();
    mouse_set_text_pointer(0x0000, pointer_cell);
    mouse_show();
    for (;;) console_wait_key(); // the pointer moves while the program waits
}

// A child on a new 80x25 pty; the parent reads its master itself.
struct Pty {
    pid_t pid = -1;
    int master = -1;
    std::string seen; // output not yet matched

    explicit Pty(void (*program)(), const char* path = nullptr) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        std::fflush(nullptr);
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) {
            std::perror("forkpty");
            std::exit(2);
        }
        if (pid == 0) {
            setenv("TERM", bench_term, 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            unsetenv("COLORTERM");
            if (path) {
                execl(path, path, static_cast<char*>(nullptr));
                _exit(127);
            }
            _exit(textscreen::host::run_in_terminal(program));
        }
    }
    ~Pty() {
        kill(pid, SIGTERM); // a program that has not ended yet
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
        close(master);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Reads until `text` has come (true), or 5 s pass, or the child ends.
    bool read_until(const std::string& text) {
        const double give_up = now_seconds() + 5;
        for (;;) {
            const size_t at = seen.find(text);
            if (at != std::string::npos) {
                seen.erase(0, at + text.size());
                return true;
            }
            pollfd p{master, POLLIN, 0};
            if (now_seconds() > give_up || poll(&p, 1, 5000) <= 0) return false;
            char buffer[65536];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            seen.append(buffer, static_cast<size_t>(n));
        }
    }
    void type(char c) { type(std::string_view(&c, 1)); }
    void type(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(master, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(p * static_cast<double>(values.size())))];
}

struct Spread {
    std::vector<double> values;
    void print(const char* what, const char* unit) const {
        std::printf("%-44s %7.2f %s (%.2f-%.2f over %zu rounds)\n", what, median(values), unit,
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()), values.size());
    }
};

// Rounds of `program` on a pty: once `ready` has come and the screen is
// quiet, each of keys_a_round inputs (input(k)) is sent 20-60 ms after the
// last answer, timed to its answer (answer(k)) read; the medians and p99s.
struct Answers {
    Spread medians, p99s;
    void print(const char* what) const {
        std::printf("%s (pty, %d of them 20-60 ms apart, a quiet screen):\n", what, keys_a_round);
        medians.print("  median", "ms");
        p99s.print("  p99", "ms");
    }
};

template <typename Input, typename Answer>
bool time_answers(std::mt19937& random, void (*program)(), const char* ready, Input input,
                  Answer answer, Answers* answers) {
    for (int round = 0; round < rounds; ++round) {
        Pty pty(program);
        if (!pty.read_until(ready)) {
            std::fprintf(stderr, "key_answer_bench: the program drew nothing\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // past the first frame
        pty.seen.clear();
        std::vector<double> latencies;
        for (int k = 0; k < keys_a_round; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 41));
            const double sent = now_seconds();
            pty.type(input(k));
            if (!pty.read_until(answer(k))) {
                std::fprintf(stderr, "key_answer_bench: no answer to input %d\n", k + 1);
                return false;
            }
            latencies.push_back((now_seconds() - sent) * 1e3);
        }
        answers->medians.values.push_back(median(latencies));
        answers->p99s.values.push_back(percentile(latencies, 0.99));
    }
    return true;
}

} // namespace

int main() {
    std::mt19937 random(21);
    Answers keys, mouse;
    // The first frame is on its way once its first move is read.
    if (!time_answers(
            random, answer_keys, "\x1b[H", [](int) { return std::string_view("x"); },
            [](int k) { return k % 2 ? "\xE2\x96\x92" : "\xE2\x96\x91"; }, &keys))
        return 1;
    keys.print("Key typed to the answer on the terminal");
    // The pointer shows in the middle first; then it goes from cell to cell.
    if (!time_answers(
            random, follow_mouse, pointer_glyph,
            [](int k) { return std::string_view(k % 2 ? "\x1b[<35;11;6M" : "\x1b[<35;51;16M"); },
            [](int) { return pointer_glyph; }, &mouse))
        return 1;
    mouse.print("Mouse report to the pointer drawn on the terminal");

    Spread startup;
    for (int run = 0; run < startups; ++run) {
        const double forked = now_seconds();
        Pty demo(nullptr, DEMO_PATH);
        // The first frame ends by hiding the cursor, as the demo has hidden it.
        if (!demo.read_until("\x1b[?25l")) {
            std::fprintf(stderr, "key_answer_bench: the demo drew no banner\n");
            return 1;
        }
        startup.values.push_back((now_seconds() - forked) * 1e3);
        demo.type('q');
    }
    std::printf("Start-up (pty, fork and exec to the demo's first whole frame):\n");
    startup.print("  median", "ms");
    return 0;
}
