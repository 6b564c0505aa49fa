// The heap's patterns through heap_allocate and heap_release on a machine's
// own memory: each line what a pattern left, in offsets and sizes that are
// the same on every machine (the heaps' sizes are not).
#include "heap.h"
#include "console.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

namespace {

// How far `block` lies from `first`, in bytes.
int32_t from(const void* first, const void* block) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(block) -
                                reinterpret_cast<uintptr_t>(first));
}

void* reserve;
int asked;

int16_t release_the_reserve(uint32_t) {
    ++asked;
    heap_release(reserve);
    return 2;
}

} // namespace

void heap_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    const uint32_t start_free = heap_free_bytes();
    console_write_line("fresh: free is the largest: ", start_free == heap_largest_free_block());

    console_write("sizes 0 1 8 9 24 25 at");
    void* sizes[6];
    const uint32_t size_of[6] = {0, 1, 8, 9, 24, 25};
    for (int i = 0; i < 6; ++i) sizes[i] = heap_allocate(size_of[i]);
    for (int i = 0; i < 6; ++i) console_write(' ', from(sizes[0], sizes[i]));
    console_write_line(", taking ", start_free - heap_free_bytes());
    for (int i = 5; i >= 0; --i) heap_release(sizes[i]);

    void* a = heap_allocate(100);
    void* b = heap_allocate(100);
    void* c = heap_allocate(100);
    void* d = heap_allocate(100);
    heap_release(a);
    void* const fifty = heap_allocate(50);
    void* const forty = heap_allocate(40);
    void* const eight = heap_allocate(8);
    console_write_line("a hole of 112 takes 50 at ", from(a, fifty), ", 40 at ", from(a, forty),
                       "; 8 goes past at ", from(a, eight));
    heap_release(eight);
    heap_release(b);
    heap_release(c);
    void* const joined = heap_allocate(216);
    console_write_line("b and c released: 216 fits at ", from(a, joined));
    void* const rest_of_them[] = {fifty, forty, joined, d};
    for (void* block : rest_of_them) heap_release(block);
    console_write_line("all released: as at the start: ",
                       heap_free_bytes() == start_free && heap_largest_free_block() == start_free);

    reserve = heap_allocate(100);
    void* const rest = heap_allocate(heap_largest_free_block());
    console_write_line("the largest block taken: nothing left: ", heap_free_bytes() == 0);
    console_write_line("answer 1: null: ", heap_allocate(50) == nullptr);
    allocation_failure_hook = release_the_reserve;
    void* const again = heap_allocate(50);
    console_write_line("answer 2 after a release: at its place: ", again == reserve, ", asked ",
                       asked);
    heap_release(again);
    heap_release(rest);
    console_write_line("all released: as at the start: ",
                       heap_free_bytes() == start_free && heap_largest_free_block() == start_free);
    halt_program(0);
}
