// How soon the terminal shows a program's answer to a key, and how soon the
// demo's first whole frame is there after exec, both in a pseudo-terminal.
//
// Key to answer: a program waits for a key and answers each by writing one
// cell, alternately the glyphs ░ and ▒; the time runs from the key's byte
// written to the pty to the answer's UTF-8 bytes read from it. Keys come
// 20-60 ms apart, so the screen is quiet before each.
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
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
    void type(char c) {
        while (write(master, &c, 1) < 0 && errno == EINTR) {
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

} // namespace

int main() {
    std::mt19937 random(21);
    Spread medians, p99s;
    for (int round = 0; round < rounds; ++round) {
        Pty pty(answer_keys);
        if (!pty.read_until("\x1b[H")) { // the first frame is on its way
            std::fprintf(stderr, "key_answer_bench: the program drew nothing\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // past the first frame
        pty.seen.clear();
        std::vector<double> latencies;
        for (int k = 0; k < keys_a_round; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 41));
            const double typed = now_seconds();
            pty.type('x');
            if (!pty.read_until(k % 2 ? "\xE2\x96\x92" : "\xE2\x96\x91")) {
                std::fprintf(stderr, "key_answer_bench: no answer to key %d\n", k + 1);
                return 1;
            }
            latencies.push_back((now_seconds() - typed) * 1e3);
        }
        medians.values.push_back(median(latencies));
        p99s.values.push_back(percentile(latencies, 0.99));
    }
    std::printf("Key typed to the answer on the terminal (pty, %d keys 20-60 ms apart, a quiet "
                "screen):\n",
                keys_a_round);
    medians.print("  median", "ms");
    p99s.print("  p99", "ms");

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
