// SEGREGS: FS and GS, which hold the text memory's segment and the BIOS data
// area's for the whole program, across every way into and out of the
// program's interrupt code. Ends at once with the number of the first check
// that fails (no ending, whose report could hide it); when all pass, a
// Ctrl-Break noted in a handler entered with other FS and GS ends the
// program from DOS's Ctrl-Break handler: "^C" and the blue report of exit
// code 255, which land in text memory only when the handler's FS is the text
// memory's. DOS only: it loads the segment registers itself.
#include "bios.h"
#include "bios_data_area.h"
#include "console.h"
#include "dos.h"
#include "machine.h"
#include "program_main.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace textscreen;

// A foreign service that leaves FS and GS changed, as a resident program's may.
extern "C" void segregs_clobbering_service();
asm(R"(
    .section .text.segregs_clobbering_service,"ax",@progbits
segregs_clobbering_service:
    pushw %ax
    movw $0x1234, %ax
    movw %ax, %fs
    movw %ax, %gs
    popw %ax
    iretw
    .text
)");

namespace {

constexpr uint8_t spare_vector = 0x60; // a user vector
constexpr uint16_t foreign_fs = 0x5A5A;
constexpr uint16_t foreign_gs = 0xA5A5;

struct Segments {
    uint16_t fs, gs;
};

Segments current_segments() {
    Segments seen;
    asm volatile("movw %%fs, %0\n\tmovw %%gs, %1" : "=r"(seen.fs), "=r"(seen.gs));
    return seen;
}

bool program_segments(Segments seen) {
    return seen.fs == dos_text_segment && seen.gs == bda_segment;
}

// Issues INT `number` (an immediate, so a template argument) with FS and GS
// foreign and AX = DI = `ax`, as code that is not the program's would; gives
// the FS and GS the interrupt returned with and AL, then puts the program's
// back.
template <uint8_t number> Segments interrupt_with_foreign_segments(uint16_t ax, uint8_t* al) {
    Segments after;
    uint16_t answer = ax;
    asm volatile("movw %w3, %%fs\n\t"
                 "movw %w4, %%gs\n\t"
                 "movw %%ax, %%di\n\t"
                 "int %5\n\t"
                 "movw %%fs, %w1\n\t"
                 "movw %%gs, %w2\n\t"
                 : "+a"(answer), "=&r"(after.fs), "=&r"(after.gs)
                 : "r"(foreign_fs), "r"(foreign_gs), "i"(number)
                 : "edi", "memory");
    machine_select_text_memory(dos_text_segment);
    asm volatile("movw %w0, %%gs" : : "r"(bda_segment));
    *al = static_cast<uint8_t>(answer);
    return after;
}

Segments seen_by_handler;

void record_segments(InterruptContext*) {
    seen_by_handler = current_segments();
}

void check(bool holds, uint8_t number) {
    if (!holds) machine_end_process(number);
}

void segment_registers() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    check(program_segments(current_segments()), 1);

    // 2: a raised interrupt whose service changes them.
    const FarAddress original = dos_get_vector(spare_vector);
    dos_set_vector(spare_vector,
                   FarAddress{dos_program_segment(), dos_offset(reinterpret_cast<const void*>(
                                                         segregs_clobbering_service))});
    ServiceRegisters regs{};
    raise_interrupt(spare_vector, &regs);
    const bool reloaded = program_segments(current_segments());
    dos_set_vector(spare_vector, original);
    check(reloaded, 2);

    // 3: a handler of the program's, entered from foreign code, sees the
    // program's; the foreign code gets its own back.
    machine_install_handler(vector_divide_error, record_segments);
    uint8_t al;
    Segments after = interrupt_with_foreign_segments<vector_divide_error>(0, &al);
    check(program_segments(seen_by_handler), 3);
    check(after.fs == foreign_fs && after.gs == foreign_gs, 4);

    // 5: the run time's critical-error handler (DOS calls it from its own
    // code) answers "fail" for drive-not-ready and gives DOS its FS and GS back.
    after = interrupt_with_foreign_segments<vector_critical_error>(0x0002, &al);
    check(al == 3 && io_result == 152, 5);
    check(after.fs == foreign_fs && after.gs == foreign_gs, 6);
    io_result = 0;

    // 7: the BIOS's Ctrl-Break, noted by the console, the same; the next
    // write acts on it: DOS's Ctrl-Break, whose handler runs the ending.
    after = interrupt_with_foreign_segments<vector_keyboard_break>(0, &al);
    check(after.fs == foreign_fs && after.gs == foreign_gs, 7);
    check(program_segments(current_segments()), 8);
    console_write("break");
    machine_end_process(9);
}

} // namespace

PROGRAM_MAIN(segment_registers)
