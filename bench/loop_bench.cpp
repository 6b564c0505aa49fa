// The shipped demo's recolouring loop against a bare loop that shares nothing
// with the system, side by side on one processor, in interleaved rounds.
//
// The demo is the binary users run (by default the release preset's
// build/release/demo/demo, which scripts/demo.sh runs; --demo PATH, given
// again, measures several builds in the same rounds), run unchanged in a
// pseudo-terminal. Its yardsticks are independent_loop's bare loop (the
// generator's three draws and one byte store into a plain array) and its
// chain (the generator's three dependent steps alone), built from a source of
// their own with no header of the project. In each round all of them start
// at once, pinned to one processor (BENCH_CPU, or the last one this process
// may use), so that whatever the shared machine does meanwhile it does to
// all. Each one's passes are read from outside by name (nm, then /proc: the
// demo's keyboard poll counter, one poll a pass; the bare loop's pass count)
// and counted over its loop thread's own processor time (schedstat), so the
// share the scheduler gives each program does not enter. Two windows a
// round: while the demo's display renders into the pty, then with the
// demo's other threads held by ptrace, so that its loop runs alone as on a
// headless PC. Last, the system calls of the demo's loop thread per pass:
// strace attached to that thread of a running demo for a second.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_util.h"

using namespace bench;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "loop_bench: %s\n", what.c_str());
    std::exit(1);
}

// Where a binary keeps a counter: the symbol's value and size (nm), and
// whether the value is an offset from the load address (PIE).
struct Counter {
    uint64_t value = 0, size = 0;
    bool position_independent = false;
};

// `wanted` is matched whole or as the last part of a qualified name.
Counter find_counter(const std::string& binary, const std::string& wanted) {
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
        if (n == wanted ||
            (n.size() > wanted.size() + 2 &&
             n.compare(n.size() - wanted.size() - 2, std::string::npos, "::" + wanted) == 0)) {
            counter.value = value;
            counter.size = size;
        }
    }
    pclose(nm);
    if (counter.size != 4 && counter.size != 8) fail("no " + wanted + " in " + binary);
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

// Processor time a thread has had, in nanoseconds (schedstat's first field).
uint64_t cpu_nanoseconds(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                     "/schedstat");
    unsigned long long ns = 0;
    if (!(in >> ns)) fail("cannot read the processor time of thread " + std::to_string(tid));
    return ns;
}

struct Sample {
    uint64_t passes = 0, cpu_ns = 0;
};

// A running program whose loop is watched: its counter, read through /proc,
// and its main thread's processor time (the loop runs on the main thread).
class Watched {
  public:
    void attach(pid_t pid, const std::string& binary, const Counter& counter) {
        pid_ = pid;
        size_ = counter.size;
        // The binary is mapped once exec is done, but its first mapping shows
        // before the loader has mapped the rest (the counter's page among
        // them), so a failed read here means "not yet". The counter stays 0
        // until the loop's first pass (or chunk of passes).
        for (int waited = 0; address_ == 0 || read().value_or(0) == 0; ++waited) {
            if (waited > 5000) fail(binary + ": the loop never started");
            usleep(1000);
            const uint64_t base = load_address(pid, binary);
            if (base != 0) address_ = counter.value + (counter.position_independent ? base : 0);
        }
    }

    uint64_t passes() {
        const std::optional<uint64_t> value = read();
        if (!value) fail(std::string("cannot read a program's memory: ") + std::strerror(errno));
        return *value;
    }

    Sample sample() { return {passes(), cpu_nanoseconds(pid_, pid_)}; }

    // Passes a second of the loop thread's processor time between two samples
    // (a counter of 4 bytes counts modulo 2^32; a window holds far fewer).
    double rate(const Sample& a, const Sample& b) const {
        uint64_t passes = b.passes - a.passes;
        if (size_ == 4) passes &= 0xFFFFFFFFu;
        return b.cpu_ns > a.cpu_ns
                   ? static_cast<double>(passes) / (static_cast<double>(b.cpu_ns - a.cpu_ns) * 1e-9)
                   : 0;
    }

    pid_t pid() const { return pid_; }

  private:
    std::optional<uint64_t> read() {
        uint64_t value = 0;
        iovec local{&value, size_};
        iovec remote{reinterpret_cast<void*>(address_), size_};
        if (process_vm_readv(pid_, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(size_))
            return std::nullopt;
        return value;
    }

    pid_t pid_ = -1;
    uint64_t address_ = 0, size_ = 0;
};

// A shipped demo in a pseudo-terminal, as users run it.
class ShippedDemo {
  public:
    ShippedDemo(const std::string& binary)
        : pty_([binary] {
              execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
              _exit(127);
          }) {}

    void attach(const std::string& binary, const Counter& counter) {
        loop.attach(pty_.pid(), binary, counter);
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

    // Types a key: the loop ends, the demo halts and leaves the terminal.
    void stop() {
        pty_.type("q");
        pty_.wait();
    }

    Watched loop;

  private:
    PtyChild pty_;
    std::vector<pid_t> held_;
};

// independent_loop in one of its modes, its output thrown away.
class IndependentLoop {
  public:
    IndependentLoop(const std::string& binary, const char* mode) {
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ < 0) fail("cannot fork");
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
            }
            execl(binary.c_str(), binary.c_str(), mode, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void attach(const std::string& binary, const Counter& counter) {
        loop.attach(pid_, binary, counter);
    }

    void stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("independent_loop failed");
    }

    Watched loop;

  private:
    pid_t pid_ = -1;
};

// Rates of each watched loop over one window of `seconds`.
std::vector<double> window(const std::vector<Watched*>& loops, double seconds) {
    std::vector<Sample> before;
    for (Watched* w : loops) before.push_back(w->sample());
    usleep(static_cast<useconds_t>(seconds * 1e6));
    std::vector<double> rates;
    for (size_t i = 0; i < loops.size(); ++i)
        rates.push_back(loops[i]->rate(before[i], loops[i]->sample()));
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
    ShippedDemo demo(binary);
    demo.attach(binary, counter);
    usleep(100'000); // past the first frames
    char log[] = "/tmp/loop_bench_strace_XXXXXX";
    const int fd = mkstemp(log);
    if (fd < 0) fail("cannot make a file for strace's log");
    close(fd);
    const pid_t pid = demo.loop.pid();
    const std::string tid = std::to_string(pid);
    const pid_t strace = fork();
    if (strace == 0) {
        execlp("strace", "strace", "-qq", "-e", "trace=all", "-o", log, "-p", tid.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int waited = 0; tracer_of(pid) != strace; ++waited) {
        int status = 0;
        if (waited > 5000 || waitpid(strace, &status, WNOHANG) == strace)
            fail("strace did not attach to the demo's loop thread");
        usleep(1000);
    }
    Syscalls result;
    const uint64_t p0 = demo.loop.passes();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    result.passes = demo.loop.passes() - p0;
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

// Pins this process, and so every program it starts, to one processor.
int pin_to_one_processor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) fail("cannot read the processors");
    int cpu = -1;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &allowed)) cpu = i;
    if (const char* wanted = std::getenv("BENCH_CPU")) {
        char* end = nullptr;
        const long n = std::strtol(wanted, &end, 10);
        if (*wanted == '\0' || *end != '\0' || n < 0 || n >= CPU_SETSIZE || !CPU_ISSET(n, &allowed))
            fail("BENCH_CPU: the number of a processor this process may use");
        cpu = static_cast<int>(n);
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) fail("cannot pin to a processor");
    return cpu;
}

std::string spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[32];
    std::snprintf(text, sizeof text, "%.3f-%.3f", v.front(), v.back());
    return text;
}

// The chain's pass is three multiply-adds, each waiting for the one before:
// 3 cycles for the multiply and 1 for the add on today's x86-64 processors.
constexpr double chain_cycles = 12;

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    double seconds = 1.0;
    std::vector<std::string> demos;
    std::string independent = INDEPENDENT_LOOP_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::clamp(std::atof(argv[++i]), 0.1, 10.0);
        else if (a == "--demo" && i + 1 < argc)
            demos.push_back(argv[++i]);
        else
            fail("usage: loop_bench [--demo PATH]... [--rounds N] [--seconds S]");
    }
    if (demos.empty()) demos.push_back(SHIPPED_DEMO_PATH);
    for (const std::string& d : demos)
        if (access(d.c_str(), X_OK) != 0)
            fail("no demo at " + d +
                 " (the shipped one: cmake --preset release && cmake --build --preset demo)");
    const int cpu = pin_to_one_processor();
    std::vector<Counter> counters;
    for (const std::string& d : demos) counters.push_back(find_counter(d, "host_key_polls"));
    const Counter independent_counter = find_counter(independent, "independent_loop_passes");

    // [demo][round]
    const size_t n = demos.size();
    std::vector<std::vector<double>> alone(n), rendering(n), alone_ratio(n), rendering_ratio(n),
        alone_cycles(n);
    std::vector<double> bare_rates, chain_rates, bare_cycles;
    for (int round = 0; round < rounds; ++round) {
        IndependentLoop bare(independent, "bare"), chain(independent, "chain");
        std::vector<std::unique_ptr<ShippedDemo>> running;
        for (const std::string& d : demos) running.push_back(std::make_unique<ShippedDemo>(d));
        bare.attach(independent, independent_counter);
        chain.attach(independent, independent_counter);
        std::vector<Watched*> loops{&bare.loop, &chain.loop};
        for (size_t i = 0; i < n; ++i) {
            running[i]->attach(demos[i], counters[i]);
            loops.push_back(&running[i]->loop);
        }
        usleep(100'000); // past the demos' first frames
        const std::vector<double> r = window(loops, seconds);
        for (auto& d : running) d->hold_others();
        const std::vector<double> h = window(loops, seconds);
        for (auto& d : running) d->release_others();
        for (auto& d : running) d->stop();
        bare.stop();
        chain.stop();
        // The bare loop and the chain ran through both windows alike.
        const double bare_rate = (r[0] + h[0]) / 2, chain_rate = (r[1] + h[1]) / 2;
        bare_rates.push_back(bare_rate);
        chain_rates.push_back(chain_rate);
        bare_cycles.push_back(chain_cycles * chain_rate / bare_rate);
        for (size_t i = 0; i < n; ++i) {
            rendering[i].push_back(r[2 + i]);
            alone[i].push_back(h[2 + i]);
            rendering_ratio[i].push_back(r[2 + i] / r[0]);
            alone_ratio[i].push_back(h[2 + i] / h[0]);
            alone_cycles[i].push_back(chain_cycles * h[1] / h[2 + i]);
        }
    }

    std::printf("Recolouring loop: medians of %d rounds, all programs side by side on processor "
                "%d,\nrates in million passes per second of the loop thread's own processor time "
                "(%.1f s windows).\n",
                rounds, cpu, seconds);
    std::printf("  bare loop (independent_loop bare): %.1f, %.2f cycles a pass (%s)\n",
                median(bare_rates) / 1e6, median(bare_cycles), spread(bare_cycles).c_str());
    std::printf("  chain alone (independent_loop chain): %.1f, %.0f cycles a pass by definition\n",
                median(chain_rates) / 1e6, chain_cycles);
    for (size_t i = 0; i < n; ++i) {
        std::printf("demo %s\n", demos[i].c_str());
        std::printf("  alone (other threads held): %.1f, %.2f cycles a pass (%s); / bare loop "
                    "%.3f (%s)\n",
                    median(alone[i]) / 1e6, median(alone_cycles[i]),
                    spread(alone_cycles[i]).c_str(), median(alone_ratio[i]),
                    spread(alone_ratio[i]).c_str());
        std::printf("  display rendering into the pty: %.1f; / bare loop %.3f (%s)\n",
                    median(rendering[i]) / 1e6, median(rendering_ratio[i]),
                    spread(rendering_ratio[i]).c_str());
    }
    std::printf("(cycles counted against the chain's 12; ratios against the bare loop's rate in "
                "the same window; target >= 0.97)\n");
    // The figures are the first demo's: the shipped one unless named.
    std::printf("figure: host demo loop / independent bare loop, alone: %.3f (%s)\n",
                median(alone_ratio[0]), spread(alone_ratio[0]).c_str());
    std::printf("figure: host demo loop / independent bare loop, display rendering: %.3f (%s)\n",
                median(rendering_ratio[0]), spread(rendering_ratio[0]).c_str());
    std::printf("figure: host cycles a pass, demo alone / bare loop: %.2f / %.2f\n",
                median(alone_cycles[0]), median(bare_cycles));
    std::printf(
        "figure: host demo loop, million passes a processor second, alone: %.0f (%.0f-%.0f)\n",
        median(alone[0]) / 1e6, *std::min_element(alone[0].begin(), alone[0].end()) / 1e6,
        maximum(alone[0]) / 1e6);
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        std::printf("strace is not installed: no system call count\n");
        return 0;
    }
    const Syscalls calls = loop_syscalls(demos[0], counters[0], 1.0);
    std::printf(
        "System calls of the demo's loop thread (strace, 1 s): %llu in %.1f million "
        "passes, %.2g a pass (target 0)\n",
        static_cast<unsigned long long>(calls.calls), static_cast<double>(calls.passes) / 1e6,
        calls.passes ? static_cast<double>(calls.calls) / static_cast<double>(calls.passes) : 0.0);
    return 0;
}
