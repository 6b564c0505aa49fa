#include "bench_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "runs.h"

namespace bench {

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string spread(std::vector<double> values, int digits) {
    if (values.empty()) return "none";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.*f-%.*f", digits, values.front(), digits, values.back());
    return text;
}

void write_dosbox_configuration(const std::string& dir, int cycles) {
    std::ofstream(dir + "/dosbox.conf") << "[sdl]\noutput=surface\n"
                                        << "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                                        << "[cpu]\ncore=normal\ncputype=auto\n"
                                        << "cycles=fixed " << cycles << "\n"
                                        << "[mixer]\nnosound=true\n"
                                        << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                                        << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
                                        << "[joystick]\njoysticktype=none\n"
                                        << "[serial]\nserial1=disabled\nserial2=disabled\n"
                                        << "[ipx]\nipx=false\n[dos]\nkeyboardlayout=none\n";
}

bool run_dosbox(const std::string& dir, const std::string& batch_file, int seconds) {
    const std::string command = "cd " + dir + " && HOME=" + dir +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 2 " +
                                std::to_string(seconds) + " dosbox -conf dosbox.conf -c 'mount c " +
                                dir + "' -c c: -c 'call " + batch_file +
                                "' -c exit >dosbox.log 2>&1";
    return std::system(command.c_str()) == 0;
}

void write_text_lines(const std::string& path, size_t bytes) {
    std::mt19937 random(2718);
    std::string text;
    text.reserve(bytes + 256);
    while (text.size() < bytes) {
        const size_t length = random() % 121;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(' ' + random() % 95);
        text += "\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
}

PtyChild::PtyChild(const std::function<void()>& body, bool keep_output) : keep_(keep_output) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    std::fflush(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
        std::perror("forkpty");
        std::exit(2);
    }
    if (pid_ == 0) {
        setenv("TERM", bench_term, 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("COLORTERM");
        body();
        _exit(0);
    }
    drainer_ = std::thread([this] { drain(); });
}

PtyChild::~PtyChild() {
    wait();
    if (drainer_.joinable()) drainer_.join();
    if (master_ >= 0) close(master_);
}

void PtyChild::drain() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // EIO once the child has closed the terminal
        bytes_ += static_cast<uint64_t>(n);
        if (keep_) {
            while (kept_busy_.exchange(true)) {
            }
            kept_.append(buffer, static_cast<size_t>(n));
            kept_busy_ = false;
        }
    }
}

std::string PtyChild::output() {
    while (kept_busy_.exchange(true)) {
    }
    std::string copy = kept_;
    kept_busy_ = false;
    return copy;
}

void PtyChild::type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

int PtyChild::wait() {
    if (waited_) return -1;
    waited_ = true;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

ResultPipe::ResultPipe() {
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
}

ResultPipe::~ResultPipe() {
    for (int fd : fds)
        if (fd >= 0) close(fd);
}

void ResultPipe::send(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fds[1], bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

bool ResultPipe::receive(void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fds[0], bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void ResultPipe::close_write() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
}

long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

std::function<void()> in_terminal(void (*program)()) {
    return [program] {
        textscreen::host::run_in_terminal(program);
        _exit(3);
    };
}

} // namespace bench
