// Memory access of a real DOS PC: far byte loads and stores through FS.
//
// clang never uses FS itself, so loading it costs nothing the compiler relies
// on; the interrupt handlers save and restore it. Each access reloads FS, as
// one may have run in between. Offsets go through a zero-extended 32-bit
// register, which the processor accepts in real mode below 64 KiB.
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
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value));
}

// The BIOS keeps its keyboard buffer as a ring in its data area: a key waits
// while the head word (0040:001Ah) differs from the tail word (0040:001Ch).
inline bool machine_key_waiting() {
    uint16_t head, tail;
    asm volatile("movw %w2, %%fs\n\tmovw %%fs:0x1A, %0\n\tmovw %%fs:0x1C, %1"
                 : "=r"(head), "=r"(tail)
                 : "r"(uint16_t{0x0040}));
    return head != tail;
}

} // namespace textscreen
