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

// The poll's loads are atomic (sequentially consistent, the only kind
// WebAssembly has): a plain load could be kept in a register across a
// polling loop, and the page's key would never be seen. Head and tail are
// what a PC's poll compares; the hidden byte shares their cache line, so
// the extra load costs no miss, and it is read only when no key waits.
inline bool machine_key_waiting() {
    constexpr uint32_t head = pc_linear_address(bda_segment, bda_keyboard_head);
    constexpr uint32_t tail = pc_linear_address(bda_segment, bda_keyboard_tail);
    constexpr uint32_t hidden = pc_linear_address(bda_segment, bda_page_hidden);
    static_assert(head / 64 == hidden / 64 && tail / 64 == hidden / 64, "one cache line");
    if (pc_load_word(head) != pc_load_word(tail)) return true;
    if (__atomic_load_n(&pc_memory[hidden], __ATOMIC_RELAXED) == 0) return false;
    return web_pause_while_hidden();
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
