// The heap's allocation and release against the C library's malloc and free,
// side by side in one run, on the same sequence of operations: blocks of 8
// to 256 bytes (an editor's lines), a random one of the live blocks released
// whenever as many as the pool holds are live, else half the time. With a
// pool of 200 and one of 2000, as the free blocks the heap walks grow with
// the live ones. Nanoseconds an operation, the median of the rounds; the
// heap in a headless run of its own with TEXTSCREEN_HEAP=16M.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_util.h"
#include "heap.h"
#include "runs.h"
#include "runtime.h"

using namespace bench;
using namespace textscreen;

namespace {

constexpr int operations = 200000;
constexpr int rounds = 7;

// An operation: allocate `size` bytes into slot `slot`, or (size 0) release the slot's block.
struct Operation {
    uint32_t slot;
    uint32_t size;
};

std::vector<Operation> sequence(uint32_t pool) {
    std::mt19937 random(12345);
    std::vector<Operation> ops;
    std::vector<uint32_t> live, free_slots;
    for (uint32_t slot = pool; slot-- > 0;) free_slots.push_back(slot);
    while (ops.size() < operations) {
        const bool release = !live.empty() && (free_slots.empty() || random() % 2 == 0);
        if (release) {
            const size_t pick = random() % live.size();
            ops.push_back({live[pick], 0});
            free_slots.push_back(live[pick]);
            live[pick] = live.back();
            live.pop_back();
        } else {
            const uint32_t slot = free_slots.back();
            free_slots.pop_back();
            live.push_back(slot);
            ops.push_back({slot, 8 + static_cast<uint32_t>(random() % 249)});
        }
    }
    return ops;
}

template <class Allocate, class Release>
double seconds_for(const std::vector<Operation>& ops, uint32_t pool, Allocate allocate,
                   Release release) {
    std::vector<void*> slots(pool, nullptr);
    const double start = thread_cpu_seconds();
    for (const Operation& op : ops) {
        if (op.size == 0) {
            release(slots[op.slot]);
            slots[op.slot] = nullptr;
        } else {
            slots[op.slot] = allocate(op.size);
            static_cast<volatile uint8_t*>(slots[op.slot])[0] = 1;
        }
    }
    const double seconds = thread_cpu_seconds() - start;
    for (void* block : slots) release(block);
    return seconds;
}

const std::vector<Operation>* heap_ops;
uint32_t heap_pool;
ResultPipe* heap_results;

void heap_rounds() {
    setenv("TEXTSCREEN_HEAP", "16M", 1);
    runtime_startup();
    for (int round = 0; round < rounds; ++round) {
        const double seconds = seconds_for(*heap_ops, heap_pool, heap_allocate, heap_release);
        heap_results->send(&seconds, sizeof seconds);
    }
    halt_program(0);
}

} // namespace

int main() {
    std::printf("The heap against malloc and free, nanoseconds an operation (median of %d rounds "
                "of %d):\n",
                rounds, operations);
    for (const uint32_t pool : {200u, 2000u}) {
        const std::vector<Operation> ops = sequence(pool);
        ResultPipe pipe;
        heap_ops = &ops;
        heap_pool = pool;
        heap_results = &pipe;
        const host::HeadlessResult run = host::run_headless(heap_rounds);
        pipe.close_write();
        std::vector<double> heap, library;
        double seconds;
        while (pipe.receive(&seconds, sizeof seconds)) heap.push_back(seconds * 1e9 / operations);
        if (!run.ended || run.exit_code != 0 || heap.size() != rounds) {
            std::fprintf(stderr, "heap_bench: the heap's run failed\n");
            return 1;
        }
        for (int round = 0; round < rounds; ++round)
            library.push_back(seconds_for(ops, pool, std::malloc, std::free) * 1e9 / operations);
        const double ours = median(heap), theirs = median(library);
        std::printf("  up to %4u live blocks: heap %6.1f, malloc %6.1f\n", pool, ours, theirs);
        std::printf("figure: heap / malloc, ns an operation, up to %u live blocks: %.1f / %.1f\n",
                    pool, ours, theirs);
    }
    return 0;
}
