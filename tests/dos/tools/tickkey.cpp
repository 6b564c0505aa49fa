// TICKKEY ticks word: stays resident and stores the key (a hexadecimal BIOS
// word) into the keyboard buffer once `ticks` timer ticks (INT 1Ch) have
// passed, so that it arrives while the next program runs. Stays hooked, but
// does nothing after that.
#include "program_main.h"
#include "tool.h"

extern "C" {
uint16_t tick_countdown;
uint16_t tick_key;
FarAddress tick_previous;
void tick_handler();
}

// Runs inside the timer interrupt: only CS is known to be the tool's.
asm(R"(
    .section .text.tick_handler,"ax",@progbits
    .globl tick_handler
tick_handler:
    cmpw $0, %cs:tick_countdown
    je 1f
    decw %cs:tick_countdown
    jnz 1f
    pushw %ax
    pushw %cx
    movb $0x05, %ah
    movw %cs:tick_key, %cx
    int $0x16
    popw %cx
    popw %ax
1:  pushw %cs:tick_previous
    pushw %cs:tick_previous+2
    lret
    .text
)");

namespace {

char tail[64];

void install() {
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    const uint16_t ticks = tool::parse_number(tool::next_word(cursor), 10);
    tick_key = tool::parse_number(tool::next_word(cursor), 16);
    tick_countdown = ticks; // before the hook: the handler counts it down
    tool::hook_interrupt(0x1C, tick_handler, &tick_previous);
    tool::stay_resident();
}

} // namespace

PROGRAM_MAIN(install)
