// runs.h: a headless run's child process and what it sends back; a run in
// the terminal.
#include "runs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <textscreen/headless.h>

#include "drive.h"
#include "front.h"

namespace textscreen::host {

namespace {

// What a headless child sends back, in this order: Header, the end state,
// the checkpoint (if any), the frames.
struct Header {
    uint8_t exit_code;
    bool stuck;
    bool has_checkpoint;
    bool frames_cut;
    bool over_limit;
    uint32_t frame_count;
};

// What the child of a headless run keeps for its result: set afresh in the
// child (reset_child), before the program starts. result_pipe is -1 outside
// a headless run.
struct HeadlessChild {
    int result_pipe = -1;
    const std::function<void()>* program = nullptr;
    std::unique_ptr<PcState> checkpoint; // at headless_checkpoint(), if taken
    std::vector<ScreenImage> frames;
    size_t frames_wanted = 0;
    bool frames_cut = false;
    bool over_limit = false; // ended by a RunLimits limit
};
HeadlessChild child;

void reset_child(int result_pipe, const std::function<void()>* program, size_t frames_wanted) {
    child = HeadlessChild{};
    child.result_pipe = result_pipe;
    child.program = program;
    child.frames_wanted = frames_wanted;
}

void take_frame() {
    if (child.frames.size() >= child.frames_wanted) {
        child.frames_cut = true;
        return;
    }
    child.frames.emplace_back();
    pc_capture_screen(&child.frames.back());
}

void write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) _exit(120);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

bool read_all(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void send_result(uint8_t exit_code, bool stuck) {
    auto state = std::make_unique<PcState>();
    pc_capture_state(state.get());
    const Header header{exit_code,
                        stuck,
                        child.checkpoint != nullptr,
                        child.frames_cut,
                        child.over_limit,
                        static_cast<uint32_t>(child.frames.size())};
    write_all(child.result_pipe, &header, sizeof header);
    write_all(child.result_pipe, state.get(), sizeof *state);
    if (child.checkpoint) write_all(child.result_pipe, child.checkpoint.get(), sizeof(PcState));
    if (!child.frames.empty())
        write_all(child.result_pipe, child.frames.data(),
                  child.frames.size() * sizeof child.frames[0]);
    close(child.result_pipe);
    _exit(0);
}

void end_over_limit() {
    child.over_limit = true;
    send_result(0, true);
}

} // namespace

HeadlessResult run_headless(const std::function<void()>& program, const PcSetup& setup,
                            const FrameWatch& watch, const RunLimits& limits) {
    HeadlessResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.not_run = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    std::fflush(nullptr);
    const pid_t child_pid = fork();
    if (child_pid < 0) {
        result.not_run = std::string("cannot fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (child_pid == 0) {
        close(fds[0]);
        reset_child(fds[1], &program, std::min(watch.max_frames, frames_kept_at_most));
        pc_reset(setup, true);
        pc_set_headless_end(send_result);
        pc_set_watches(watch.every_polls, watch.every_milliseconds, take_frame);
        pc_set_limits(limits.polls, limits.milliseconds, end_over_limit);
        pc_run([] { (*child.program)(); });
    }
    close(fds[1]);
    Header header{};
    if (read_all(fds[0], &header, sizeof header)) {
        result.state = std::make_unique<PcState>();
        bool complete = read_all(fds[0], result.state.get(), sizeof *result.state);
        if (complete && header.has_checkpoint) {
            result.checkpoint = std::make_unique<PcState>();
            complete = read_all(fds[0], result.checkpoint.get(), sizeof *result.checkpoint);
        }
        if (complete && header.frame_count <= frames_kept_at_most) {
            result.frames.resize(header.frame_count);
            complete = read_all(fds[0], result.frames.data(),
                                result.frames.size() * sizeof result.frames[0]);
            result.frames_cut = header.frames_cut;
        } else {
            complete = false;
        }
        result.ended = complete && !header.stuck;
        result.stuck = complete && header.stuck && !header.over_limit;
        result.over_limit = complete && header.over_limit;
        result.exit_code = header.exit_code;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child_pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        result.ended = false;
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace textscreen::host

namespace textscreen {

void headless_checkpoint() {
    using namespace host;
    if (child.result_pipe < 0) return; // not in a headless run
    child.checkpoint = std::make_unique<PcState>();
    pc_capture_state(child.checkpoint.get());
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
