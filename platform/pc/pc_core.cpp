// The PC core's state, its reset, the dispatch of software interrupts to the
// run time's handlers or to the services, the vectors, and the places of
// programs' data in the PC's memory (pc_core.h).
#include "pc_internal.h"

namespace textscreen {

uint8_t pc_memory[pc_memory_size] __attribute__((aligned(64)));

pc::Core pc::core;

using namespace pc;

void pc_core_reset(const PcMachine* machine, uint8_t video_mode) {
    core = Core{};
    core.machine = machine;
    for (uint32_t i = 0; i < 0x100; ++i) store(static_cast<uint16_t>(i), 0);
    reset_keyboard_ring();
    reset_mouse_state();
    reset_files();
    set_mode(video_mode);
}

void machine_raise_interrupt(uint8_t number, ServiceRegisters* regs) {
    core.break_arrived = false; // a break taken now ends a key wait of this call at once
    core.machine->take_requests();
    if (core.vectors[number] != nullptr) {
        InterruptContext context{};
        context.regs = *regs;
        core.vectors[number](&context);
        *regs = context.regs;
    } else {
        switch (number) {
        case vector_video: video_service(regs); break;
        case vector_keyboard: keyboard_service(regs); break;
        case vector_dos: dos_services(regs); break;
        case vector_mouse: mouse_service(regs); break;
        default: break; // an unused vector points at an IRET
        }
    }
    core.data_used = 0;
    service_done();
}

void machine_install_handler(uint8_t vector, InterruptHandler handler) {
    core.vectors[vector] = handler;
}

// The ending's: the mouse's handler goes with the vectors, as on DOS.
void machine_restore_vectors() {
    for (InterruptHandler& vector : core.vectors) vector = nullptr;
    mouse_drop_handler();
}

void pc_deliver_break() {
    core.break_arrived = true;
    if (core.vectors[vector_keyboard_break] != nullptr) {
        InterruptContext context{};
        core.vectors[vector_keyboard_break](&context);
    }
}

void pc_divide_trap(FarAddress location) {
    if (core.vectors[vector_divide_error] != nullptr) {
        InterruptContext context{};
        context.return_address = location;
        core.vectors[vector_divide_error](&context);
    }
    machine_end_process(200); // a handler that returns would only trap again
}

// Programs' memory is not the PC's: data for a service is copied into
// conventional memory, each place after the last since the last service
// call, each at the start of a segment of its own.
FarAddress machine_service_data(const void* bytes, uint16_t size) {
    if (data_first + core.data_used + size > data_past) core.data_used = 0;
    const uint16_t segment = static_cast<uint16_t>((data_first + core.data_used) >> 4);
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < size; ++i)
        machine_store_byte(segment, static_cast<uint16_t>(i), data[i]);
    core.data_used += (size + 15u) & ~15u;
    return FarAddress{segment, 0};
}

void machine_service_result(void* bytes, FarAddress address, uint16_t size) {
    uint8_t* const data = static_cast<uint8_t*>(bytes);
    for (uint32_t i = 0; i < size; ++i)
        data[i] = machine_read_byte(address.segment, static_cast<uint16_t>(address.offset + i));
}

bool pc_break_checking() {
    return core.break_checking;
}

void pc_set_break_checking(bool on) {
    core.break_checking = on;
}

} // namespace textscreen
