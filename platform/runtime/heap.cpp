// heap.h: the blocks, the free list and the answers to a failure, over the
// memory the machine gives (machine_heap_memory).
//
// The memory opens with a bitmap, a bit for every 16-byte granule of the
// blocks, set where a live block's contents start: a release is checked by
// one bit, so a pointer that is no live block is caught before the heap is
// touched. Each block is a multiple of 16 bytes whose first 8 hold its size
// and, while it is free, the offset of the next free block; free blocks are
// chained in address order, so that a released block joins its neighbours.
#include <textscreen/heap.h>

#include "machine.h"
#include "runtime_internal.h"
#include <textscreen/runtime.h>

namespace textscreen {

using namespace detail;

namespace {

constexpr uint32_t granule = 16;
constexpr uint32_t header = 8;        // a block's size, then (free) the next free block's offset
constexpr uint32_t none = 0xFFFFFFFF; // no free block
constexpr int16_t error_out_of_memory = 203;
constexpr int16_t error_invalid_pointer = 204;

struct Heap {
    uint8_t* marks;      // the bitmap
    uint8_t* blocks;     // the first block's first byte; its contents start 8 bytes on, at 16n
    uint32_t size;       // bytes of blocks, a multiple of 16
    uint32_t first_free; // the lowest free block's offset from `blocks`, or none
    bool asking;         // the failure hook runs
};
Heap heap;

uint32_t load(uint32_t at) {
    uint32_t value;
    __builtin_memcpy(&value, heap.blocks + at, sizeof value);
    return value;
}

void store(uint32_t at, uint32_t value) {
    __builtin_memcpy(heap.blocks + at, &value, sizeof value);
}

// The bit of the block at `offset`.
bool marked(uint32_t offset) {
    return (heap.marks[offset / granule / 8] >> (offset / granule % 8) & 1) != 0;
}

void mark(uint32_t offset, bool live) {
    uint8_t& byte = heap.marks[offset / granule / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (offset / granule % 8));
    byte = static_cast<uint8_t>(live ? byte | bit : byte & ~bit);
}

// The free block before `next` in the chain becomes followed by it.
void link(uint32_t previous, uint32_t next) {
    if (previous == none)
        heap.first_free = next;
    else
        store(previous + 4, next);
}

// First fit: the lowest free block that holds `size` bytes whose start is
// a multiple of `alignment` (a power of two); null if none does. A free block
// is split where the new one starts (its leading part, a multiple of 16,
// stays free) and where it ends, so no free block is ever smaller than 16.
void* take(uint32_t size, uint32_t alignment) {
    if (size > heap.size) return nullptr; // also keeps the rounding below from wrapping
    const uint32_t need = (size + header + granule - 1) & ~(granule - 1);
    for (uint32_t previous = none, at = heap.first_free; at != none;
         previous = at, at = load(at + 4)) {
        const uint32_t free = load(at);
        uint32_t gap = 0;
        if (alignment > granule) {
            const uintptr_t contents = reinterpret_cast<uintptr_t>(heap.blocks + at + header);
            gap = static_cast<uint32_t>(-contents & (alignment - 1));
        }
        if (free < gap || free - gap < need) continue;
        const uint32_t next = load(at + 4);
        const uint32_t block = at + gap;
        uint32_t after = next;
        if (free - gap > need) {
            after = block + need;
            store(after, free - gap - need);
            store(after + 4, next);
        }
        if (gap != 0) {
            store(at, gap);
            store(at + 4, after);
        } else {
            link(previous, after);
        }
        store(block, need);
        mark(block, true);
        return heap.blocks + block + header;
    }
    return nullptr;
}

// A live block's offset; false for anything else.
bool live_block(const void* pointer, uint32_t* offset) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t first = reinterpret_cast<uintptr_t>(heap.blocks + header);
    if (address < first || address - first >= heap.size || (address - first) % granule != 0)
        return false;
    *offset = static_cast<uint32_t>(address - first);
    return marked(*offset);
}

// Returns the block to the chain, joined with the free neighbours it touches.
void put_back(uint32_t block) {
    mark(block, false);
    uint32_t size = load(block);
    uint32_t previous = none, next = heap.first_free;
    while (next != none && next < block) {
        previous = next;
        next = load(next + 4);
    }
    if (next != none && block + size == next) {
        size += load(next);
        next = load(next + 4);
    }
    if (previous != none && previous + load(previous) == block) {
        store(previous, load(previous) + size);
        store(previous + 4, next);
        return;
    }
    store(block, size);
    store(block + 4, next);
    link(previous, block);
}

uint32_t free_bytes() {
    uint32_t total = 0;
    for (uint32_t at = heap.first_free; at != none; at = load(at + 4)) total += load(at) - header;
    return total;
}

// What the program gets when no block fits: a block after the hook's 2, null
// after its 1 where null may be given, else null with *fatal set.
void* allocate(uint32_t size, uint32_t alignment, bool null_allowed, bool* fatal) {
    *fatal = false;
    for (;;) {
        if (void* block = take(size, alignment)) return block;
        if (heap.asking) break;
        const uint32_t before = free_bytes();
        heap.asking = true;
        const AllocationFailureHook hook = allocation_failure_hook;
        const int16_t answer = hook != nullptr ? hook(size) : 0;
        heap.asking = false;
        if (answer == 1 && null_allowed) return nullptr;
        if (answer != 2 || free_bytes() <= before) break;
    }
    *fatal = true;
    return nullptr;
}

// Gives back a live block, or null (nothing); false for anything else.
bool release(void* block) {
    uint32_t offset;
    if (block == nullptr) return true;
    if (!live_block(block, &offset)) return false;
    put_back(offset);
    return true;
}

void check_started(const char* operation) {
    if (!runtime_has_started()) refuse_before(operation, "runtime_startup");
}

} // namespace

void detail::heap_startup() {
    const MachineHeap memory = machine_heap_memory();
    // g granules of blocks need a bitmap of g / 8 bytes rounded up to 16,
    // then the 8 bytes before the first block's contents and 8 after the last
    // block: (size - 32) * 8 / 129 is the most that fits with room to spare.
    const uint32_t granules = memory.size < 64 ? 0 : (memory.size - 32) * 8 / 129;
    const uint32_t marks = ((granules + 7) / 8 + granule - 1) & ~(granule - 1);
    heap = Heap{};
    heap.marks = memory.start;
    heap.blocks = memory.start + marks + header;
    heap.size = granules * granule;
    heap.first_free = none;
    if (heap.size == 0) return;
    __builtin_memset(heap.marks, 0, marks);
    store(0, heap.size);
    store(4, none);
    heap.first_free = 0;
}

// Not inlined: their return addresses are where a run-time error is reported.
__attribute__((noinline)) void* heap_allocate(uint32_t size) {
    check_started("heap_allocate");
    bool fatal;
    void* const block = allocate(size, granule, true, &fatal);
    if (fatal) run_time_error(error_out_of_memory, MACHINE_RETURN_LOCATION());
    return block;
}

__attribute__((noinline)) void heap_release(void* block) {
    check_started("heap_release");
    if (!release(block)) run_time_error(error_invalid_pointer, MACHINE_RETURN_LOCATION());
}

uint32_t heap_free_bytes() {
    check_started("heap_free_bytes");
    return free_bytes();
}

uint32_t heap_largest_free_block() {
    check_started("heap_largest_free_block");
    uint32_t largest = 0;
    for (uint32_t at = heap.first_free; at != none; at = load(at + 4))
        if (load(at) - header > largest) largest = load(at) - header;
    return largest;
}

} // namespace textscreen

#ifdef MACHINE_HEAP_NEW
// The program's new and delete, where there is no C++ library. Each is out
// of line, so that its return address is the new- or delete-expression's
// place for the report; what they share is inlined into each.
namespace std {
using size_t = ::size_t;
enum class align_val_t : size_t {};
} // namespace std

static_assert(sizeof(size_t) == sizeof(uint32_t), "a size is a heap size");

namespace textscreen {
namespace {

__attribute__((always_inline)) inline void* new_or_end(size_t size, size_t alignment) {
    check_started("new");
    bool fatal;
    void* const block =
        allocate(static_cast<uint32_t>(size), static_cast<uint32_t>(alignment), false, &fatal);
    if (fatal) run_time_error(error_out_of_memory, MACHINE_RETURN_LOCATION());
    return block;
}

__attribute__((always_inline)) inline void delete_or_end(void* block) {
    check_started("delete");
    if (!release(block)) run_time_error(error_invalid_pointer, MACHINE_RETURN_LOCATION());
}

} // namespace
} // namespace textscreen

using textscreen::delete_or_end;
using textscreen::granule;
using textscreen::new_or_end;

__attribute__((noinline)) void* operator new(size_t size) {
    return new_or_end(size, granule);
}
__attribute__((noinline)) void* operator new[](size_t size) {
    return new_or_end(size, granule);
}
__attribute__((noinline)) void* operator new(size_t size, std::align_val_t alignment) {
    return new_or_end(size, static_cast<size_t>(alignment));
}
__attribute__((noinline)) void* operator new[](size_t size, std::align_val_t alignment) {
    return new_or_end(size, static_cast<size_t>(alignment));
}
__attribute__((noinline)) void operator delete(void* block) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete[](void* block) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete[](void* block, size_t) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete(void* block, std::align_val_t) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete[](void* block, std::align_val_t) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete(void* block, size_t, std::align_val_t) noexcept {
    delete_or_end(block);
}
__attribute__((noinline)) void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    delete_or_end(block);
}
#endif
