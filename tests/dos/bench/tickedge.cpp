// TICKEDGE: takes every key that waits, then returns just after the BIOS
// tick count (0040:006Ch) changes, so that what runs next starts from an
// empty keyboard buffer at the same point of a timer tick.
#include "../tools/tool.h"
#include "bios_data_area.h"
#include "program_main.h"

namespace {

void tick_edge() {
    for (;;) {
        ServiceRegisters regs{};
        bios_peek_key<tool::bios_call>(&regs);
        if (regs.flags & zero_flag) break;
        bios_read_key<tool::bios_call>(); // take it
    }
    const uint8_t before = machine_read_byte(bda_segment, bda_timer_ticks);
    while (machine_read_byte(bda_segment, bda_timer_ticks) == before) {
    }
}

} // namespace

PROGRAM_MAIN(tick_edge)
