// The PC core's state, its reset, the dispatch of software interrupts to the
// run time's handlers or to the services, the vectors, and the places of
// programs' data in the PC's memory (pc_core.h).
#include "pc_internal.h"

#include <textscreen/video_modes.h>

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
    set_mode(3 | mode_keeps_memory); // what a PC starts in, should `video_mode` not exist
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

namespace {

// What the display reads of the PC's memory while the program runs: the
// BIOS data area and video memory.
bool shared_with_display(uint32_t linear, uint32_t count) {
    const uint32_t end = linear + count;
    return (linear < 0x500 && end > 0x400) || (linear < 0xC0000 && end > 0xA0000);
}

// The longest run of a copy from `offset` of `segment` on with no wrap in
// it, of the segment's offsets or of the megabyte.
uint32_t run_at(uint16_t segment, uint16_t offset, uint32_t count) {
    const uint32_t to_segment_end = 0x10000u - offset;
    const uint32_t to_megabyte_end = pc_memory_size - pc_linear_address(segment, offset);
    uint32_t run = count < to_segment_end ? count : to_segment_end;
    return run < to_megabyte_end ? run : to_megabyte_end;
}

// Copies the program's bytes at `in` into the PC's memory, or (`in` null)
// the PC's memory out to `out`, a run at a time.
void copy_runs(FarAddress at, const uint8_t* in, uint8_t* out, uint32_t count) {
    uint16_t offset = at.offset;
    for (uint32_t done = 0; done < count;) {
        const uint32_t run = run_at(at.segment, offset, count - done);
        const uint32_t linear = pc_linear_address(at.segment, offset);
        const bool shared = shared_with_display(linear, run);
        if (in != nullptr && !shared)
            __builtin_memcpy(pc_memory + linear, in + done, run);
        else if (in != nullptr)
            for (uint32_t i = 0; i < run; ++i)
                machine_store_byte(at.segment, static_cast<uint16_t>(offset + i), in[done + i]);
        else if (!shared)
            __builtin_memcpy(out + done, pc_memory + linear, run);
        else
            for (uint32_t i = 0; i < run; ++i)
                out[done + i] = machine_read_byte(at.segment, static_cast<uint16_t>(offset + i));
        done += run;
        offset = static_cast<uint16_t>(offset + run);
    }
}

} // namespace

void pc::copy_into_pc(FarAddress at, const uint8_t* bytes, uint32_t count) {
    copy_runs(at, bytes, nullptr, count);
}

void pc::copy_from_pc(uint8_t* bytes, FarAddress at, uint32_t count) {
    copy_runs(at, nullptr, bytes, count);
}

uint8_t* pc::unshared_run(FarAddress at, uint32_t count) {
    const uint32_t linear = pc_linear_address(at.segment, at.offset);
    if (run_at(at.segment, at.offset, count) < count || shared_with_display(linear, count))
        return nullptr;
    return pc_memory + linear;
}

// Programs' memory is not the PC's: data for a service is copied into
// conventional memory, each place after the last since the last service
// call, each at the start of a segment of its own.
FarAddress machine_service_data(const void* bytes, uint16_t size) {
    if (data_first + core.data_used + size > data_past) core.data_used = 0;
    const uint16_t segment = static_cast<uint16_t>((data_first + core.data_used) >> 4);
    copy_into_pc(FarAddress{segment, 0}, static_cast<const uint8_t*>(bytes), size);
    core.data_used += (size + 15u) & ~15u;
    return FarAddress{segment, 0};
}

void machine_service_result(void* bytes, FarAddress address, uint16_t size) {
    copy_from_pc(static_cast<uint8_t*>(bytes), address, size);
}

bool pc_break_checking() {
    return core.break_checking;
}

void pc_set_break_checking(bool on) {
    core.break_checking = on;
}

} // namespace textscreen
