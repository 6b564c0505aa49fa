// The emulated PC's keyboard: the ring in the data area, into which keys are
// stored (also from another thread, under the machine's lock), and the
// BIOS's INT 16h services over it (pc_core.h).
#include "pc_internal.h"

namespace textscreen {

using namespace pc;

namespace {

constexpr uint32_t head_address = pc_linear_address(bda_segment, bda_keyboard_head);
constexpr uint32_t tail_address = pc_linear_address(bda_segment, bda_keyboard_tail);

uint16_t next_slot(uint16_t slot) {
    return static_cast<uint16_t>(slot + 2 >= bda_keyboard_past ? bda_keyboard_first : slot + 2);
}

// A slot's key; the slot comes from the ring's own head or tail, which the
// page may have written: kept inside the ring whatever it holds.
uint16_t slot_key(uint16_t slot) {
    if (slot < bda_keyboard_first || slot >= bda_keyboard_past) slot = bda_keyboard_first;
    return static_cast<uint16_t>(load(slot) | load(static_cast<uint16_t>(slot + 1)) << 8);
}

uint16_t take_key() {
    const uint16_t head = pc_load_word(head_address);
    const uint16_t key = slot_key(head);
    pc_store_word(head_address, next_slot(head));
    return key;
}

void lock_keyboard() {
    if (core.machine->keyboard_lock == nullptr) return;
    while (__atomic_exchange_n(core.machine->keyboard_lock, 1, __ATOMIC_SEQ_CST) != 0) {
    }
}

void unlock_keyboard() {
    if (core.machine->keyboard_lock != nullptr)
        __atomic_store_n(core.machine->keyboard_lock, 0, __ATOMIC_SEQ_CST);
}

bool peek_outside_key(uint16_t* key) {
    return core.machine->peek_outside_key != nullptr && core.machine->peek_outside_key(key);
}

// The key INT 16h function 00h gives next, if one waits: the ring's first,
// else the one outside it.
bool peek_key(uint16_t* key) {
    if (!pc_ring_empty()) {
        *key = pc_ring_key(0);
        return true;
    }
    return peek_outside_key(key);
}

} // namespace

void pc::reset_keyboard_ring() {
    store_word(bda_segment, bda_keyboard_start, bda_keyboard_first);
    store_word(bda_segment, bda_keyboard_end, bda_keyboard_past);
    pc_store_word(head_address, bda_keyboard_first);
    pc_store_word(tail_address, bda_keyboard_first);
}

void pc::flush_keyboard_ring() {
    pc_store_word(head_address, pc_load_word(tail_address));
}

uint16_t pc::wait_for_key() {
    for (;;) {
        if (core.break_arrived) return 0;
        if (!pc_ring_empty()) return take_key();
        uint16_t key = 0;
        if (core.machine->wait(-1, true, &key)) return key;
        core.machine->take_requests();
    }
}

void pc::keyboard_service(ServiceRegisters* regs) {
    count_poll();
    switch (regs->ah) {
    case int16_read_key:
    case int16_read_enhanced_key: regs->ax = wait_for_key(); break;
    case int16_peek_key:
    case int16_peek_enhanced_key:
        if (uint16_t key = 0; peek_key(&key)) {
            regs->flags = static_cast<uint16_t>(regs->flags & ~zero_flag);
            regs->ax = key;
        } else {
            regs->flags |= zero_flag;
        }
        break;
    case int16_store_key: regs->al = pc_store_key(regs->cx) ? 0 : 1; break;
    default: break;
    }
}

bool pc_store_key(uint16_t key) {
    lock_keyboard();
    const uint16_t tail = pc_load_word(tail_address);
    const bool room = next_slot(tail) != pc_load_word(head_address);
    if (room) {
        store_word(bda_segment, tail, key);
        pc_store_word(tail_address, next_slot(tail));
    }
    unlock_keyboard();
    return room;
}

bool pc_ring_empty() {
    return pc_load_word(head_address) == pc_load_word(tail_address);
}

uint8_t pc_ring_count() {
    uint8_t count = 0;
    for (uint16_t slot = pc_load_word(head_address);
         slot != pc_load_word(tail_address) && count < 16; slot = next_slot(slot))
        ++count;
    return count;
}

uint16_t pc_ring_key(uint8_t index) {
    uint16_t slot = pc_load_word(head_address);
    for (uint8_t i = 0; i < index; ++i) slot = next_slot(slot);
    return slot_key(slot);
}

bool pc_key_waiting() {
    uint16_t key = 0;
    return peek_key(&key);
}

} // namespace textscreen
