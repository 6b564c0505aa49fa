#include "runs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "front.h"

namespace textscreen::host {

namespace {

// What a headless child sends back, in this order: Header, the end state,
// the checkpoint (if any).
struct Header {
    uint8_t exit_code;
    bool stuck;
    bool has_checkpoint;
};

int result_pipe = -1;
std::unique_ptr<PcState> checkpoint;
const std::function<void()>* child_program = nullptr;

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
    const Header header{exit_code, stuck, checkpoint != nullptr};
    write_all(result_pipe, &header, sizeof header);
    write_all(result_pipe, state.get(), sizeof *state);
    if (checkpoint) write_all(result_pipe, checkpoint.get(), sizeof *checkpoint);
    close(result_pipe);
    _exit(0);
}

} // namespace

void headless_checkpoint() {
    checkpoint = std::make_unique<PcState>();
    pc_capture_state(checkpoint.get());
}

HeadlessResult run_headless(const std::function<void()>& program, const PcSetup& setup) {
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
        result.ended = complete && !header.stuck;
        result.stuck = complete && header.stuck;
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

int run_in_terminal(void (*program)()) {
    std::string error;
    pc_reset(PcSetup{}, false);
    if (!front_open(&error)) {
        // Named like the size note, so that a user's program tells who refused.
        std::fprintf(stderr, "textscreen: %s\n", error.c_str());
        return 1;
    }
    pc_run(program);
}

} // namespace textscreen::host
