// Memory access of the web machine: the PC's megabyte (pc_memory.h) is an
// array in the program's WebAssembly memory, which is shared with the page.
// Video memory and the BIOS data area are read there by the page while the
// program runs, and the page types keys straight into the keyboard ring of
// the data area, so a keyboard poll is a few memory reads.
#pragma once

#include <stdint.h>

#include "bios_data.h"
#include "pc_memory.h"

namespace textscreen {

bool web_pause_while_hidden();

// True during a busy loop's burst, whose polls leave the hidden page to the
// poll after it (machine_busy_loop_burst_begin).
extern bool web_in_burst;

// The text memory the program draws into, chosen at start-up: its linear
// address. A segment's 64 KiB at B000h or B800h end below 1 MiB, so a
// store there needs no wrap.
extern uint32_t web_text_base;

inline void machine_select_text_memory(uint16_t segment) {
    web_text_base = pc_linear_address(segment, 0);
}

inline void machine_store_text_byte(uint16_t, uint16_t offset, uint8_t value) {
    pc_memory[web_text_base + offset] = value;
}
#define MACHINE_TEXT_MEMORY 1

// No C++ library: the heap is the program's new and delete.
#define MACHINE_HEAP_NEW 1

// The poll's loads are atomic, so that the page's key is seen at once: a
// plain load of memory another thread writes is a data race, which the
// compiler may keep in a register across a polling loop (and the engine may
// too), and the key would never be seen. They are relaxed: in WebAssembly
// every atomic access is sequentially consistent in the engine whatever
// C++ asks (the same instruction), and relaxed lets the compiler keep the
// polling loop's other values in registers, where a seq_cst load is a fence
// for the compiler and makes it store and load them again every pass. The
// key itself is read by the keyboard service, whose sequentially consistent
// loads of head and tail order it after the page's stores. Head and tail are
// what a PC's poll compares; the hidden byte shares their cache line, so the
// extra load costs no miss, and it is read only when no key waits, and not in
// a busy loop's burst: a pause there would be a call in the loop, around
// which the engine keeps the loop's values on the stack (a few hundredths of
// the demo's speed); the poll after the burst, a quarter of a millisecond
// on, pauses instead.
inline bool machine_key_waiting() {
    constexpr uint32_t head = pc_linear_address(bda_segment, bda_keyboard_head);
    constexpr uint32_t tail = pc_linear_address(bda_segment, bda_keyboard_tail);
    constexpr uint32_t hidden = pc_linear_address(bda_segment, bda_page_hidden);
    static_assert(head / 64 == hidden / 64 && tail / 64 == hidden / 64, "one cache line");
    if (__atomic_load_n(pc_word_pointer(head), __ATOMIC_RELAXED) !=
        __atomic_load_n(pc_word_pointer(tail), __ATOMIC_RELAXED))
        return true;
    if (web_in_burst || __atomic_load_n(&pc_memory[hidden], __ATOMIC_RELAXED) == 0) return false;
    return web_pause_while_hidden();
}

// V8 runs a function first in code compiled fast, and compiles it again,
// better, once it runs hot; the new code runs from the function's next call.
// A busy loop returns every quarter of a millisecond or so to be entered
// again, so that it runs in the better code within moments of its start, on
// every run alike (its speed would otherwise depend on which code was ready
// when it was entered, and vary by half from run to run).
constexpr uint32_t machine_busy_loop_burst = uint32_t{1} << 16;
#define MACHINE_BUSY_LOOP_BURST 1

inline void machine_busy_loop_burst_begin() {
    web_in_burst = true;
}
inline void machine_busy_loop_burst_end() {
    web_in_burst = false;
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
