// The heap's run-time errors and the stack's, chosen by the first argument;
// each failing call is in a function of its own, which the tests find in
// the link map, and no tail call (whose return address would be the
// caller's): "full" asks heap_allocate for more than the heap has with
// the run time's answer (203), "twice" releases a block twice (204), "new"
// and "delete" do the same through new and delete (DOS and the web), and
// "stack" recurses until the stack overflows (202 on DOS).
#include "console.h"
#include "heap.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

extern "C" __attribute__((noinline)) void heap_full_now() {
    allocation_failure_hook = [](uint32_t) -> int16_t { return 0; };
    heap_allocate(heap_largest_free_block() + 1);
    asm volatile("");
}

extern "C" __attribute__((noinline)) void heap_twice_now() {
    void* const block = heap_allocate(10);
    heap_release(block);
    heap_release(block);
    asm volatile("");
}

// Where the compiler cannot drop the allocation.
uint8_t* volatile new_bytes;

extern "C" __attribute__((noinline)) void heap_new_now() {
    new_bytes = new uint8_t[heap_largest_free_block() + 1];
}

extern "C" __attribute__((noinline)) void heap_delete_now() {
    int32_t* const number = new int32_t(7);
    delete number;
    delete number;
    asm volatile("");
}

// A frame of 64 bytes a call, every byte written, never a loop: the
// addition comes after the call. No stack reaches the end it has.
extern "C" __attribute__((noinline)) uint32_t stack_deeper(uint32_t depth) {
    volatile uint8_t frame[64];
    for (volatile uint8_t& byte : frame) byte = static_cast<uint8_t>(depth);
    if (depth == 0xFFFFFFFF) return 0;
    return stack_deeper(depth + 1) + frame[0];
}

namespace {

volatile uint32_t depth_reached;

bool argument_is(const char* word) {
    const String255 given = program_argument(1);
    size_t length = 0;
    while (word[length] != 0) ++length;
    if (given.length != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (given.text[i] != word[i]) return false;
    return true;
}

} // namespace

void heap_errors_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    if (argument_is("full")) {
        console_write_line("Asking for more than the heap has...");
        heap_full_now();
    } else if (argument_is("twice")) {
        console_write_line("Releasing a block twice...");
        heap_twice_now();
    } else if (argument_is("new")) {
        console_write_line("new of more than the heap has...");
        heap_new_now();
    } else if (argument_is("delete")) {
        console_write_line("Deleting twice...");
        heap_delete_now();
    } else if (argument_is("stack")) {
        console_write_line("Recursing without end...");
        depth_reached = stack_deeper(0);
    }
    console_write_line("Never shown");
    halt_program(1);
}
