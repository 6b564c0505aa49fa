// What a DOS .COM built on this machine knows about its own image, for the
// small programs that need more than the machine seam: the segment the whole
// program lives in (CS = DS = ES = SS = its PSP) and where its image ends.
#pragma once

#include <stdint.h>

namespace textscreen {

// Set by the linker script: the end of .bss, the last byte the image uses.
extern "C" char __bss_end[];

inline uint16_t dos_program_segment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// A near pointer of the program as an offset in its segment.
inline uint16_t dos_offset(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace textscreen
