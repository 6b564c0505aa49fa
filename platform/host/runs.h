// Running a program on the emulated PC: in the process's terminal
// (run_in_terminal, declared with the entry point in textscreen/program_main.h),
// or headless in a child process (so each run starts from the program's
// load-time state, as a real process does) with its end state handed back.
//
// The child of a headless run never comes back into the caller's code: a
// program that ends (halt, return, exit()), gets stuck, reaches a limit,
// lets an exception out or crashes hands back what it left, its standard
// output flushed but after a crash. The child has a process group of its
// own, which is ended with the run, so that whatever the program started
// ends with it; and it dies with its caller.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <textscreen/program_main.h>

#include "pc.h"
#include "pc_requests.h"

namespace textscreen::host {

struct HeadlessResult {
    bool ended = false;      // through machine_end_process
    bool stuck = false;      // waited for a key that no script types
    bool over_limit = false; // reached a RunLimits limit and was ended there
    int exit_code = -1;      // the code handed to the process end
    int signal = 0;          // the child died of this signal instead
    std::string thrown; // the exception the program let out (its type, and what()), where it ended
    std::unique_ptr<PcState> state;      // at the end
    std::unique_ptr<PcState> checkpoint; // at textscreen::headless_checkpoint(), if taken
    std::string not_run; // why no child could run the program (no memory or fork); else empty
    std::vector<ScreenImage> frames; // what the display showed at each watch, up to the end
    bool frames_cut = false;         // more came than the run keeps
};

// Frames of a run, for an animated picture: the screen each time the polls
// made reach a multiple of every_polls, and each time the fixed clock's
// waited time reaches a multiple of every_milliseconds (0: not for that), up
// to max_frames of them.
struct FrameWatch {
    uint64_t every_polls = 0;
    uint32_t every_milliseconds = 0;
    size_t max_frames = 1000;
};
constexpr size_t frames_kept_at_most = 10000; // a larger max_frames counts as this

// Where a headless run is ended, as if it waited for a key no script types,
// when it gets there first: at that many keyboard polls, or at that many
// milliseconds waited on the fixed clock (0: no limit).
struct RunLimits {
    uint64_t polls = 0;
    uint64_t milliseconds = 0;
};

// Runs `program` on a fresh headless PC in a child process, which has a copy
// of everything the program captured.
HeadlessResult run_headless(const std::function<void()>& program, const PcSetup& setup = {},
                            const FrameWatch& frames = {}, const RunLimits& limits = {});

} // namespace textscreen::host
