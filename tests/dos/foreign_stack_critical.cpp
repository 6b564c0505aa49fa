// FSTKCRIT: the critical-error program, but INT 24h comes while SS:SP is in
// another segment, as an interrupt does while DOS or a resident program runs
// on its own stack: the handler must still read and answer the registers.
// DOS only: it moves the stack itself.
#include "console.h"
#include "dos.h"
#include "program_main.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace textscreen;

namespace {

// Raises INT 24h for drive-not-ready (DI = 2) and returns the answer in AL.
uint8_t raise_critical_error_on_foreign_stack() {
    const uint16_t foreign = static_cast<uint16_t>(dos_program_segment() + 0x1000);
    uint8_t answer;
    asm volatile("movw %%ss, %%dx\n\t"
                 "movl %%esp, %%ebx\n\t"
                 "movw %w1, %%ss\n\t"
                 "movl $0xFFFE, %%esp\n\t"
                 "movw $2, %%di\n\t"
                 "xorw %%ax, %%ax\n\t"
                 "int $0x24\n\t"
                 "movw %%dx, %%ss\n\t"
                 "movl %%ebx, %%esp"
                 : "=a"(answer)
                 : "r"(foreign)
                 : "edx", "ebx", "edi", "memory");
    return answer;
}

void foreign_stack_critical_error() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    if (raise_critical_error_on_foreign_stack() != 3) halt_program(1);
    check_io_result();
    halt_program(2); // not reached: the check reports 152
}

} // namespace

PROGRAM_MAIN(foreign_stack_critical_error)
