// Memory access of the host's emulated PC (pc_memory.h), and its keyboard
// poll.
#pragma once

#include <stdint.h>

#include "pc_memory.h"

namespace textscreen {

// The keyboard as a flat-out poll sees it: one increment, one comparison and
// one load. host_key_polls counts every poll; a poll compares it only for
// equality with host_key_check_poll, the poll at which the PC looks at its
// keyboard again: the next one while a key is buffered or due, the poll of
// the next scripted key on a headless PC, else a whole turn of the count
// away. host_key_check answers from the keyboard itself and sets the next
// such poll, so a count that wraps is never taken for a key.
//
// host_keyboard_attention is raised from other threads and signal handlers:
// host_key_on_terminal while the terminal's front holds a decoded key (bytes
// that make no key raise nothing), host_end_asked when a signal asks the
// program to end (the poll answers yes, and the next service call ends it).
// A Ctrl-Break is taken at the next service call: a loop that only polls
// would only note it.
extern uint64_t host_key_polls;
extern uint64_t host_key_check_poll;
extern uint8_t host_keyboard_attention;
constexpr uint8_t host_key_on_terminal = 1;
constexpr uint8_t host_end_asked = 2;
bool host_key_check();

// A hang-up asks the program's end from outside (machine.h).
#define MACHINE_END_FROM_OUTSIDE 1

inline bool machine_key_waiting() {
    if (++host_key_polls == host_key_check_poll) return host_key_check();
    return __atomic_load_n(&host_keyboard_attention, __ATOMIC_RELAXED) != 0;
}

} // namespace textscreen
