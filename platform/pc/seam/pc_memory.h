// Memory of the emulated PC: a flat megabyte, addressed as a real-mode
// processor does (segment * 16 + offset, wrapping at 1 MiB). Another thread
// reads it while the program writes it (the host's display thread, the web
// page), so accesses are atomic where that thread needs them to be: relaxed
// atomics on the host, which compile to plain loads and stores; plain
// accesses in WebAssembly, where the page's reads are outside C++ and the
// engine defines every racing access (atomic ones would slow the demo's loop
// for nothing the page needs).
#pragma once

#include <stdint.h>

namespace textscreen {

constexpr uint32_t pc_memory_size = 0x100000;
// Aligned to a cache line: the keyboard ring's head and tail share one.
extern uint8_t pc_memory[pc_memory_size];

constexpr uint32_t pc_linear_address(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (pc_memory_size - 1);
}

inline uint8_t machine_read_byte(uint16_t segment, uint16_t offset) {
#if defined(__wasm__)
    return pc_memory[pc_linear_address(segment, offset)];
#else
    return __atomic_load_n(&pc_memory[pc_linear_address(segment, offset)], __ATOMIC_RELAXED);
#endif
}

inline void machine_store_byte(uint16_t segment, uint16_t offset, uint8_t value) {
#if defined(__wasm__)
    pc_memory[pc_linear_address(segment, offset)] = value;
#else
    __atomic_store_n(&pc_memory[pc_linear_address(segment, offset)], value, __ATOMIC_RELAXED);
#endif
}

// A word the program and another thread both change (the keyboard ring's
// head and tail): read and written whole, sequentially consistent, so that
// the key stored before a tail moved is seen once the tail is.
inline uint16_t* pc_word_pointer(uint32_t linear_address) {
    return static_cast<uint16_t*>(__builtin_assume_aligned(&pc_memory[linear_address], 2));
}
inline uint16_t pc_load_word(uint32_t linear_address) {
    return __atomic_load_n(pc_word_pointer(linear_address), __ATOMIC_SEQ_CST);
}
inline void pc_store_word(uint32_t linear_address, uint16_t value) {
    __atomic_store_n(pc_word_pointer(linear_address), value, __ATOMIC_SEQ_CST);
}

} // namespace textscreen
