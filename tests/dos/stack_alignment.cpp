// STACKS: the stack is aligned as the compiler assumes (16 bytes at a call)
// in the program's body and in a handler of the program's, however the
// interrupted code left SP, on the program's stack and on a foreign one, and
// in the handler of a stack overflow, which starts on a fresh stack. The
// compiler forms some stack addresses with OR where it takes the alignment
// for granted, which a misaligned stack turns into wrong ones (a service's
// block is then not where its fields were stored). Ends with 42 when every
// check holds, else at once with the number of the first that fails: never
// with 0 halfway. DOS only: it moves the stack itself.
#include "bios.h"
#include "dos.h"
#include "machine.h"
#include "program_main.h"
#include "runtime.h"

using namespace textscreen;

namespace {

// Whether a local the compiler aligns to 16 bytes lies at a multiple of 16,
// which holds only when the stack was aligned at the call.
__attribute__((noinline)) bool stack_aligned() {
    alignas(16) volatile uint8_t probe[16];
    probe[0] = 0;
    uintptr_t address = reinterpret_cast<uintptr_t>(probe);
    asm("" : "+r"(address)); // hides the address's known alignment from the compiler
    return (address & 15) == 0;
}

void check(bool holds, uint8_t number) {
    if (!holds) machine_end_process(number);
}

FarAddress here(const void* data) {
    return FarAddress{dos_program_segment(), dos_offset(data)};
}

// 64 bytes through a file and back, every service with a fresh register
// block zeroed on the stack, the bytes read into a 16-byte aligned buffer.
__attribute__((noinline)) bool file_round_trip() {
    const char name[] = "STACKS.TMP";
    uint8_t data[64];
    for (uint8_t i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 7);
    ServiceRegisters blocks[7];
    for (ServiceRegisters& block : blocks) block = ServiceRegisters{};
    dos_create_file(&blocks[0], here(name));
    const uint16_t written = blocks[0].ax;
    dos_write_file(&blocks[1], written, here(data), sizeof data);
    dos_close_file(&blocks[2], written);
    blocks[3].ax = 0x3D00; // open for reading
    blocks[3].ds = dos_program_segment();
    blocks[3].dx = dos_offset(name);
    dos_service(&blocks[3]);
    const uint16_t read = blocks[3].ax;
    alignas(16) uint8_t back[64] = {};
    blocks[4].ah = 0x3F;
    blocks[4].bx = read;
    blocks[4].cx = sizeof back;
    blocks[4].ds = dos_program_segment();
    blocks[4].dx = dos_offset(back);
    dos_service(&blocks[4]);
    dos_close_file(&blocks[5], read);
    blocks[6].ah = 0x41; // delete
    blocks[6].ds = dos_program_segment();
    blocks[6].dx = dos_offset(name);
    dos_service(&blocks[6]);
    for (const ServiceRegisters& block : blocks)
        if (block.flags & carry_flag) return false;
    if (blocks[4].ax != sizeof back) return false;
    for (uint8_t i = 0; i < 64; ++i)
        if (back[i] != data[i]) return false;
    return true;
}

bool handler_aligned;
uint16_t handler_entries;

void probe_handler(InterruptContext*) {
    handler_aligned = handler_aligned && stack_aligned();
    ++handler_entries;
}

// INT 0 raised with SP `down` bytes below where the compiler left it.
void raise_with_stack_down(uint16_t down) {
    asm volatile("subl %0, %%esp\n\t"
                 "int $0\n\t"
                 "addl %0, %%esp"
                 :
                 : "r"(static_cast<uint32_t>(down))
                 : "memory");
}

// INT 0 raised while SS:SP is `sp` in another segment.
void raise_on_foreign_stack(uint16_t sp) {
    const uint16_t foreign = static_cast<uint16_t>(dos_program_segment() + 0x1000);
    asm volatile("movw %%ss, %%dx\n\t"
                 "movl %%esp, %%ebx\n\t"
                 "movw %w0, %%ss\n\t"
                 "movzwl %w1, %%esp\n\t"
                 "int $0\n\t"
                 "movw %%dx, %%ss\n\t"
                 "movl %%ebx, %%esp"
                 :
                 : "r"(foreign), "r"(sp)
                 : "edx", "ebx", "memory");
}

// A frame of 64 bytes a call, every byte written, the addition after the
// call: the recursion never ends before the stack does.
__attribute__((noinline)) uint32_t stack_deeper(uint32_t depth) {
    volatile uint8_t frame[64];
    for (volatile uint8_t& byte : frame) byte = static_cast<uint8_t>(depth);
    if (depth == 0xFFFFFFFF) return 0;
    return stack_deeper(depth + 1) + frame[0];
}

volatile uint32_t depth_reached;

void overflow_handler(FarAddress) {
    machine_end_process(stack_aligned() ? 42 : 7);
}

void stack_alignment() {
    runtime_startup();
    check(stack_aligned(), 1);
    check(file_round_trip(), 2);

    machine_install_handler(vector_divide_error, probe_handler);
    handler_aligned = true;
    for (uint16_t down = 0; down < 16; down = static_cast<uint16_t>(down + 2))
        raise_with_stack_down(down);
    check(handler_entries == 8, 3);
    check(handler_aligned, 4);
    constexpr uint16_t foreign_sps[] = {0xFFFE, 0xFFF8, 0xFFF4, 0xFFF2};
    for (const uint16_t sp : foreign_sps) raise_on_foreign_stack(sp);
    check(handler_entries == 12, 5);
    check(handler_aligned, 6);
    machine_restore_vectors();
    machine_install_stack_overflow_handler(overflow_handler);
    depth_reached = stack_deeper(0);
    machine_end_process(8); // not reached: the overflow's handler ends the program
}

} // namespace

PROGRAM_MAIN(stack_alignment)
