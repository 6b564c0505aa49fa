// Running a program on the emulated PC: in the process's terminal, or
// headless in a child process (so each run starts from the program's
// load-time state, as a real process does) with its end state handed back.
#pragma once

#include <functional>
#include <memory>

#include "pc.h"

namespace textscreen::host {

struct HeadlessResult {
    bool ended = false;                  // through machine_end_process
    bool stuck = false;                  // waited for a key that no script types
    int exit_code = -1;                  // the code handed to the process end
    int signal = 0;                      // the child died of this signal instead
    std::unique_ptr<PcState> state;      // at the end
    std::unique_ptr<PcState> checkpoint; // at headless_checkpoint(), if the program took one
    std::string not_run; // why no child could run the program (pipe or fork failed); else empty
};

// Runs `program` on a fresh headless PC in a child process, which has a copy
// of everything the program captured.
HeadlessResult run_headless(const std::function<void()>& program, const PcSetup& setup = {});

// For programs under test: records the PC's state now.
void headless_checkpoint();

// Runs `program` in the terminal; returns only if there is no usable
// terminal (after saying so on standard error), with status 1.
int run_in_terminal(void (*program)());

} // namespace textscreen::host
