// Memory access of the emulated PC: a flat megabyte, addressed as a real-mode
// processor does (segment * 16 + offset, wrapping at 1 MiB). Accesses are
// relaxed atomics because the display thread reads video memory while the
// program writes it; on x86 they compile to plain loads and stores.
#pragma once

#include <stdint.h>

constexpr uint32_t host_pc_memory_size = 0x100000;
extern uint8_t host_pc_memory[host_pc_memory_size];

inline uint32_t host_linear_address(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (host_pc_memory_size - 1);
}

inline uint8_t machine_read_byte(uint16_t segment, uint16_t offset) {
    return __atomic_load_n(&host_pc_memory[host_linear_address(segment, offset)], __ATOMIC_RELAXED);
}

inline void machine_store_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    __atomic_store_n(&host_pc_memory[host_linear_address(segment, offset)], value,
                     __ATOMIC_RELAXED);
}
