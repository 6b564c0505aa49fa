// Memory access of the web machine: the PC's megabyte is an array in the
// program's WebAssembly memory, which is shared with the page. Video memory
// and the BIOS data area are read there by the page while the program runs,
// and the page types keys straight into the BIOS keyboard buffer, so byte
// accesses are plain loads and stores and a keyboard poll is one memory read.
#pragma once

#include <stdint.h>

namespace textscreen {

constexpr uint32_t web_pc_memory_size = 0x100000;
extern uint8_t web_pc_memory[web_pc_memory_size];

inline uint32_t web_linear_address(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (web_pc_memory_size - 1);
}

inline uint8_t machine_read_byte(uint16_t segment, uint16_t offset) {
    return web_pc_memory[web_linear_address(segment, offset)];
}

inline void machine_store_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    web_pc_memory[web_linear_address(segment, offset)] = value;
}

// The BIOS keyboard buffer is a ring in the data area (0040:001Eh-003Dh): a
// key waits while its head word (0040:001Ah) differs from its tail word
// (0040:001Ch). The page stores keys and moves the tail; the program takes
// them and moves the head.
constexpr uint32_t web_keyboard_head = 0x41A;
constexpr uint32_t web_keyboard_tail = 0x41C;

// The head and tail words, even addresses in the 16-byte aligned megabyte.
inline uint16_t* web_keyboard_pointer(uint32_t address) {
    return static_cast<uint16_t*>(__builtin_assume_aligned(&web_pc_memory[address], 2));
}

inline uint16_t web_keyboard_word(uint32_t address) {
    return __atomic_load_n(web_keyboard_pointer(address), __ATOMIC_SEQ_CST);
}

inline bool machine_key_waiting() {
    return web_keyboard_word(web_keyboard_head) != web_keyboard_word(web_keyboard_tail);
}

// WebAssembly gives a program no return addresses: the run time's I/O check
// asks the engine for the location of the call that reached it. Inlined
// always, so that the engine sees the import called from the check itself
// and the next frame out is the check's caller.
__attribute__((import_module("machine"), import_name("caller_location"))) uint32_t
web_import_caller_location();

__attribute__((always_inline)) inline FarAddress web_caller_location() {
    const uint32_t location = web_import_caller_location();
    return FarAddress{static_cast<uint16_t>(location >> 16), static_cast<uint16_t>(location)};
}

} // namespace textscreen

#define MACHINE_RETURN_LOCATION() web_caller_location()
