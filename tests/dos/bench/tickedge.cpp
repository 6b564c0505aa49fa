// TICKEDGE: takes every key that waits, then returns just after the BIOS
// tick count (0040:006Ch) changes, so that what runs next starts from an
// empty keyboard buffer at the same point of a timer tick.
#include "../tools/tool.h"
#include "program_main.h"

namespace {

void tick_edge() {
    for (;;) {
        ServiceRegisters regs{};
        regs.ah = 0x01;
        machine_raise_interrupt(0x16, &regs);
        if (regs.flags & zero_flag) break;
        regs = ServiceRegisters{};
        machine_raise_interrupt(0x16, &regs); // AH = 0: take it
    }
    const uint8_t before = machine_read_byte(0x0040, 0x006C);
    while (machine_read_byte(0x0040, 0x006C) == before) {
    }
}

} // namespace

PROGRAM_MAIN(tick_edge)
