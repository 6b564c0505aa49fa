// Latency of a key: from its bytes arriving on the pseudo-terminal to
// console_key_waiting answering true while the demo's loop runs flat out;
// and the peak resident size of the demo itself running in a pty.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "console.h"
#include "demo.h"
#include "runs.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace bench;
using namespace textscreen;

namespace {

ResultPipe* results = nullptr;
int keys_to_take = 0;

// The demo's loop, ended by each key in turn: the time it saw the key goes
// back to the parent, then the key is taken.
void answer_keys() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    demo_before_loop();
    for (int k = 0; k < keys_to_take; ++k) {
        recolour_until_key();
        const double seen = now_seconds();
        results->send(&seen, sizeof seen);
        console_wait_key();
    }
    halt_program(0);
}

void latency(int keys) {
    ResultPipe pipe;
    results = &pipe;
    keys_to_take = keys;
    PtyChild pty(in_terminal(answer_keys));
    pipe.close_write();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the front opens
    std::mt19937 random(99);
    std::vector<double> waits;
    for (int k = 0; k < keys; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 8000));
        const double typed = now_seconds();
        pty.type("x");
        double seen = 0;
        if (!pipe.receive(&seen, sizeof seen)) {
            std::fprintf(stderr, "the key child ended early\n");
            std::exit(1);
        }
        waits.push_back(seen - typed);
    }
    pty.wait();
    std::printf("Key latency, pty to console_key_waiting, %d keys while the loop runs and the "
                "display renders:\n  median %.3f ms, max %.3f ms   (targets: < 1 ms, < 20 ms)\n",
                keys, median(waits) * 1e3, maximum(waits) * 1e3);
}

void memory(const char* demo, double seconds) {
    PtyChild pty([demo] {
        execl(demo, demo, static_cast<char*>(nullptr));
        _exit(127);
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long kib = peak_resident_kib(pty.pid());
    pty.type("q");
    const int status = pty.wait();
    std::printf("Peak resident size of the demo in a pty after %.1f s: %.2f MiB (VmHWM %ld KiB; "
                "target < 6 MiB)%s\n",
                seconds, static_cast<double>(kib) / 1024, kib,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  [demo did not end with 0]");
}

} // namespace

int main(int argc, char** argv) {
    int keys = 300;
    const char* demo = DEMO_PATH;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--keys") == 0)
            keys = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--demo") == 0)
            demo = argv[++i];
    }
    latency(keys);
    memory(demo, 2.0);
    return 0;
}
