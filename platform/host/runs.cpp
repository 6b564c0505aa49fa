// runs.h: a headless run's child process and the record it leaves; a run in
// the terminal.
#include "runs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

#include <textscreen/headless.h>

#include "drive.h"
#include "front.h"

namespace textscreen::host {

namespace {

// How a headless child's program ended, as its record says.
enum class Ending : uint8_t { none, ended, stuck, over_limit, threw, crashed };

// What a headless child leaves for its caller, in memory the two share (the
// caller makes it before the fork and reads it once the child has ended,
// however it ended). `ending` is set once the end state is whole, and
// has_checkpoint once the checkpoint is: a child that dies while writing
// one leaves it out. The frames follow the record.
struct RunRecord {
    std::atomic<Ending> ending{Ending::none};
    uint8_t exit_code = 0;
    int crash_signal = 0;
    char thrown[512] = {};
    PcState state{};
    std::atomic<bool> has_checkpoint{false};
    PcState checkpoint{};
    std::atomic<uint32_t> frame_count{0};
    bool frames_cut = false;
};
static_assert(std::atomic<Ending>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the record is shared between processes and written by a signal handler");

constexpr size_t frames_offset =
    (sizeof(RunRecord) + alignof(ScreenImage) - 1) / alignof(ScreenImage) * alignof(ScreenImage);

// The shared mapping of a record with room for `frames` frames.
struct SharedRecord {
    RunRecord* record = nullptr;
    size_t size = 0;
};

std::string map_record(size_t frames, SharedRecord* shared) {
    // Anonymous shared memory, named for whoever looks at the process's maps.
    const int fd = memfd_create("textscreen-run", MFD_CLOEXEC);
    if (fd < 0) return std::string("cannot make the run's record: ") + std::strerror(errno);
    const size_t size = frames_offset + frames * sizeof(ScreenImage);
    void* data = ftruncate(fd, static_cast<off_t>(size)) == 0
                     ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    const int saved = errno;
    close(fd);
    if (data == MAP_FAILED)
        return std::string("cannot map the run's record: ") + std::strerror(saved);
    shared->record = ::new (data) RunRecord;
    shared->size = size;
    return "";
}

ScreenImage* frames_of(RunRecord* record) {
    return reinterpret_cast<ScreenImage*>(reinterpret_cast<char*>(record) + frames_offset);
}

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT};

// What the child of a headless run keeps: set afresh in the child
// (reset_child), before the program starts. `record` is null outside a
// headless run; `pid` tells the run's child from processes it forks, which
// inherit all this and must leave the record alone.
struct HeadlessChild {
    RunRecord* record = nullptr;
    pid_t pid = 0;
    const std::function<void()>* program = nullptr;
    size_t frames_wanted = 0;
    struct sigaction crash_actions[std::size(crash_signals)] = {}; // replaced by on_crash
};
HeadlessChild child;

bool in_run_child() {
    return child.record != nullptr && getpid() == child.pid;
}

void take_frame() {
    if (!in_run_child()) return;
    RunRecord& r = *child.record;
    const uint32_t count = r.frame_count.load();
    if (count >= child.frames_wanted) {
        r.frames_cut = true;
        return;
    }
    pc_capture_screen(::new (&frames_of(&r)[count]) ScreenImage);
    r.frame_count.store(count + 1);
}

// The end of the run's child: its record, what it printed, and no return
// into the caller's code. The first end counts (an exit() in the ending); a
// process the program forked that runs on into the program's end leaves the
// record alone.
[[noreturn]] void hand_back(Ending ending, uint8_t exit_code) {
    RunRecord& r = *child.record;
    if (in_run_child() && r.ending.load() == Ending::none) {
        pc_capture_state(&r.state);
        r.exit_code = exit_code;
        r.ending.store(ending);
    }
    std::fflush(nullptr);
    _exit(0);
}

void end_program(uint8_t exit_code, bool stuck) {
    hand_back(stuck ? Ending::stuck : Ending::ended, exit_code);
}

void end_over_limit() {
    hand_back(Ending::over_limit, 0);
}

// exit() from the program: its status is the exit code. In a process the
// program forked, exit() goes on as it would.
void end_on_exit(int status, void*) {
    if (in_run_child()) hand_back(Ending::ended, static_cast<uint8_t>(status));
}

// The exception being handled, as its type and what() say.
void describe_exception(char* text, size_t size) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    int failed = 0;
    char* demangled = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &failed) : nullptr;
    const char* name = demangled ? demangled : type ? type->name() : "an exception";
    try {
        throw;
    } catch (const std::exception& e) {
        std::snprintf(text, size, "%s: %s", name, e.what());
    } catch (...) {
        std::snprintf(text, size, "%s", name);
    }
    std::free(demangled);
}

void run_child_program() {
    try {
        (*child.program)();
    } catch (...) {
        describe_exception(child.record->thrown, sizeof child.record->thrown);
        hand_back(Ending::threw, 0);
    }
}

// A crash of the program: records the PC's state as the crash left it
// (copies into the record, no allocation, no lock), then the signal goes
// on to the action it replaced, as if it had not been there: a fault happens
// again on return, a signal sent is sent again.
void on_crash(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    size_t which = 0;
    while (crash_signals[which] != signal) ++which;
    if (in_run_child() && child.record->ending.load() == Ending::none) {
        pc_capture_state(&child.record->state);
        child.record->crash_signal = signal;
        child.record->ending.store(Ending::crashed);
    }
    sigaction(signal, &child.crash_actions[which], nullptr);
    if (info->si_code <= 0) raise(signal); // sent, not a fault: delivered once this returns
    errno = saved;
}

// The crash handler may run on a stack that has overflowed: the thread's
// own signal stack if it has one, else this.
void give_thread_a_signal_stack() {
    static char stack[64 * 1024];
    stack_t now{};
    if (sigaltstack(nullptr, &now) == 0 && !(now.ss_flags & SS_DISABLE)) return;
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = sizeof stack;
    sigaltstack(&ss, nullptr);
}

void take_crashes() {
    give_thread_a_signal_stack();
    for (size_t i = 0; i < std::size(crash_signals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_crash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(crash_signals[i], &action, &child.crash_actions[i]);
    }
}

// The run's child, from the fork on: a process group of its own, which the
// caller ends with the run; death with the caller; then the program.
[[noreturn]] void start_child(pid_t caller, RunRecord* record, size_t frames_wanted,
                              const std::function<void()>* program, const PcSetup& setup,
                              const FrameWatch& watch, const RunLimits& limits) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != caller) _exit(0); // the caller has died already
    // A group of its own is in the terminal's background: writing to the
    // terminal, or reading it, must not stop the run.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    child = HeadlessChild{};
    child.record = record;
    child.pid = getpid();
    child.program = program;
    child.frames_wanted = frames_wanted;
    on_exit(end_on_exit, nullptr);
    take_crashes();
    pc_reset(setup, true);
    pc_set_headless_end(end_program);
    pc_set_watches(watch.every_polls, watch.every_milliseconds, take_frame);
    pc_set_limits(limits.polls, limits.milliseconds, end_over_limit);
    pc_run(run_child_program);
}

// What the record and the child's status say of the run.
void read_record(const RunRecord& r, size_t frames_wanted, int status, HeadlessResult* result) {
    const Ending ending = r.ending.load();
    if (ending != Ending::none) result->state = std::make_unique<PcState>(r.state);
    if (r.has_checkpoint.load()) result->checkpoint = std::make_unique<PcState>(r.checkpoint);
    const ScreenImage* frames = frames_of(const_cast<RunRecord*>(&r));
    result->frames.assign(frames, frames + std::min<size_t>(r.frame_count.load(), frames_wanted));
    result->frames_cut = r.frames_cut;
    result->ended = ending == Ending::ended;
    result->stuck = ending == Ending::stuck;
    result->over_limit = ending == Ending::over_limit;
    if (result->ended) result->exit_code = r.exit_code;
    if (ending == Ending::threw) result->thrown = r.thrown;
    if (ending == Ending::crashed) result->signal = r.crash_signal;
    if (WIFSIGNALED(status)) {
        result->ended = result->stuck = result->over_limit = false;
        result->signal = WTERMSIG(status);
    } else if (ending == Ending::none && WIFEXITED(status)) {
        // The process ended itself (_exit, or a program it became): its
        // status, and no screen.
        result->ended = true;
        result->exit_code = WEXITSTATUS(status);
    }
}

} // namespace

HeadlessResult run_headless(const std::function<void()>& program, const PcSetup& setup,
                            const FrameWatch& watch, const RunLimits& limits) {
    HeadlessResult result;
    const size_t frames_wanted = std::min(watch.max_frames, frames_kept_at_most);
    SharedRecord shared;
    result.not_run = map_record(frames_wanted, &shared);
    if (!result.not_run.empty()) return result;
    std::fflush(nullptr);
    const pid_t caller = getpid();
    const pid_t child_pid = fork();
    if (child_pid < 0) {
        result.not_run = std::string("cannot fork: ") + std::strerror(errno);
        munmap(shared.record, shared.size);
        return result;
    }
    if (child_pid == 0)
        start_child(caller, shared.record, frames_wanted, &program, setup, watch, limits);
    setpgid(child_pid, child_pid); // as the child does, whichever comes first
    // Its end, left unreaped: its number stays its group's until then.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child_pid), &ended, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    kill(-child_pid, SIGKILL); // whatever the program started and left running
    int status = 0;
    while (waitpid(child_pid, &status, 0) < 0 && errno == EINTR) {
    }
    read_record(*shared.record, frames_wanted, status, &result);
    munmap(shared.record, shared.size);
    return result;
}

} // namespace textscreen::host

namespace textscreen {

void headless_checkpoint() {
    using namespace host;
    if (!in_run_child()) return; // not in a headless run
    RunRecord& r = *child.record;
    r.has_checkpoint.store(false);
    pc_capture_state(&r.checkpoint);
    r.has_checkpoint.store(true);
}

} // namespace textscreen

namespace textscreen::host {

int run_in_terminal(void (*program)()) {
    std::string error;
    PcSetup setup;
    const DriveSetup drive = drive_from_environment();
    setup.drive = drive.directory;
    setup.drive_read_only = drive.read_only;
    pc_reset(setup, false);
    if (!front_open(&error)) {
        // Named like the size note, so that a user's program tells who refused.
        std::fprintf(stderr, "textscreen: %s\n", error.c_str());
        return 1;
    }
    pc_run(program);
}

} // namespace textscreen::host
