// Memory access of a real DOS PC.
//
// Two segment registers hold program-wide invariants, which clang never uses
// itself: GS = 0040h (the BIOS data area) and FS = the text memory the
// program draws into (B800h until machine_select_text_memory chooses). The
// start-up code loads them, the interrupt stubs load them for the run time's
// handlers and give the interrupted code its own back, and
// machine_raise_interrupt reloads them after a service that may have changed
// them. The far memory behind them is declared as objects in clang's x86
// address spaces (256: GS, 257: FS), placed by the linker script, so the
// compiler addresses them without an asm statement and knows that a store
// into them touches no program variable: the demo's loop keeps its working
// values in registers. Any other segment is reached through ES, restored at
// once (memcpy and memset rely on ES = DS).
#pragma once

#include <stdint.h>

#define DOS_BIOS_DATA __attribute__((address_space(256)))
#define DOS_TEXT_MEMORY __attribute__((address_space(257)))

// The BIOS changes these from its interrupts: every read is a real load.
extern "C" volatile DOS_BIOS_DATA uint16_t dos_keyboard_head; // 0040:001Ah
extern "C" volatile DOS_BIOS_DATA uint16_t dos_keyboard_tail; // 0040:001Ch
extern "C" volatile DOS_BIOS_DATA uint16_t dos_timer_ticks;   // 0040:006Ch, the low word
// The whole text memory of a colour adapter (the MDA's is the first 4000
// bytes). Not volatile: the program never reads back what it stored there in
// between, and every asm statement and service call sees all stores made, so
// a plain store is the same store; a volatile one would keep the compiler
// from moving the demo's other stores out of its loop.
extern "C" DOS_TEXT_MEMORY uint8_t dos_text_memory[0x8000];

namespace textscreen {

inline uint8_t machine_read_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovb %%es:(%w2), %0\n\tpopw %%es"
                 : "=q"(value)
                 : "r"(segment), "b"(offset));
    return value;
}

inline void machine_store_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tmovb %2, %%es:(%w1)\n\tpopw %%es"
                 :
                 : "r"(segment), "b"(offset), "q"(value));
}

// The text segment FS holds, for the stubs and machine_raise_interrupt.
extern "C" uint16_t dos_text_segment;

inline void machine_select_text_memory(uint16_t segment) {
    dos_text_segment = segment;
    asm volatile("movw %0, %%fs" : : "r"(segment) : "memory");
}

// The text memory behind FS: `segment` is the one selected, so it is not read.
inline void machine_store_text_byte(uint16_t, uint16_t offset, uint8_t value) {
    dos_text_memory[offset] = value;
}

// The BIOS keeps its keyboard buffer as a ring in its data area: a key waits
// while the head word differs from the tail word. Two loads through GS,
// no asm statement: the compiler may keep every other value of a polling
// loop in registers.
inline bool machine_key_waiting() {
    return dos_keyboard_head != dos_keyboard_tail;
}

} // namespace textscreen

#define MACHINE_TEXT_MEMORY 1

// The stack is checked at every function's entry (machine.cpp).
#define MACHINE_STACK_CHECK 1

// No C++ library: the heap is the program's new and delete.
#define MACHINE_HEAP_NEW 1
