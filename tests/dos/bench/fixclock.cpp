// FIXCLOCK cx dx: stays resident and answers INT 21h function 2Ch (the time
// of day) with CX and DX as given in hexadecimal, so that a program seeding
// its generator from the clock starts from a known state. Every other
// function goes on to DOS.
#include "../tools/tool.h"
#include "program_main.h"

extern "C" {
uint16_t clock_cx;
uint16_t clock_dx;
FarAddress clock_previous;
void clock_handler();
}

// Runs as the DOS entry: only CS is known to be the tool's.
asm(R"(
    .section .text.clock_handler,"ax",@progbits
    .globl clock_handler
clock_handler:
    cmpb $0x2C, %ah
    jne 1f
    movw %cs:clock_cx, %cx
    movw %cs:clock_dx, %dx
    iretw
1:  pushw %cs:clock_previous
    pushw %cs:clock_previous+2
    lret
    .text
)");

namespace {

char tail[32];

void install() {
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    clock_cx = tool::parse_number(tool::next_word(cursor), 16);
    clock_dx = tool::parse_number(tool::next_word(cursor), 16);
    tool::hook_interrupt(0x21, clock_handler, &clock_previous);
    tool::stay_resident();
}

} // namespace

PROGRAM_MAIN(install)
