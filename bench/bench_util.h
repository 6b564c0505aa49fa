// What the benchmarks share: clocks, medians and spreads, running a piece of
// code in a child process whose terminal is a pseudo-terminal that the
// parent drains, DOSBox sessions at fixed cycles, and the text file the
// files benchmarks copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace bench {

double now_seconds();        // CLOCK_MONOTONIC, comparable across processes
double thread_cpu_seconds(); // CPU time of the calling thread

double median(std::vector<double> values);
double maximum(const std::vector<double>& values);
// "lowest-highest" with `digits` decimals.
std::string spread(std::vector<double> values, int digits);

// The terminal the benchmarks pretend to be.
constexpr const char* bench_term = "xterm-256color";

// A child running in a pseudo-terminal of 80x25 cells. Everything the child
// writes to its terminal is read (and counted, and optionally kept) by a
// thread of the parent, so the child never blocks on a full terminal.
class PtyChild {
  public:
    // Runs `body` in the child with TERM and a UTF-8 locale set; the child
    // ends with _exit(0) if `body` returns.
    explicit PtyChild(const std::function<void()>& body, bool keep_output = false);
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }
    // Types bytes at the terminal's keyboard.
    void type(const std::string& bytes);
    // Waits for the child to end; returns its exit status (or -1).
    int wait();
    uint64_t bytes_read() const { return bytes_.load(); }
    std::string output(); // what was kept so far

  private:
    void drain();
    pid_t pid_ = -1;
    int master_ = -1;
    bool keep_;
    std::atomic<uint64_t> bytes_{0};
    std::string kept_;
    std::atomic<bool> kept_busy_{false};
    std::thread drainer_;
    bool waited_ = false;
};

// A body for PtyChild: `program` run in the child's terminal as the system's
// programs run there; the child ends with 3 if it comes back (no terminal).
std::function<void()> in_terminal(void (*program)());

// A pipe from a child to the parent for fixed-size results.
struct ResultPipe {
    int fds[2] = {-1, -1};
    ResultPipe();
    ~ResultPipe();
    void send(const void* data, size_t size); // child
    bool receive(void* data, size_t size);    // parent; false at end of file
    void close_write();                       // parent, after the fork
};

// Peak resident set size (VmHWM) of a process, in KiB; -1 if unknown.
long peak_resident_kib(pid_t pid);

// A DOSBox session in `dir` (no blank in it): dosbox.conf for `cycles`
// fixed cycles, nothing but the CPU and the screen on; then `batch_file`
// (DOS's name, on C:, which is `dir`) run headless, bounded by `seconds`.
// False when DOSBox did not finish; its output is in dir/dosbox.log.
void write_dosbox_configuration(const std::string& dir, int cycles);
bool run_dosbox(const std::string& dir, const std::string& batch_file, int seconds);

// Lines of 0 to 120 printable characters with CR LF, from a fixed seed, to
// `bytes` at least, into the file at `path`.
void write_text_lines(const std::string& path, size_t bytes);

} // namespace bench
