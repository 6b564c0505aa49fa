// The run time: start-up, the ending with its termination chain, the I/O
// check, pseudo-random numbers, the program's arguments, the software-interrupt
// calls of services.h and the time.
//
// The heap's blocks are heap.h's; allocation_failure_hook is its answer when
// no block fits (0: run-time error 203, 1: null, 2: try again). On DOS a
// function entered with the stack past its limit is run-time error 202.
//
// Every ending (a halt, a run-time error, Ctrl-Break, and on the host a
// hang-up, a halt with 129) runs the same steps: set exit_code and
// fault_address, flush the open files (files.h), call the hooks of the chain
// one at a time (clearing exit_hook and io_result before each), close the
// open files, close standard input and output, put
// the interrupt vectors back, write "Runtime error ..." on the DOS console if
// fault_address is still set, and end the process with the low byte of
// exit_code. No ending returns; one started during an ending begins again
// with the chain as it then stands, but a hang-up then only ends the process.
#pragma once

#include <textscreen/version.h>

#include "heap.h" // beside this header, in every tree of them
#include <textscreen/services.h>
#include <textscreen/short_string.h>

namespace textscreen {

using ExitHook = void (*)();
using AllocationFailureHook = int16_t (*)(uint32_t size);

extern ExitHook exit_hook;                            // the termination chain's head; null at start
extern int16_t exit_code;                             // 0 at start
extern FarAddress fault_address;                      // null except after a run-time error
extern uint16_t io_result;                            // the first file error not taken; 0 = none
extern AllocationFailureHook allocation_failure_hook; // the heap's answer on failure
extern uint32_t random_seed;                          // the generator's state

// Runs first: state at its start values, the heap empty, the handlers for
// division by zero, Ctrl-Break, critical errors and (on DOS) a stack
// overflow installed, standard input and output open.
// Ending the program (halt_program...) before it, or starting the console
// before it, ends the process with one line that says so and status 2.
void runtime_startup();

// Ends the program with `code` and a null fault address.
[[noreturn]] void halt_program(int16_t code);

// Ends the program as run-time error `code` detected at `location`.
[[noreturn]] void run_time_error(int16_t code, FarAddress location);

// A non-zero io_result becomes a run-time error located just behind this call.
void check_io_result();
// io_result, set back to 0: the error a program handles itself.
uint16_t take_io_result();

// 0 to n - 1 (0 when n is 0).
uint16_t random_below(uint16_t n);

// The generator in two halves, for a loop that carries the state itself:
// random_below(n) is random_seed = random_next(random_seed) followed by
// random_draw(random_seed, n). Such a loop stores its state back into
// random_seed when it ends.
inline uint32_t random_next(uint32_t seed) {
    return seed * 134775813u + 1u;
}
// The high half of seed * n spreads the whole seed over 0..n-1 without a division.
inline uint16_t random_draw(uint32_t seed, uint16_t n) {
    return static_cast<uint16_t>((static_cast<uint64_t>(seed) * n) >> 32);
}

// Seeds the generator from the DOS time of day (INT 21h function 2Ch).
void seed_random_from_clock();

// The program's arguments, the same way on every machine: on the host the
// process's arguments (UTF-8 turned into code page 437, '?' for a character
// it lacks); on DOS the words of the command tail in the program segment
// prefix (offset 80h), split at blanks. Argument 0 is the program's own name
// (on DOS its path from the environment, DOS 3 and later); past the count,
// and beyond 255 characters, the text is cut off or empty.
uint8_t program_argument_count();
String255 program_argument(uint8_t index);

// raise_interrupt(number, block) and dos_service(block), which issue a BIOS
// or DOS service, are declared with the register block in services.h.

// The far address at which a BIOS or DOS service finds `size` bytes of the
// program's data (a string for INT 10h function 13h in ES:BP, a file's name,
// a buffer to read into). On DOS the data's own address. Where the
// program's memory is not the PC's (the host, the web), a copy in the PC's
// memory: the calls before one service call take places one after the
// other (a rename's two names), up to 576 KiB together, and the first call
// after a service call starts again at the first place. A size of 0 copies
// nothing and takes no room: the place for a service that answers into a
// buffer (a read, up to the room left), which service_result brings back.
FarAddress service_data(const void* bytes, uint16_t size);

// The way back, after a service: copies the `size` bytes at `address` (a
// place service_data gave, or one a service answered, as the disk transfer
// area) into `bytes`. On DOS, when `address` is the bytes' own, nothing is
// copied: the service wrote them there itself.
void service_result(void* bytes, FarAddress address, uint16_t size);

// Time. elapsed_milliseconds: milliseconds since the program started, never
// going back (it wraps after 49 days). wait_milliseconds waits that long,
// without keeping a processor busy where the machine can sleep; on DOS to
// the BIOS timer's tick (55 ms). On the host run headless with a fixed
// clock, waits take no time and the clock moves by what they wait. A
// Ctrl-Break during a wait may end it early (the console then meets it).
uint32_t elapsed_milliseconds();
void wait_milliseconds(uint32_t milliseconds);

} // namespace textscreen
