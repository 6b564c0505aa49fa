// The machine seam: everything the portable code needs from the PC it runs on.
//
// The run time, the console and the screen unit talk to the PC only through
// these operations, the way a real-mode DOS program talks to its hardware:
// bytes at far addresses, software interrupts with a register block, the
// run time's own interrupt handlers, the refusal's line, and the end of the
// process. Each machine (the emulated PC of the host, a real DOS PC, the web
// page) provides them; the inline memory accessors come from the machine's
// own `machine_memory.h`, which is the only other header in the seam's include
// directories (with, on the machines that emulate a PC, the PC's memory and
// data area that it takes).
#pragma once

#include <stddef.h>

#include <textscreen/program_main.h> // machine_end_process, which the entry points call too
#include <textscreen/services.h>

namespace textscreen {

// Issues software interrupt `number`: loads ax..es from the block (not
// flags), runs the service, then stores all ten registers back. On DOS an
// INT 33h is not issued while vector 33h holds no mouse driver (0000:0000,
// or a lone IRET; looked at by the first call and every reset): the block
// stays as it was, and a reset answers no mouse.
void machine_raise_interrupt(uint8_t number, ServiceRegisters* regs);
// The same for INT 21h: what the machine's own code and the small DOS tools,
// which run without the run time, give bios.h's DOS calls to issue them with.
inline void machine_dos_service(ServiceRegisters* regs) {
    machine_raise_interrupt(vector_dos, regs);
}

// What an installed handler is told: the registers at the interrupt (it may
// change them as the service's answer) and, for a processor trap, the code
// location it interrupted, its segment counted from the program's first one.
struct InterruptContext {
    ServiceRegisters regs;
    FarAddress return_address;
};
using InterruptHandler = void (*)(InterruptContext* context);

// Points `vector` at `handler`; the machine remembers the vector's original
// value the first time. machine_restore_vectors puts every original back.
void machine_install_handler(uint8_t vector, InterruptHandler handler);
void machine_restore_vectors();

// A code address of the program as a far address, its segment counted from
// the program's first segment (the form run-time errors are reported in).
FarAddress machine_code_location(const void* code);

// Native code of the program that a service calls back (INT 33h function
// 0Ch's handler), told the registers the service passes; what it leaves in
// them is dropped. machine_callback_address gives the far address a program
// hands the service: on the host the one machine_code_location gives, on the
// web the function's index in the engine's table, on DOS a stub of the
// machine's that the driver's far call enters from its interrupt (four
// callbacks at most: a fifth gets 0000:0000), which calls the function then
// and there, as the run time's interrupt handlers are called.
// machine_restore_vectors also takes the driver's handler back (on DOS once
// a callback has been given).
using ServiceCallback = void (*)(ServiceRegisters* regs);
FarAddress machine_callback_address(ServiceCallback callback);

// The program's command line: the number of its arguments, and argument
// `index` (0: the program's name, empty if unknown) as code page 437 text,
// copied into `text` up to `capacity` bytes; gives the length copied.
uint8_t machine_argument_count();
uint8_t machine_argument(uint8_t index, uint8_t* text, uint8_t capacity);

// Time. machine_elapsed_milliseconds: milliseconds since the program
// started, never going back (wrapping after 49 days). machine_wait_milliseconds
// waits that long; machine_wait_key_within waits until a key waits in the
// keyboard buffer (taking nothing; true) or the time has passed (false).
// Neither keeps a processor busy where the machine can sleep. A Ctrl-Break
// during a wait is handed to the break vector, and may end the wait early.
uint32_t machine_elapsed_milliseconds();
void machine_wait_milliseconds(uint32_t milliseconds);
bool machine_wait_key_within(uint32_t milliseconds);
// machine_wait_input_within waits as machine_wait_key_within does, and also
// gives up (false) when the mouse may have moved or changed its buttons: on
// the machines that emulate a PC once an event of the machine's mouse has
// reached the driver, on DOS at the next interrupt (the mouse's among
// them), so that the caller asks the driver what changed. A timed wait for
// input counts as one keyboard poll; machine_wait_forever: no time limit.
constexpr uint32_t machine_wait_forever = 0xFFFFFFFF;
bool machine_wait_input_within(uint32_t milliseconds);

// Where a service finds `size` bytes of the program's data (service_data of
// runtime.h): the data itself on DOS, a copy in the PC's memory elsewhere;
// and the way back (service_result).
FarAddress machine_service_data(const void* bytes, uint16_t size);
void machine_service_result(void* bytes, FarAddress address, uint16_t size);

// machine_end_process(code) (textscreen/program_main.h) ends the process
// with `code`, as INT 21h function 4Ch does, whichever way the program ends
// with no vector left pointing into it: on DOS the originals are put back
// first (elsewhere the vectors end with the process).

// Shows the line of a refusal (the run time's "textscreen: ..."; `length`
// bytes, without a line end) where the user reads it, just before the process
// ends: on the host on standard error once the terminal is handed back, on
// DOS and the web on the DOS console with CR LF.
void machine_show_refusal(const uint8_t* line, size_t length);

// The memory the heap (heap.h) lays its blocks out in: `size` bytes from
// `start`, which is aligned to 16 bytes, that nothing else of the program
// uses. DOS: the program segment's free part between the image and the
// stack; the web: the module's memory past its data, grown to the most the
// page allows; the host: an arena of its own (TEXTSCREEN_HEAP, else 32 KiB).
// Asked once at the run time's start-up. A machine whose programs link no
// C++ library (DOS, the web) defines MACHINE_HEAP_NEW in its
// machine_memory.h: the run time's heap is then the program's new and delete.
struct MachineHeap {
    uint8_t* start;
    uint32_t size;
};
MachineHeap machine_heap_memory();

// Buffers for the run time's text files, where the machine has the room:
// `count` of machine_text_buffer_bytes each from `start` (aligned to 16),
// that nothing else of the program uses; a text file opened without a
// buffer of the program's takes a free one in place of its record's own
// sector. DOS: none (a program's code, data, heap and stack share its
// segment); the host and the web: eight, as each DOS call on a file there
// is a system call or a message to the page's drive. Asked at the run
// time's start-up.
constexpr uint16_t machine_text_buffer_bytes = 4096;
struct MachineTextBuffers {
    uint8_t* start;
    uint8_t count;
};
MachineTextBuffers machine_text_buffers();

// An overflow of the program's stack, where the machine checks it: the
// machine calls the handler installed here, on a fresh stack, with the code
// location of the function whose entry found the stack past its limit; the
// handler does not return. Only a machine that checks (DOS's, at every
// function's entry) defines MACHINE_STACK_CHECK in its machine_memory.h;
// elsewhere installing is nothing, and the machine's own limits apply.
using StackOverflowHandler = void (*)(FarAddress location);

// The end of the process asked from outside the program (its terminal hung
// up): at the program's next service call or wait the machine calls the
// handler installed here, once, with the exit code. A handler that returns
// (its program is ending already) or none installed: the machine ends the
// process with that code itself. While the handler's ending runs no key will
// come: a wait for one ends the process with the code at once. Only a
// machine that can be asked so (the host's) defines MACHINE_END_FROM_OUTSIDE
// in its machine_memory.h; elsewhere (DOS, the web) installing is nothing.
using EndHandler = void (*)(uint8_t code);

// uint8_t machine_read_byte(uint16_t segment, uint16_t offset);
// void machine_store_byte(uint16_t segment, uint16_t offset, uint8_t value);
// Both are inline and cost a plain memory access.
// void machine_select_text_memory(uint16_t segment);
// void machine_store_text_byte(uint16_t segment, uint16_t offset, uint8_t value);
// The text memory a program draws into, chosen once at start-up: a store
// there is machine_store_byte into `segment`, which must be the one
// selected. A machine may hold the segment in a register of its own.
// bool machine_key_waiting();
// True when the BIOS keyboard buffer holds a keystroke. Takes nothing and
// makes no service call, so a program may poll it flat out; it counts as one
// keyboard poll, as INT 16h function 01h does.

} // namespace textscreen

#include "machine_memory.h"

#ifndef MACHINE_BUSY_LOOP_BURST
namespace textscreen {
// How many passes a busy polling loop makes before it returns and is entered
// again; 0: it need not. A machine whose engine compiles a hot function again,
// better, and runs the new code from the function's next call on (the web's)
// asks for bursts, or a loop entered once keeps its first code for good.
constexpr uint32_t machine_busy_loop_burst = 0;
// A burst's polls: between these two, machine_key_waiting may leave what a
// machine does in a poll besides asking the keyboard to the first poll after
// the burst (the web's pause while its page is hidden), which a polling loop
// that runs in bursts makes between them.
inline void machine_busy_loop_burst_begin() {}
inline void machine_busy_loop_burst_end() {}
} // namespace textscreen
#endif

#ifdef MACHINE_END_FROM_OUTSIDE
namespace textscreen {
void machine_install_end_handler(EndHandler handler);
} // namespace textscreen
#else
namespace textscreen {
inline void machine_install_end_handler(EndHandler) {}
} // namespace textscreen
#endif

// MACHINE_LEAF: a function of the system's that calls nothing where the
// stack is checked and keeps a small frame, which the check leaves out: what
// it uses below its caller's checked frame fits in the stack's guard. Such a
// function inlined into a loop of another module (link-time inlining brings
// a function's check along with it) costs the loop no check.
#define MACHINE_LEAF __attribute__((no_instrument_function))

#ifdef MACHINE_STACK_CHECK
namespace textscreen {
void machine_install_stack_overflow_handler(StackOverflowHandler handler);
} // namespace textscreen
#else
namespace textscreen {
inline void machine_install_stack_overflow_handler(StackOverflowHandler) {}
} // namespace textscreen
#endif

#ifndef MACHINE_TEXT_MEMORY
namespace textscreen {
inline void machine_select_text_memory(uint16_t) {}
inline void machine_store_text_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    machine_store_byte(segment, offset, value);
}
} // namespace textscreen
#endif

// MACHINE_RETURN_LOCATION(): in a procedure, the code location its call
// returns to, as machine_code_location gives it. A machine whose code has no
// return addresses defines its own in machine_memory.h.
#ifndef MACHINE_RETURN_LOCATION
#define MACHINE_RETURN_LOCATION() machine_code_location(__builtin_return_address(0))
#endif

namespace textscreen {

inline uint16_t machine_read_word(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(
        machine_read_byte(segment, offset) |
        (machine_read_byte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

} // namespace textscreen
