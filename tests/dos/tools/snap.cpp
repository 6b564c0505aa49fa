// SNAP file: writes the text screen and the state a test checks (see
// snapshot.h) to `file`, changing neither: the key that waits stays.
#include "../snapshot.h"
#include "program_main.h"
#include "tool.h"

namespace {

char tail[64];
uint8_t image[snapshot::file_bytes];

void put_word(uint16_t at, uint16_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

void snap() {
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    const char* name = tool::next_word(cursor);

    ServiceRegisters regs{};
    regs.ah = 0x0F;
    machine_raise_interrupt(0x10, &regs);
    image[snapshot::video_mode] = regs.al;
    const uint16_t video = (regs.al & 0x7F) == 7 ? 0xB000 : 0xB800;
    for (uint16_t i = 0; i < snapshot::screen_bytes; ++i) image[i] = machine_read_byte(video, i);

    regs = ServiceRegisters{};
    regs.ah = 0x01;
    machine_raise_interrupt(0x16, &regs);
    const bool waiting = (regs.flags & zero_flag) == 0;
    image[snapshot::key_waiting] = waiting ? 1 : 0;
    put_word(snapshot::waiting_key, waiting ? regs.ax : 0);

    regs = ServiceRegisters{};
    regs.ax = 0x3300;
    image[snapshot::break_state] = tool::dos_call(regs).dl;

    for (uint16_t i = 0; i < 4; ++i) {
        regs = ServiceRegisters{};
        regs.ah = 0x35;
        regs.al = snapshot::vector_numbers[i];
        regs = tool::dos_call(regs);
        put_word(static_cast<uint16_t>(snapshot::vectors + i * 4), regs.bx);
        put_word(static_cast<uint16_t>(snapshot::vectors + i * 4 + 2), regs.es);
    }

    const uint16_t segment = dos_program_segment();
    regs = ServiceRegisters{};
    regs.ah = 0x3C; // create or truncate
    regs.ds = segment;
    regs.dx = dos_offset(name);
    regs = tool::dos_call(regs);
    if (regs.flags & carry_flag) machine_end_process(1);
    const uint16_t handle = regs.ax;
    regs = ServiceRegisters{};
    regs.ah = 0x40;
    regs.bx = handle;
    regs.cx = snapshot::file_bytes;
    regs.ds = segment;
    regs.dx = dos_offset(image);
    regs = tool::dos_call(regs);
    if ((regs.flags & carry_flag) || regs.ax != snapshot::file_bytes) machine_end_process(1);
    regs = ServiceRegisters{};
    regs.ah = 0x3E;
    regs.bx = handle;
    tool::dos_call(regs);
}

} // namespace

PROGRAM_MAIN(snap)
