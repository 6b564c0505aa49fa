// The demo's recolouring loop against a bare loop of the same generator and
// one attribute store: passes per second on the headless PC and while the
// terminal display renders into a pseudo-terminal, measured in interleaved
// rounds; then the system calls the loop's thread makes per pass (strace).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bare_loop.h"
#include "bench_util.h"
#include "console.h"
#include "demo.h"
#include "pc.h"
#include "runs.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace bench;
using namespace textscreen;

namespace {

struct LoopResult {
    double start = 0, end = 0;
    uint64_t passes = 0;
    double rate() const { return end > start ? static_cast<double>(passes) / (end - start) : 0; }
};

ResultPipe* results = nullptr;
LoopResult result;
ExitHook unit_hook;
uint32_t bare_passes;
void (*bare_loop)(uint32_t) = bare_recolour_loop;
host::PcState end_state;

void start_up() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
}

// Runs as the demo halts, right after its loop saw the key.
void on_demo_halt() {
    result.end = now_seconds();
    host::pc_capture_state(&end_state);
    result.passes = end_state.key_polls - 1; // the last poll found the key
    exit_hook = unit_hook;
    results->send(&result, sizeof result);
}

void timed_demo() {
    start_up();
    unit_hook = exit_hook;
    exit_hook = on_demo_halt;
    result.start = now_seconds();
    demo_body();
}

void timed_bare() {
    start_up();
    demo_fill_banner();
    seed_random_from_clock();
    hide_cursor();
    result.start = now_seconds();
    bare_loop(bare_passes);
    result.end = now_seconds();
    result.passes = bare_passes;
    results->send(&result, sizeof result);
    halt_program(0);
}

LoopResult receive(ResultPipe& pipe) {
    LoopResult r;
    if (!pipe.receive(&r, sizeof r)) {
        std::fprintf(stderr, "a benchmark child sent no result\n");
        std::exit(1);
    }
    return r;
}

LoopResult headless_demo(uint32_t passes) {
    ResultPipe pipe;
    results = &pipe;
    host::PcSetup setup;
    setup.keys = {host::ScriptedKey{passes + 1, 0x1071, false}};
    host::run_headless(timed_demo, setup);
    pipe.close_write();
    return receive(pipe);
}

LoopResult headless_bare(uint32_t passes, void (*loop)(uint32_t) = bare_recolour_loop) {
    bare_loop = loop;
    ResultPipe pipe;
    results = &pipe;
    bare_passes = passes;
    host::run_headless(timed_bare, host::PcSetup{});
    pipe.close_write();
    return receive(pipe);
}

void run_on_terminal(void (*program)()) {
    host::run_in_terminal(program);
    _exit(3);
}

// The demo in a pseudo-terminal, stopped by a key typed after `seconds`.
LoopResult terminal_demo(double seconds, pid_t* child = nullptr) {
    ResultPipe pipe;
    results = &pipe;
    PtyChild pty([] { run_on_terminal(timed_demo); });
    if (child) *child = pty.pid();
    pipe.close_write();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    pty.type("q");
    const LoopResult r = receive(pipe);
    pty.wait();
    return r;
}

LoopResult terminal_bare(uint32_t passes, pid_t* child = nullptr) {
    ResultPipe pipe;
    results = &pipe;
    bare_passes = passes;
    PtyChild pty([] { run_on_terminal(timed_bare); });
    if (child) *child = pty.pid();
    pipe.close_write();
    const LoopResult r = receive(pipe);
    pty.wait();
    return r;
}

// One measurement, for strace: prints the child's pid and the passes.
int run_one(const std::string& kind, double amount) {
    LoopResult r;
    pid_t child = 0;
    if (kind == "headless-demo")
        r = headless_demo(static_cast<uint32_t>(amount));
    else if (kind == "terminal-demo")
        r = terminal_demo(amount, &child);
    else
        return 2;
    std::printf("%d %" PRIu64 "\n", static_cast<int>(child), r.passes);
    return 0;
}

// Syscalls in a strace log, per process (thread) id; resumptions, signals and
// exits are not calls.
std::map<int, uint64_t> count_calls(const std::string& log) {
    std::map<int, uint64_t> calls;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("resumed>") != std::string::npos || line.find("+++") != std::string::npos ||
            line.find("---") != std::string::npos)
            continue;
        calls[std::atoi(line.c_str())] += 1;
    }
    return calls;
}

struct Traced {
    uint64_t passes = 0;
    uint64_t calls = 0; // of the loop's process (headless) or thread (terminal)
};

bool traced(const std::string& kind, double amount, Traced* out) {
    char log[] = "/tmp/loop_bench_strace_XXXXXX";
    const int fd = mkstemp(log);
    if (fd < 0) return false;
    close(fd);
    const std::string command = "strace -f -qq -o " + std::string(log) + " /proc/" +
                                std::to_string(getpid()) + "/exe --one " + kind + " " +
                                std::to_string(amount);
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    int child = 0;
    unsigned long long passes = 0;
    const bool ok = std::fscanf(p, "%d %llu", &child, &passes) == 2;
    if (pclose(p) != 0 || !ok) {
        unlink(log);
        return false;
    }
    const auto calls = count_calls(log);
    unlink(log);
    out->passes = passes;
    out->calls = 0;
    if (kind == "terminal-demo") {
        const auto it = calls.find(child);
        out->calls = it == calls.end() ? 0 : it->second;
    } else {
        for (const auto& [pid, n] : calls) out->calls += n;
    }
    return true;
}

void report_syscalls() {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        std::printf("\nstrace is not installed: no system call counts\n");
        return;
    }
    std::printf("\nSystem calls per pass (strace -f; difference of a short and a long run, so\n"
                "start-up and ending cancel out)\n");
    std::printf("%-22s %14s %14s %12s %14s\n", "", "passes short", "passes long", "calls diff",
                "calls / pass");
    struct Case {
        const char* label;
        const char* kind;
        double short_amount, long_amount;
    } cases[] = {{"headless (all procs)", "headless-demo", 1e6, 1e8},
                 {"terminal (loop thread)", "terminal-demo", 0.3, 1.2}};
    for (const Case& c : cases) {
        Traced a, b;
        if (!traced(c.kind, c.short_amount, &a) || !traced(c.kind, c.long_amount, &b)) {
            std::printf("%-22s strace failed\n", c.label);
            continue;
        }
        const double diff = static_cast<double>(b.calls) - static_cast<double>(a.calls);
        const double per_pass =
            diff / (static_cast<double>(b.passes) - static_cast<double>(a.passes));
        std::printf("%-22s %14" PRIu64 " %14" PRIu64 " %12.0f %14.2g\n", c.label, a.passes,
                    b.passes, diff, per_pass);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0)
        return run_one(argv[2], std::atof(argv[3]));
    int rounds = 5;
    bool syscalls = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--no-syscalls") == 0) syscalls = false;
    }

    // Passes per run: about half a second of the bare loop.
    const LoopResult probe = headless_bare(20'000'000);
    const uint32_t passes = static_cast<uint32_t>(std::min(4e9, std::max(1e7, probe.rate() * 0.5)));
    const double seconds = static_cast<double>(passes) / probe.rate();

    std::vector<double> bare_h, demo_h, bare_t, demo_t, ratio_h, ratio_t, pass_h;
    for (int round = 0; round < rounds; ++round) {
        const double bh = headless_bare(passes).rate();
        const double dh = headless_demo(passes).rate();
        pass_h.push_back(headless_bare(passes, counted_recolour_loop).rate() / bh);
        const double bt = terminal_bare(passes).rate();
        const double dt = terminal_demo(seconds).rate();
        bare_h.push_back(bh);
        demo_h.push_back(dh);
        bare_t.push_back(bt);
        demo_t.push_back(dt);
        ratio_h.push_back(dh / bh);
        ratio_t.push_back(dt / bh);
    }
    std::printf("Recolouring loop, million passes per second (median of %d interleaved rounds,\n"
                "%u passes or %.2f s a run)\n",
                rounds, passes, seconds);
    std::printf("%-26s %10s %10s %22s\n", "", "bare loop", "demo loop", "demo / headless bare");
    std::printf("%-26s %10.1f %10.1f %22.3f\n", "headless PC", median(bare_h) / 1e6,
                median(demo_h) / 1e6, median(ratio_h));
    std::printf("%-26s %10.1f %10.1f %22.3f\n", "display into a pty", median(bare_t) / 1e6,
                median(demo_t) / 1e6, median(ratio_t));
    std::printf("%-26s %21s %22.3f\n", "demo pass, no key poll", "", median(pass_h));
    std::printf("(targets: headless >= 0.9, display >= 0.85 of the headless bare loop)\n");
    if (syscalls) report_syscalls();
    return 0;
}
