// Memory access of a real DOS PC: far byte loads and stores through FS.
//
// clang never uses FS itself, so loading it costs nothing the compiler relies
// on; the interrupt handlers save and restore it. Each access reloads FS, as
// one may have run in between. Loads take their offset in a zero-extended
// 32-bit register, which the processor accepts in real mode below 64 KiB;
// stores take it in BX (16-bit addressing), which needs no extension: one
// instruction less in the demo's loop, where each instruction counts.
#pragma once

#include <stdint.h>

namespace textscreen {

inline uint8_t machine_read_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)));
    return value;
}

inline void machine_store_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%w1)" : : "r"(segment), "b"(offset), "q"(value));
}

// The BIOS keeps its keyboard buffer as a ring in its data area: a key waits
// while the head word (0040:001Ah) differs from the tail word (0040:001Ch).
// The poll runs once a pass of the demo's loop: one compare against the
// tail in memory, its flag the result.
inline bool machine_key_waiting() {
    bool waiting;
    uint16_t head;
    asm volatile("movw %w2, %%fs\n\tmovw %%fs:0x1A, %1\n\tcmpw %%fs:0x1C, %1"
                 : "=@ccne"(waiting), "=r"(head)
                 : "r"(uint16_t{0x0040}));
    return waiting;
}

} // namespace textscreen
