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

int result_pipe = -1;
std::unique_ptr<PcState> checkpoint;
const std::function<void()>* child_program = nullptr;
std::vector<ScreenImage> frames;
size_t frames_wanted = 0;
bool frames_cut = false;

void take_frame() {
    if (frames.size() >= frames_wanted) {
        frames_cut = true;
        return;
    }
    frames.emplace_back();
    pc_capture_screen(&frames.back());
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

bool over_limit = false;

void send_result(uint8_t exit_code, bool stuck) {
    auto state = std::make_unique<PcState>();
    pc_capture_state(state.get());
    const Header header{exit_code,  stuck,      checkpoint != nullptr,
                        frames_cut, over_limit, static_cast<uint32_t>(frames.size())};
    write_all(result_pipe, &header, sizeof header);
    write_all(result_pipe, state.get(), sizeof *state);
    if (checkpoint) write_all(result_pipe, checkpoint.get(), sizeof *checkpoint);
    if (!frames.empty()) write_all(result_pipe, frames.data(), frames.size() * sizeof frames[0]);
    close(result_pipe);
    _exit(0);
}

void end_over_limit() {
    over_limit = true;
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
    const pid_t child = fork();
    if (child < 0) {
        result.not_run = std::string("cannot fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        result_pipe = fds[1];
        pc_reset(setup, true);
        pc_set_headless_end(send_result);
        frames_wanted = std::min(watch.max_frames, frames_kept_at_most);
        pc_set_watches(watch.every_polls, watch.every_milliseconds, take_frame);
        pc_set_limits(limits.polls, limits.milliseconds, end_over_limit);
        child_program = &program;
        pc_run([] { (*child_program)(); });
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
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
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
    if (result_pipe < 0) return; // not in a headless run
    checkpoint = std::make_unique<PcState>();
    pc_capture_state(checkpoint.get());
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
