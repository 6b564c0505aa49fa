// The shipped demo's recolouring loop against a bare loop of the same
// generator and one attribute store, in passes per second, measured in
// interleaved rounds.
//
// The demo is the binary the build ships (DEMO_PATH), run unchanged in a
// pseudo-terminal: its pass rate is read from outside, from its own keyboard
// poll counter (one poll a pass), through /proc. Each round takes it twice:
// while the display renders into the pty, and with the display thread and
// the keyboard watcher held by ptrace, so the loop runs alone as on a
// headless PC. The bare loop runs headless and in a pty, in this binary.
// Last, the system calls of the demo's loop thread per pass: strace attached
// to that thread of a running demo for a second, over the passes its poll
// counter rose by meanwhile.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
volatile uint32_t chain_result; // used, so the chain runs
uint32_t bare_passes;

// The demo's steps before its loop, then the bare loop for bare_passes.
void timed_bare() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    demo_before_loop();
    LoopResult result;
    result.start = now_seconds();
    bare_recolour_loop(bare_passes);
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

LoopResult chain(uint32_t passes) {
    LoopResult r;
    r.start = now_seconds();
    chain_result = multiply_chain(static_cast<uint32_t>(r.start * 1e6), passes);
    r.end = now_seconds();
    r.passes = passes;
    return r;
}

LoopResult headless_bare(uint32_t passes) {
    ResultPipe pipe;
    results = &pipe;
    bare_passes = passes;
    host::run_headless(timed_bare, host::PcSetup{});
    pipe.close_write();
    return receive(pipe);
}

LoopResult terminal_bare(uint32_t passes) {
    ResultPipe pipe;
    results = &pipe;
    bare_passes = passes;
    PtyChild pty(in_terminal(timed_bare));
    pipe.close_write();
    const LoopResult r = receive(pipe);
    pty.wait();
    return r;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "loop_bench: %s\n", what.c_str());
    std::exit(1);
}

// Where the demo binary keeps its poll counter: the symbol's value and size
// (nm), and whether the value is an offset from the load address (PIE).
struct Counter {
    uint64_t value = 0, size = 0;
    bool position_independent = false;
};

Counter find_poll_counter(const std::string& binary) {
    Counter counter;
    FILE* nm = popen(("nm -S -C --defined-only '" + binary + "'").c_str(), "r");
    if (!nm) fail("cannot run nm");
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        unsigned long long value = 0, size = 0;
        char type = 0;
        char name[400];
        if (std::sscanf(line, "%llx %llx %c %399s", &value, &size, &type, name) != 4) continue;
        const std::string n = name;
        const std::string wanted = "host_key_polls";
        if (n == wanted ||
            (n.size() > wanted.size() + 2 &&
             n.compare(n.size() - wanted.size() - 2, std::string::npos, "::" + wanted) == 0)) {
            counter.value = value;
            counter.size = size;
        }
    }
    pclose(nm);
    if (counter.size != 4 && counter.size != 8) fail("no poll counter in " + binary);
    std::ifstream elf(binary, std::ios::binary);
    char header[18] = {};
    elf.read(header, sizeof header);
    counter.position_independent = header[16] == 3; // e_type ET_DYN
    return counter;
}

// The address the binary was loaded at: its first mapping in /proc/pid/maps.
uint64_t load_address(pid_t pid, const std::string& binary) {
    char real[4096];
    if (!realpath(binary.c_str(), real)) fail("no " + binary);
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() < std::strlen(real) ||
            line.compare(line.size() - std::strlen(real), std::string::npos, real) != 0)
            continue;
        return std::strtoull(line.c_str(), nullptr, 16);
    }
    return 0;
}

std::vector<pid_t> threads_of(pid_t pid) {
    std::vector<pid_t> tids;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!dir) return tids;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') tids.push_back(std::atoi(entry->d_name));
    closedir(dir);
    return tids;
}

// The shipped demo in a pseudo-terminal, watched through its poll counter.
class ShippedDemo {
  public:
    ShippedDemo(const std::string& binary, const Counter& counter)
        : pty_([binary] {
              execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
              _exit(127);
          }) {
        size_ = counter.size;
        // The binary is mapped once exec is done, but its first mapping shows
        // before the loader has mapped the rest (the counter's page among
        // them), so a failed read here means "not yet". The counter stays 0
        // until the loop's first poll.
        for (int waited = 0; address_ == 0 || read_polls().value_or(0) == 0; ++waited) {
            if (waited > 5000) fail("the demo's loop never started");
            usleep(1000);
            const uint64_t base = load_address(pty_.pid(), binary);
            if (base != 0) address_ = counter.value + (counter.position_independent ? base : 0);
        }
    }

    std::optional<uint64_t> read_polls() {
        uint64_t value = 0;
        iovec local{&value, size_};
        iovec remote{reinterpret_cast<void*>(address_), size_};
        if (process_vm_readv(pty_.pid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(size_))
            return std::nullopt;
        return value;
    }

    uint64_t polls() {
        if (address_ == 0) return 0;
        const std::optional<uint64_t> value = read_polls();
        if (!value) fail(std::string("cannot read the demo's memory: ") + std::strerror(errno));
        return *value;
    }

    // Passes a second over `seconds`, from the counter's rise (it counts modulo
    // its width; a window holds far fewer polls than that).
    double rate(double seconds) {
        const uint64_t p0 = polls();
        const double t0 = now_seconds();
        usleep(static_cast<useconds_t>(seconds * 1e6));
        const uint64_t p1 = polls();
        const double t1 = now_seconds();
        uint64_t passes = p1 - p0;
        if (size_ == 4) passes &= 0xFFFFFFFFu;
        return static_cast<double>(passes) / (t1 - t0);
    }

    // Stops every thread but the program's (the main thread) with ptrace.
    void hold_others() {
        for (pid_t tid : threads_of(pty_.pid())) {
            if (tid == pty_.pid()) continue;
            if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0 ||
                ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0)
                fail(std::string("cannot hold the demo's threads: ") + std::strerror(errno));
            int status = 0;
            while (waitpid(tid, &status, __WALL) < 0 && errno == EINTR) {
            }
            held_.push_back(tid);
        }
    }

    void release_others() {
        for (pid_t tid : held_) ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        held_.clear();
    }

    pid_t pid() const { return pty_.pid(); }

    // Types a key: the loop ends, the demo halts and leaves the terminal.
    void stop() {
        pty_.type("q");
        pty_.wait();
    }

  private:
    PtyChild pty_;
    uint64_t address_ = 0, size_ = 0;
    std::vector<pid_t> held_;
};

struct DemoRates {
    double rendering = 0, held = 0;
};

// One run of the shipped demo: its rate while the display renders, then
// with the other threads held.
DemoRates shipped_demo(const std::string& binary, const Counter& counter, double seconds) {
    ShippedDemo demo(binary, counter);
    DemoRates rates;
    usleep(100'000); // past the first frames
    rates.rendering = demo.rate(seconds);
    demo.hold_others();
    rates.held = demo.rate(seconds);
    demo.release_others();
    demo.stop();
    return rates;
}

// The thread's tracer, from /proc (0 while none is attached).
pid_t tracer_of(pid_t tid) {
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10);
    return 0;
}

struct Syscalls {
    uint64_t calls = 0, passes = 0;
};

// strace on the demo's main thread (the loop's) over `seconds`; the calls are
// the lines of its log that are calls (not signals, not the thread's end).
Syscalls loop_syscalls(const std::string& binary, const Counter& counter, double seconds) {
    ShippedDemo demo(binary, counter);
    usleep(100'000); // past the first frames
    char log[] = "/tmp/loop_bench_strace_XXXXXX";
    const int fd = mkstemp(log);
    if (fd < 0) fail("cannot make a file for strace's log");
    close(fd);
    const std::string tid = std::to_string(demo.pid());
    const pid_t strace = fork();
    if (strace == 0) {
        execlp("strace", "strace", "-qq", "-e", "trace=all", "-o", log, "-p", tid.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int waited = 0; tracer_of(demo.pid()) != strace; ++waited) {
        int status = 0;
        if (waited > 5000 || waitpid(strace, &status, WNOHANG) == strace)
            fail("strace did not attach to the demo's loop thread");
        usleep(1000);
    }
    Syscalls result;
    const uint64_t p0 = demo.polls();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    result.passes = demo.polls() - p0;
    if (counter.size == 4) result.passes &= 0xFFFFFFFFu;
    kill(strace, SIGINT);
    int status = 0;
    while (waitpid(strace, &status, 0) < 0 && errno == EINTR) {
    }
    demo.stop();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0) ++result.calls;
    std::remove(log);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string demo = DEMO_PATH;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--demo") == 0 && i + 1 < argc) demo = argv[++i];
    }
    const Counter counter = find_poll_counter(demo);

    // Passes per bare run: about half a second.
    const LoopResult probe = headless_bare(20'000'000);
    const uint32_t passes = static_cast<uint32_t>(std::min(4e9, std::max(1e7, probe.rate() * 0.5)));
    const double seconds = static_cast<double>(passes) / probe.rate();

    std::vector<double> bare_h, bare_t, demo_h, demo_t, ratio_h, ratio_t, floor, chain_h;
    for (int round = 0; round < rounds; ++round) {
        const double bh = headless_bare(passes).rate();
        const double ch = chain(passes).rate();
        chain_h.push_back(ch);
        floor.push_back(bh / ch);
        const DemoRates d = shipped_demo(demo, counter, seconds);
        const double bt = terminal_bare(passes).rate();
        bare_h.push_back(bh);
        bare_t.push_back(bt);
        demo_h.push_back(d.held);
        demo_t.push_back(d.rendering);
        ratio_h.push_back(d.held / bh);
        ratio_t.push_back(d.rendering / bh);
    }
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        char text[32];
        std::snprintf(text, sizeof text, "%.3f-%.3f", v.front(), v.back());
        return std::string(text);
    };
    std::printf("Recolouring loop, million passes per second: medians of %d interleaved rounds\n"
                "(about %.2f s a measurement). The demo is %s, read through its poll counter.\n",
                rounds, seconds, demo.c_str());
    std::printf("%-34s %9s %9s %16s %12s\n", "", "bare loop", "demo", "demo / bare (h)", "spread");
    std::printf("%-34s %9.1f %9.1f %16.3f %12s\n", "headless (demo: other threads held)",
                median(bare_h) / 1e6, median(demo_h) / 1e6, median(ratio_h),
                spread(ratio_h).c_str());
    std::printf("%-34s %9.1f %9.1f %16.3f %12s\n", "display rendering into a pty",
                median(bare_t) / 1e6, median(demo_t) / 1e6, median(ratio_t),
                spread(ratio_t).c_str());
    std::printf("%-34s %9.1f %9s %16.3f %12s\n", "multiply chain alone (bare / chain)",
                median(chain_h) / 1e6, "", median(floor), spread(floor).c_str());
    std::printf("(ratios against the headless bare loop of the same round; target >= 0.95)\n");
    std::printf("figure: host demo loop / bare loop, alone: %.3f (%s)\n", median(ratio_h),
                spread(ratio_h).c_str());
    std::printf("figure: host demo loop / bare loop, display rendering: %.3f (%s)\n",
                median(ratio_t), spread(ratio_t).c_str());
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        std::printf("strace is not installed: no system call count\n");
        return 0;
    }
    const Syscalls calls = loop_syscalls(demo, counter, 1.0);
    std::printf(
        "System calls of the demo's loop thread (strace, 1 s): %llu in %.1f million "
        "passes, %.2g a pass (target 0)\n",
        static_cast<unsigned long long>(calls.calls), static_cast<double>(calls.passes) / 1e6,
        calls.passes ? static_cast<double>(calls.calls) / static_cast<double>(calls.passes) : 0.0);
    return 0;
}
