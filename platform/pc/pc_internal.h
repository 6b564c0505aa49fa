// What the parts of the PC core share and no machine sees: the core's one
// state record, the data area's bytes, the machine's optional callbacks, and
// what one part's service takes from another's. The parts: pc_core.cpp (the
// state, the dispatch of software interrupts and the vectors), pc_video.cpp
// (INT 10h), pc_keyboard.cpp (the ring and INT 16h), pc_dos.cpp (INT 21h),
// pc_dos_input.cpp (INT 21h's buffered input) and pc_waits.cpp (the timed
// waits).
#pragma once

#include "pc_core.h"

namespace textscreen::pc {

// The PC's state beyond its memory: everything else a PC keeps is in the
// data area. pc_core_reset sets it afresh.
struct Core {
    const PcMachine* machine;
    InterruptHandler vectors[256];
    bool break_arrived; // during the current service call or wait
    bool break_checking;
};
extern Core core;

inline uint8_t load(uint16_t offset) {
    return machine_read_byte(bda_segment, offset);
}
inline void store(uint16_t offset, uint8_t value) {
    machine_store_byte(bda_segment, offset, value);
}
inline void store_word(uint16_t segment, uint16_t offset, uint16_t value) {
    machine_store_byte(segment, offset, static_cast<uint8_t>(value));
    machine_store_byte(segment, static_cast<uint16_t>(offset + 1),
                       static_cast<uint8_t>(value >> 8));
}

// The callbacks a machine may leave null.
inline void service_done() {
    if (core.machine->service_done != nullptr) core.machine->service_done();
}
inline void screen_changed() {
    if (core.machine->screen_changed != nullptr) core.machine->screen_changed();
}
inline void count_poll() {
    if (core.machine->count_poll != nullptr) core.machine->count_poll();
}

// The services, by the function in AH; a function they lack does nothing.
void video_service(ServiceRegisters* regs);
void keyboard_service(ServiceRegisters* regs);
void dos_services(ServiceRegisters* regs);

// Video: a mode set as function 00h makes it (bit 7 of `requested`: keep the
// memory), and teletype output as function 0Eh writes it (with `attribute`
// when `with_attribute`, else the cell's own).
void set_mode(uint8_t requested);
void teletype(uint8_t character, bool with_attribute, uint8_t attribute);

// The keyboard: the ring emptied as at power-on, the ring emptied of what
// waits (DOS's flush), and a wait for a key as function 00h waits (0 when a
// Ctrl-Break came first).
void reset_keyboard_ring();
void flush_keyboard_ring();
uint16_t wait_for_key();

// DOS: a character written on the console (function 06h's output and the
// echo of 0Ah), and the buffered input of function 0Ah.
void console_output(uint8_t character);
void buffered_input(ServiceRegisters* regs);

} // namespace textscreen::pc
