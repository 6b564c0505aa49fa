// The machine seam on a real DOS PC: software interrupts are real INT
// instructions (INT 33h only while a mouse driver is behind its vector), the
// run time's handlers are entered through small assembly
// stubs, a refusal's line goes to the DOS console, the heap and the stack
// share the segment above the image, a check at every function's entry
// catches the stack's overflow, and the process ends through INT 21h
// function 4Ch.
#include "machine.h"
#include "dos.h"
#include <textscreen/bios.h>
#include <textscreen/bios_data_area.h>

namespace textscreen {

// The command tail as DOS left it at PSP offset 80h, copied by the start-up code.
extern "C" uint8_t dos_command_tail[128];
uint8_t dos_command_tail[128];

// The segment FS holds (machine_memory.h): colour text memory until the
// program selects its own.
uint16_t dos_text_segment = 0xB800;

// The stubs in the assembly below call these through their slot number:
// the four vectors', then the mouse driver's callbacks' (below).
extern "C" InterruptHandler dos_handlers[8];
InterruptHandler dos_handlers[8];

namespace {

constexpr uint8_t handled_vectors[4] = {vector_divide_error, vector_keyboard_break,
                                        vector_ctrl_break, vector_critical_error};

struct SavedVector {
    bool saved;
    FarAddress original;
};
SavedVector saved_vectors[4];

} // namespace

extern "C" void dos_vector_stub_0();
extern "C" void dos_vector_stub_1();
extern "C" void dos_vector_stub_2();
extern "C" void dos_vector_stub_3();

// Each stub pushes its slot number and joins the common entry, which saves
// every register the interrupted code had (FS and GS too), loads DS and ES
// from CS, clears DF, moves to a stack of the program's own when the
// interrupt came on a foreign one (C++ addresses locals through DS), builds
// an InterruptContext on that stack, loads the memory accessors' FS and GS
// (the interrupted code, DOS or the BIOS, may hold anything there), calls
// the slot's handler with calll on a stack aligned to 16 bytes, as the
// compiler assumes (EBP keeps the context across the call), writes the
// context's registers back into the interrupted frame and returns with
// iretw, the interrupted code's FS and GS restored.
//
// Frame on the interrupted stack after the saves, from its top:
//   +0 EDI +4 ESI +8 EBP +12 ESP +16 EBX +20 EDX +24 ECX +28 EAX (pushal)
//   +32 ES +34 DS +36 FS +38 GS +40 slot +42 IP +44 CS +46 FLAGS
// The divide-error and DOS Ctrl-Break handlers never return and run the
// program's ending, which may wait for a key: they enable interrupts.
asm(R"(
    .section .text.dos_vector_stubs,"ax",@progbits
    .globl dos_vector_stub_0, dos_vector_stub_1, dos_vector_stub_2, dos_vector_stub_3
dos_vector_stub_0:
    sti
    pushw $0
    jmp dos_vector_common
dos_vector_stub_1:
    pushw $1
    jmp dos_vector_common
dos_vector_stub_2:
    sti
    pushw $2
    jmp dos_vector_common
dos_vector_stub_3:
    pushw $3
dos_vector_common:
    pushw %gs
    pushw %fs
    pushw %ds
    pushw %es
    pushal
    movw %ss, %dx
    movl %esp, %ebx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    cmpw %ax, %dx
    je 1f
    movw %ax, %ss
    movl $dos_handler_stack_top, %esp
    jmp 2f
1:  movzwl %sp, %esp
2:  pushw %dx
    pushl %ebx
    movw %dx, %fs
    movzwl %bx, %esi
    pushw %fs:42(%esi)
    movw %fs:44(%esi), %cx
    subw %ax, %cx
    pushw %cx
    pushw %fs:46(%esi)
    pushw %fs:32(%esi)
    pushw %fs:34(%esi)
    pushw %fs:0(%esi)
    pushw %fs:4(%esi)
    pushw %fs:8(%esi)
    pushw %fs:20(%esi)
    pushw %fs:24(%esi)
    pushw %fs:16(%esi)
    pushw %fs:28(%esi)
    movzwl %fs:40(%esi), %ecx
    movw dos_text_segment, %ax
    movw %ax, %fs
    movw $0x0040, %ax
    movw %ax, %gs
    movl %esp, %eax
    movl %esp, %ebp
    andl $-16, %esp
    subl $12, %esp
    pushl %eax
    calll *dos_handlers(,%ecx,4)
    movl %ebp, %esp
    movw 28(%esp), %fs
    movzwl 24(%esp), %esi
    popw %fs:28(%esi)
    popw %fs:16(%esi)
    popw %fs:24(%esi)
    popw %fs:20(%esi)
    popw %fs:8(%esi)
    popw %fs:4(%esi)
    popw %fs:0(%esi)
    popw %fs:34(%esi)
    popw %fs:32(%esi)
    popw %fs:46(%esi)
    addl $4, %esp
    popl %ebx
    popw %dx
    movw %dx, %ss
    movl %ebx, %esp
    popal
    popw %es
    popw %ds
    popw %fs
    popw %gs
    addw $2, %sp
    iretw

    .section .bss.dos_handler_stack,"aw",@nobits
    .p2align 4
dos_handler_stack:
    .space 1024
dos_handler_stack_top:
    .text
)");

namespace {

// Loads the block's registers, issues INT number (its immediate byte is
// patched in, so any vector can be asked), stores all ten back and reloads
// the memory accessors' FS and GS, which the service may have used. The
// near jump after the patch keeps an old processor from running the
// instruction from its prefetch queue. Arguments: number at 20(%esp), block
// at 24(%esp) once the four callee-saved registers are pushed.
// No stack check: clang would put its call in front of the naked body.
__attribute__((naked, no_instrument_function)) void issue_interrupt(uint8_t, ServiceRegisters*) {
    asm volatile(R"(
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movb 20(%esp), %al
    movb %al, 1f+1
    movl 24(%esp), %esi
    pushl %esi
    pushw %ds
    pushw %es
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 8(%esi), %bp
    movw 12(%esi), %di
    movw 16(%esi), %es
    movw 0(%esi), %ax
    pushw 14(%esi)
    movw 10(%esi), %si
    popw %ds
    jmp 1f
1:  int $0
    pushfw
    pushw %ds
    pushw %si
    pushw %ss
    popw %ds
    movl 10(%esp), %esi
    movw %ax, 0(%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    movw %bp, 8(%esi)
    movw %di, 12(%esi)
    movw %es, 16(%esi)
    popw 10(%esi)
    popw 14(%esi)
    popw 18(%esi)
    popw %es
    popw %ds
    pushw dos_text_segment
    popw %fs
    pushw $0x0040
    popw %gs
    popl %esi
    cld
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
)");
}

// Whether INT 33h reaches a mouse driver. On a PC without one, vector 33h is
// often 0000:0000, where an INT would run the vector table as code, or points
// at a lone IRET: looked at by every reset (functions 00h and 21h) and by the
// first call if it comes before one, and kept until the next reset.
struct MouseDriver {
    bool looked, there;
};
MouseDriver mouse_driver;

constexpr uint8_t iret_instruction = 0xCF;

bool mouse_driver_there(uint16_t function) {
    if (!mouse_driver.looked || function == int33_reset || function == int33_software_reset) {
        const FarAddress vector = dos_get_vector<machine_dos_service>(vector_mouse);
        mouse_driver.there = !is_null(vector) &&
                             machine_read_byte(vector.segment, vector.offset) != iret_instruction;
        mouse_driver.looked = true;
    }
    return mouse_driver.there;
}

} // namespace

// Without a mouse driver an INT 33h is not issued: the block stays as it
// was, as a driver's IRET would leave it (a reset's AX 0000h: no mouse).
void machine_raise_interrupt(uint8_t number, ServiceRegisters* regs) {
    if (number == vector_mouse && !mouse_driver_there(regs->ax)) return;
    issue_interrupt(number, regs);
}

namespace {

int slot_of(uint8_t vector) {
    for (int slot = 0; slot < 4; ++slot)
        if (handled_vectors[slot] == vector) return slot;
    return -1;
}

using Stub = void (*)();
constexpr Stub stubs[4] = {dos_vector_stub_0, dos_vector_stub_1, dos_vector_stub_2,
                           dos_vector_stub_3};

} // namespace

void machine_install_handler(uint8_t vector, InterruptHandler handler) {
    const int slot = slot_of(vector);
    if (slot < 0) return;
    SavedVector& saved = saved_vectors[slot];
    if (!saved.saved) {
        saved.original = dos_get_vector<machine_dos_service>(vector);
        saved.saved = true;
    }
    dos_handlers[slot] = handler; // before the vector can reach the stub
    dos_set_vector<machine_dos_service>(
        vector,
        FarAddress{dos_program_segment(), dos_offset(reinterpret_cast<const void*>(stubs[slot]))});
}

namespace {
bool callback_given = false; // a stub has gone to the program (machine_callback_address)
} // namespace

// The mouse driver, given a stub of ours, would call it after the program has
// ended, in memory DOS has taken back: every ending takes the handler back.
void machine_restore_vectors() {
    for (int slot = 0; slot < 4; ++slot) {
        if (!saved_vectors[slot].saved) continue;
        dos_set_vector<machine_dos_service>(handled_vectors[slot], saved_vectors[slot].original);
        saved_vectors[slot].saved = false;
    }
    if (callback_given) {
        mouse_set_handler<machine_raise_interrupt>(0, FarAddress{});
        callback_given = false;
    }
}

// A program's callback the mouse driver calls (INT 33h function 0Ch) is
// entered with a far call from the driver's interrupt handler: each of four
// stubs pushes FLAGS, CS and the offset of a far return, as an interrupt
// would have pushed them, then its slot, and joins the common entry above,
// whose IRETW comes back to that far return. So the callback runs as the
// run time's handlers do (every register saved, DS and ES loaded, on the
// program's stack or its own), told the driver's registers, which it leaves
// as they were.
extern "C" void dos_callback_stub_0();
extern "C" void dos_callback_stub_1();
extern "C" void dos_callback_stub_2();
extern "C" void dos_callback_stub_3();
asm(R"(
    .section .text.dos_callback_stubs,"ax",@progbits
    .globl dos_callback_stub_0, dos_callback_stub_1, dos_callback_stub_2, dos_callback_stub_3
dos_callback_stub_0:
    pushfw
    pushw %cs
    pushw $dos_callback_return
    pushw $4
    jmp dos_vector_common
dos_callback_stub_1:
    pushfw
    pushw %cs
    pushw $dos_callback_return
    pushw $5
    jmp dos_vector_common
dos_callback_stub_2:
    pushfw
    pushw %cs
    pushw $dos_callback_return
    pushw $6
    jmp dos_vector_common
dos_callback_stub_3:
    pushfw
    pushw %cs
    pushw $dos_callback_return
    pushw $7
    jmp dos_vector_common
dos_callback_return:
    lretw
    .text
)");

namespace {

constexpr int callback_slots = 4;
ServiceCallback callbacks[callback_slots];

template <int slot> void enter_callback(InterruptContext* context) {
    ServiceRegisters regs = context->regs; // what the callback leaves is dropped
    callbacks[slot](&regs);
}

constexpr Stub callback_stubs[callback_slots] = {dos_callback_stub_0, dos_callback_stub_1,
                                                 dos_callback_stub_2, dos_callback_stub_3};
constexpr InterruptHandler callback_entries[callback_slots] = {
    enter_callback<0>, enter_callback<1>, enter_callback<2>, enter_callback<3>};

} // namespace

// A callback keeps the stub it was given first; a fifth callback gets none
// (0000:0000, which a program must not hand the driver).
FarAddress machine_callback_address(ServiceCallback callback) {
    for (int slot = 0; callback != nullptr && slot < callback_slots; ++slot) {
        if (callbacks[slot] != nullptr && callbacks[slot] != callback) continue;
        callbacks[slot] = callback;
        dos_handlers[4 + slot] = callback_entries[slot]; // before the driver can reach the stub
        callback_given = true;
        return FarAddress{dos_program_segment(),
                          dos_offset(reinterpret_cast<const void*>(callback_stubs[slot]))};
    }
    return FarAddress{};
}

// A .COM is one segment, the PSP's, which holds its data and stack too.
FarAddress machine_service_data(const void* bytes, uint16_t) {
    return FarAddress{dos_program_segment(), dos_offset(bytes)};
}

void machine_service_result(void* bytes, FarAddress address, uint16_t size) {
    if (address.segment == dos_program_segment() && address.offset == dos_offset(bytes)) return;
    uint8_t* const out = static_cast<uint8_t*>(bytes);
    for (uint16_t i = 0; i < size; ++i)
        out[i] = machine_read_byte(address.segment, static_cast<uint16_t>(address.offset + i));
}

// Time from the BIOS timer's tick count at 0040:006Ch, about 18.2 ticks a
// second, which the BIOS sets back to 0 at midnight. A wait halts the
// processor until the next interrupt (the timer's, the keyboard's) instead
// of spinning.
extern "C" uint32_t dos_start_ticks; // set by the start-up code
uint32_t dos_start_ticks;

namespace {

constexpr uint32_t ticks_a_day = 0x1800B0;

struct Clock {
    bool started;
    uint32_t last_ticks; // the count when last read
    uint32_t days;       // ticks of the midnights passed since the start
};
Clock clock;

// One load: the timer's interrupt cannot change the count half-read.
uint32_t bios_ticks() {
    uint32_t ticks;
    asm volatile("movl %%gs:%c1, %0" : "=r"(ticks) : "i"(bda_timer_ticks)); // GS: the data area
    return ticks;
}

void halt_until_interrupt() {
    asm volatile("sti\n\thlt");
}

} // namespace

// 65536 / 1193182 Hz = 54.9254 ms a tick: 54 + 59/64 ms, in parts that
// cannot overflow (no 64-bit arithmetic on DOS).
uint32_t machine_elapsed_milliseconds() {
    if (!clock.started) {
        clock.started = true;
        clock.last_ticks = dos_start_ticks;
    }
    const uint32_t now = bios_ticks();
    if (now < clock.last_ticks) clock.days += ticks_a_day; // midnight passed
    clock.last_ticks = now;
    const uint32_t ticks = now + clock.days - dos_start_ticks;
    return ticks * 54 + (ticks >> 6) * 59 + (((ticks & 63) * 59) >> 6);
}

void machine_wait_milliseconds(uint32_t milliseconds) {
    const uint32_t start = machine_elapsed_milliseconds();
    while (machine_elapsed_milliseconds() - start < milliseconds) halt_until_interrupt();
}

bool machine_wait_key_within(uint32_t milliseconds) {
    const uint32_t start = machine_elapsed_milliseconds();
    for (;;) {
        if (machine_key_waiting()) return true;
        if (machine_elapsed_milliseconds() - start >= milliseconds) return false;
        halt_until_interrupt();
    }
}

// The mouse driver's interrupt wakes the halt as the timer's and the
// keyboard's do; which of them it was, the caller asks the driver.
bool machine_wait_input_within(uint32_t milliseconds) {
    if (machine_key_waiting()) return true;
    if (milliseconds == 0) return false;
    halt_until_interrupt();
    return machine_key_waiting();
}

// The segment above the image: the heap from the end of .bss, then the
// stack, whose top is the end of the memory DOS gave the program (the PSP's
// word at 2 is the paragraph past it; all 64 KiB but for a tight DOS).
namespace {

constexpr uint32_t stack_bytes = 16 * 1024;
// How far below the limit the stack may reach before a function's entry
// looks: the caller's pushed arguments, the registers the callee saves and
// the check's own return address, kept off the heap.
constexpr uint32_t stack_guard = 512;

struct Layout {
    uint32_t heap_start, heap_end, stack_top;
};

// Out of line: its two callers run once each, at start-up; one copy is smaller.
__attribute__((noinline)) Layout layout() {
    const uint16_t segment = dos_program_segment();
    const uint16_t paragraphs = static_cast<uint16_t>(machine_read_word(segment, 2) - segment);
    const uint32_t end = paragraphs >= 0x1000 ? 0x10000 : uint32_t{paragraphs} * 16;
    const uint32_t heap_start = (dos_offset(__bss_end) + 15u) & ~15u;
    const uint32_t heap_end =
        end >= heap_start + stack_bytes ? (end - stack_bytes) & ~15u : heap_start;
    // The overflow's fresh stack: its one pushed argument leaves it aligned
    // to 16 bytes at the call of the handler, as the compiler assumes.
    return Layout{heap_start, heap_end, end - 12};
}

} // namespace

MachineTextBuffers machine_text_buffers() {
    return MachineTextBuffers{nullptr, 0};
}

MachineHeap machine_heap_memory() {
    const Layout memory = layout();
    return MachineHeap{reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(memory.heap_start)),
                       memory.heap_end - memory.heap_start};
}

// The stack check: clang calls __cyg_profile_func_enter_bare at the entry of
// every function left after inlining (-finstrument-function-entry-bare),
// once its frame is made. Below the limit, unless it is on the handlers' own
// stack in .bss, the stack has overflowed: the check moves to the stack's
// top (nothing returns to the frames there) and calls the run time's handler
// with its return address, a place in the function whose entry found it.
// The limit is 0, so nothing is below it, until the handler is installed.
extern "C" uint32_t dos_stack_limit;
extern "C" uint32_t dos_stack_reset;
uint32_t dos_stack_limit;
uint32_t dos_stack_reset;

namespace {
StackOverflowHandler stack_overflow_handler;
} // namespace

extern "C" [[noreturn, gnu::used, gnu::no_instrument_function]] void
dos_stack_overflow(uint32_t return_address) {
    stack_overflow_handler(machine_code_location(
        reinterpret_cast<const void*>(static_cast<uintptr_t>(return_address))));
    machine_end_process(202); // not reached: the handler ends the program
}

asm(R"(
    .section .text.__cyg_profile_func_enter_bare,"ax",@progbits
    .globl __cyg_profile_func_enter_bare
__cyg_profile_func_enter_bare:
    cmpl dos_stack_limit, %esp
    jb 1f
    retl
1:  movl %esp, %eax
    subl $dos_handler_stack, %eax
    cmpl $(dos_handler_stack_top - dos_handler_stack), %eax
    jbe 2f
    movl (%esp), %eax
    movl dos_stack_reset, %esp
    pushl %eax
    calll dos_stack_overflow
2:  retl
    .text
)");

void machine_install_stack_overflow_handler(StackOverflowHandler handler) {
    const Layout memory = layout();
    stack_overflow_handler = handler;
    dos_stack_reset = memory.stack_top;
    dos_stack_limit = memory.heap_end + stack_guard;
}

// A .COM is one segment, the PSP's: code addresses are offsets in segment 0.
FarAddress machine_code_location(const void* code) {
    return FarAddress{0, dos_offset(code)};
}

// Inlined always into the run time's refusal, its one caller, where the
// size-tuned inliner would leave it a call of its own and every program a
// few bytes longer.
__attribute__((always_inline)) void machine_show_refusal(const uint8_t* line, size_t length) {
    dos_write_line<machine_dos_service>(line, length);
}

// Every way out puts the vectors back, a program that returns from its
// PROGRAM_MAIN procedure too: DOS frees the program's memory, which they
// would point into.
void machine_end_process(uint8_t code) {
    machine_restore_vectors();
    ServiceRegisters regs{};
    for (;;) dos_end_process<machine_dos_service>(&regs, code);
}

namespace {

bool is_blank(uint8_t character) {
    return character == ' ' || character == '\t';
}

// The tail's text: its length byte, cut at the CR that ends it.
uint8_t tail_length() {
    uint8_t length = dos_command_tail[0] > 127 ? 127 : dos_command_tail[0];
    for (uint8_t i = 0; i < length; ++i)
        if (dos_command_tail[1 + i] == '\r') return i;
    return length;
}

// Where word `index` (1-based) of the tail starts, and its length; false if
// the tail has fewer words.
bool find_word(uint8_t index, uint8_t* start, uint8_t* length) {
    const uint8_t end = tail_length();
    const uint8_t* text = dos_command_tail + 1;
    uint8_t at = 0;
    for (uint8_t word = 1;; ++word) {
        while (at < end && is_blank(text[at])) ++at;
        if (at == end) return false;
        const uint8_t first = at;
        while (at < end && !is_blank(text[at])) ++at;
        if (word == index) {
            *start = first;
            *length = static_cast<uint8_t>(at - first);
            return true;
        }
    }
}

// DOS 3 and later put the program's path after the environment's strings
// and a word count: the environment segment is the PSP's word at 2Ch.
uint8_t program_name(uint8_t* text, uint8_t capacity) {
    const uint16_t environment = machine_read_word(dos_program_segment(), 0x2C);
    if (environment == 0) return 0;
    uint16_t at = 0;
    while (machine_read_byte(environment, at) != 0) {
        while (machine_read_byte(environment, at) != 0)
            if (++at >= 0x7FFF) return 0;
        ++at;
    }
    at = static_cast<uint16_t>(at + 3); // the empty string's zero, the word count
    uint8_t length = 0;
    while (length < capacity) {
        const uint8_t character =
            machine_read_byte(environment, static_cast<uint16_t>(at + length));
        if (character == 0) break;
        text[length++] = character;
    }
    return length;
}

} // namespace

uint8_t machine_argument_count() {
    uint8_t count = 0;
    uint8_t start, length;
    while (find_word(static_cast<uint8_t>(count + 1), &start, &length)) ++count;
    return count;
}

uint8_t machine_argument(uint8_t index, uint8_t* text, uint8_t capacity) {
    if (index == 0) return program_name(text, capacity);
    uint8_t start, length;
    if (!find_word(index, &start, &length)) return 0;
    if (length > capacity) length = capacity;
    for (uint8_t i = 0; i < length; ++i) text[i] = dos_command_tail[1 + start + i];
    return length;
}

} // namespace textscreen
