// The emulated PC's clock and timed waits: the seam's elapsed time, plain
// waits and timed key waits, each asking the machine to sleep (pc_core.h).
#include "pc_internal.h"

namespace textscreen {

using namespace pc;

namespace {

// Waits up to `milliseconds`; with `for_key` until a key waits (true). A
// Ctrl-Break cuts the wait short: it is noted by the break vector, and the
// program meets it at once.
bool timed_wait(uint32_t milliseconds, bool for_key) {
    const PcMachine& machine = *core.machine;
    core.break_arrived = false;
    if (for_key) count_poll();
    const uint32_t start = machine.milliseconds();
    for (bool asked = false;; asked = true) {
        machine.take_requests();
        if (for_key && pc_key_waiting()) return true;
        if (core.break_arrived) return for_key && pc_key_waiting();
        const uint32_t passed = machine.milliseconds() - start;
        // A wait of no time still asks the machine once: a clock of its own
        // may count it.
        if (passed >= milliseconds && (asked || milliseconds != 0)) return false;
        const uint32_t left = passed >= milliseconds ? 0 : milliseconds - passed;
        uint16_t key = 0;
        if (machine.wait(left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(left), for_key,
                         &key)) {
            pc_store_key(key); // the ring is empty: it was just looked at
            return true;
        }
    }
}

} // namespace

uint32_t machine_elapsed_milliseconds() {
    return core.machine->milliseconds();
}

void machine_wait_milliseconds(uint32_t milliseconds) {
    timed_wait(milliseconds, false);
    service_done();
}

bool machine_wait_key_within(uint32_t milliseconds) {
    const bool waiting = timed_wait(milliseconds, true);
    service_done();
    return waiting;
}

} // namespace textscreen
