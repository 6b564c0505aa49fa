// SNAP file: writes the text screen and the state a test checks (see
// snapshot.h) to `file`, changing neither: the key that waits stays.
#include "../snapshot.h"
#include "program_main.h"
#include "tool.h"
#include "video_modes.h"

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
    bios_get_video_mode<tool::bios_call>(&regs);
    image[snapshot::video_mode] = regs.al;
    const uint16_t video = text_segment(static_cast<uint8_t>(regs.al & ~mode_keeps_memory));
    for (uint16_t i = 0; i < snapshot::screen_bytes; ++i) image[i] = machine_read_byte(video, i);

    regs = ServiceRegisters{};
    bios_peek_key<tool::bios_call>(&regs);
    const bool waiting = (regs.flags & zero_flag) == 0;
    image[snapshot::key_waiting] = waiting ? 1 : 0;
    put_word(snapshot::waiting_key, waiting ? regs.ax : 0);

    image[snapshot::break_state] = dos_get_break_checking<tool::dos_call>();

    for (uint16_t i = 0; i < 4; ++i) {
        const FarAddress vector = dos_get_vector<tool::dos_call>(snapshot::vector_numbers[i]);
        put_word(static_cast<uint16_t>(snapshot::vectors + i * 4), vector.offset);
        put_word(static_cast<uint16_t>(snapshot::vectors + i * 4 + 2), vector.segment);
    }

    const uint16_t segment = dos_program_segment();
    regs = ServiceRegisters{};
    dos_create_file<tool::dos_call>(&regs, FarAddress{segment, dos_offset(name)});
    if (regs.flags & carry_flag) machine_end_process(1);
    const uint16_t handle = regs.ax;
    dos_write_file<tool::dos_call>(&regs, handle, FarAddress{segment, dos_offset(image)},
                                   snapshot::file_bytes);
    if ((regs.flags & carry_flag) || regs.ax != snapshot::file_bytes) machine_end_process(1);
    dos_close_file<tool::dos_call>(&regs, handle);
}

} // namespace

PROGRAM_MAIN(snap)
