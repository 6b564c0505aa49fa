// The heap on the host: where blocks are laid out, the first fit, neighbours
// joined again, filling it up, the failure hook's answers, releases of what
// is no live block, and the arena TEXTSCREEN_HEAP asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "heap.h"
#include "runtime.h"

using namespace harness;

namespace {

constexpr int most_blocks = 8;

// A pattern on a fresh heap: each step allocates block `id` of `size` bytes,
// or releases it.
struct Step {
    int id;
    int size; // released: -1
};
constexpr int released = -1;
constexpr long not_kept = -1;

struct Pattern {
    const char* name;
    std::vector<Step> steps;
    std::vector<long> offsets; // of each block from block 0's, by id (not_kept: none)
    uint32_t free_drop;        // heap_free_bytes at the start less at the end
    uint32_t largest_drop;     // the same of heap_largest_free_block
};

struct PatternSeen {
    uint32_t start_free, start_largest, free, largest;
    uintptr_t blocks[most_blocks];
};

const Pattern* pattern_run;

void run_pattern(PatternSeen& seen) {
    runtime_startup();
    seen.start_free = heap_free_bytes();
    seen.start_largest = heap_largest_free_block();
    void* blocks[most_blocks] = {};
    for (const Step& step : pattern_run->steps) {
        if (step.size == released) {
            heap_release(blocks[step.id]);
        } else {
            blocks[step.id] = heap_allocate(static_cast<uint32_t>(step.size));
            seen.blocks[step.id] = reinterpret_cast<uintptr_t>(blocks[step.id]);
        }
    }
    seen.free = heap_free_bytes();
    seen.largest = heap_largest_free_block();
    halt_program(0);
}

// 100 bytes take 112: four such blocks a, b, c, d lie at 0, 112, 224, 336.
std::vector<Step> four_blocks(std::vector<Step> then) {
    std::vector<Step> steps = {{0, 100}, {1, 100}, {2, 100}, {3, 100}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

TEST(Heap, PatternsOfAllocationsAndReleasesLayTheBlocksOutFirstFitAndJoinNeighbours) {
    const Pattern patterns[] = {
        {"a block takes its size rounded up to 16, with 8 of its own; 0 bytes too",
         {{0, 0}, {1, 1}, {2, 8}, {3, 9}, {4, 24}, {5, 25}},
         {0, 16, 32, 48, 80, 112},
         160,
         160},
        {"a hole is reused by the first blocks that fit in it, in order",
         {{0, 100}, {1, 100}, {2, 100}, {0, released}, {3, 50}, {4, 40}, {5, 8}},
         {0, 112, 224, 0, 64, 336},
         352,
         352},
        {"a block too big for the hole goes past it; the hole stays free",
         {{0, 100}, {1, 100}, {0, released}, {2, 200}},
         {0, 112, 224},
         328,
         432},
        {"two released neighbours make one hole, b then c",
         four_blocks({{1, released}, {2, released}, {4, 216}}),
         {0, 112, 224, 336, 112},
         448,
         448},
        {"two released neighbours make one hole, c then b",
         four_blocks({{2, released}, {1, released}, {4, 216}}),
         {0, 112, 224, 336, 112},
         448,
         448},
        {"a hole between two holes joins both",
         four_blocks({{0, released}, {2, released}, {1, released}, {4, 328}}),
         {0, 112, 224, 336, 0},
         448,
         448},
        {"not neighbours: two holes, and the block goes past them",
         four_blocks({{0, released}, {2, released}, {4, 100}, {5, 216}}),
         {0, 112, 224, 336, 0, 448},
         568,
         672},
        {"the last block released joins the free rest",
         four_blocks({{3, released}}),
         {0, 112, 224, 336},
         336,
         336},
        {"all released, first to last: the heap as it started",
         four_blocks({{0, released}, {1, released}, {2, released}, {3, released}}),
         {0, 112, 224, 336},
         0,
         0},
        {"all released, last to first",
         four_blocks({{3, released}, {2, released}, {1, released}, {0, released}}),
         {0, 112, 224, 336},
         0,
         0},
        {"all released, out of order",
         four_blocks({{1, released}, {3, released}, {0, released}, {2, released}}),
         {0, 112, 224, 336},
         0,
         0},
        {"releasing null is nothing", {{0, 40}, {1, released}, {2, 40}}, {0, not_kept, 48}, 96, 96},
    };
    for (const Pattern& p : patterns) {
        pattern_run = &p;
        const auto result = run<PatternSeen>(run_pattern);
        const PatternSeen& seen = result.seen;
        EXPECT_EQ(result.exit_code, 0) << p.name;
        for (size_t id = 0; id < p.offsets.size(); ++id) {
            if (p.offsets[id] == not_kept) continue;
            EXPECT_EQ(static_cast<long>(seen.blocks[id] - seen.blocks[0]), p.offsets[id])
                << p.name << ": block " << id;
            EXPECT_EQ(seen.blocks[id] % 16, 0u) << p.name << ": block " << id;
        }
        EXPECT_EQ(seen.start_free, seen.start_largest) << p.name;
        EXPECT_EQ(seen.start_free - seen.free, p.free_drop) << p.name;
        EXPECT_EQ(seen.start_largest - seen.largest, p.largest_drop) << p.name;
    }
}

// The failure hook's record: how often and for what it was asked.
struct Asked {
    int times;
    uint32_t size;
    bool got_block; // the allocation that failed gave a block in the end
    bool returned;  // it returned at all
};
Asked* asked;
void* spare[4];

int16_t answer_with(int16_t answer) {
    ++asked->times;
    return answer;
}

// Fills the heap with 1000-byte blocks (about 30), the last in spare[0..3]:
// a block of 4000 bytes fits only once the hook has released all four.
void fill_heap() {
    const AllocationFailureHook before = allocation_failure_hook;
    allocation_failure_hook = [](uint32_t) -> int16_t { return 1; };
    void* last[4] = {};
    for (void* block; (block = heap_allocate(1000)) != nullptr;) {
        for (int i = 0; i < 3; ++i) last[i] = last[i + 1];
        last[3] = block;
    }
    for (int i = 0; i < 4; ++i) spare[i] = last[i];
    allocation_failure_hook = before;
}

struct HookCase {
    const char* name;
    AllocationFailureHook hook;
    uint32_t size;
    int exit_code; // 0: the allocation returned
    int times;
    bool got_block;
};

TEST(Heap, TheFailureHooksAnswersDecideWhatAFailedAllocationDoes) {
    const HookCase cases[] = {
        {"0 is run-time error 203", [](uint32_t) { return answer_with(0); }, 4000, 203, 1, false},
        {"1 gives null", [](uint32_t) { return answer_with(1); }, 4000, 0, 1, false},
        {"2 after releasing enough gives the block",
         [](uint32_t) {
             for (void* block : spare) heap_release(block);
             return answer_with(2);
         },
         4000, 0, 1, true},
        {"2 after releasing a block each time asks again until it fits",
         [](uint32_t) {
             heap_release(spare[asked->times]);
             return answer_with(2);
         },
         4000, 0, 4, true},
        {"2 after releasing nothing counts as 0", [](uint32_t) { return answer_with(2); }, 4000,
         203, 1, false},
        {"2 after allocating as much as it released counts as 0",
         [](uint32_t) {
             heap_release(spare[0]);
             spare[0] = heap_allocate(1000);
             return answer_with(2);
         },
         4000, 203, 1, false},
        {"another answer counts as 0", [](uint32_t) { return answer_with(3); }, 4000, 203, 1,
         false},
        {"a negative one too", [](uint32_t) { return answer_with(-1); }, 4000, 203, 1, false},
        {"a failed allocation of the hook's own is not asked about: 203",
         [](uint32_t) {
             heap_allocate(4000);
             return answer_with(1);
         },
         4000, 203, 0, false},
        {"the hook is asked with the size, the largest one too",
         [](uint32_t size) {
             asked->size = size;
             return answer_with(1);
         },
         0xFFFFFFFF, 0, 1, false},
        {"no hook at all is 203", nullptr, 4000, 203, 0, false},
    };
    for (const HookCase& c : cases) {
        const auto result = run<Asked>([&c](Asked& seen) {
            runtime_startup();
            asked = &seen;
            fill_heap();
            allocation_failure_hook = c.hook;
            seen.got_block = heap_allocate(c.size) != nullptr;
            seen.returned = true;
            halt_program(0);
        });
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(result.seen.returned, c.exit_code == 0) << c.name;
        EXPECT_EQ(result.seen.times, c.times) << c.name;
        EXPECT_EQ(result.seen.got_block, c.got_block) << c.name;
        if (c.size == 0xFFFFFFFF) {
            EXPECT_EQ(result.seen.size, c.size) << c.name;
        }
    }
}

struct FillSeen {
    uint32_t start_free;
    int blocks;
    uint32_t full_free, full_largest;
    uint32_t holes_free, holes_largest;
    bool fits_105, fits_104, first_hole;
    uint32_t end_free, end_largest;
    bool largest_fits, one_more_fits;
};

// Fragmentation: a heap filled with 100-byte blocks, every other one
// released, has much free and no room for a block of 105.
TEST(Heap, AFullHeapWithEveryOtherBlockReleasedHasRoomForNoBlockLargerThanAHole) {
    const auto result = run<FillSeen>([](FillSeen& seen) {
        runtime_startup();
        allocation_failure_hook = [](uint32_t) -> int16_t { return 1; };
        seen.start_free = heap_free_bytes();
        static void* blocks[400];
        int count = 0;
        while (count < 400 && (blocks[count] = heap_allocate(100)) != nullptr) ++count;
        seen.blocks = count;
        seen.full_free = heap_free_bytes();
        seen.full_largest = heap_largest_free_block();
        for (int i = 0; i < count; i += 2) heap_release(blocks[i]);
        seen.holes_free = heap_free_bytes();
        seen.holes_largest = heap_largest_free_block();
        void* const large = heap_allocate(105);
        seen.fits_105 = large != nullptr;
        void* const hole = heap_allocate(104);
        seen.fits_104 = hole != nullptr;
        seen.first_hole = hole == blocks[0];
        heap_release(hole);
        for (int i = 1; i < count; i += 2) heap_release(blocks[i]);
        seen.end_free = heap_free_bytes();
        seen.end_largest = heap_largest_free_block();
        void* const whole = heap_allocate(seen.end_largest);
        seen.largest_fits = whole != nullptr;
        seen.one_more_fits = heap_allocate(0) != nullptr;
        halt_program(0);
    });
    const FillSeen& seen = result.seen;
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_GT(seen.blocks, 250); // 32 KiB of 112-byte blocks
    EXPECT_LT(seen.blocks, 400);
    EXPECT_LT(seen.full_largest, 100u);
    EXPECT_EQ(seen.full_free, seen.full_largest);
    // The holes of 112 bytes give 104 each; the tail's rest too little to count.
    EXPECT_EQ(seen.holes_largest, 104u);
    EXPECT_EQ(seen.holes_free, uint32_t((seen.blocks + 1) / 2 * 104) + seen.full_free);
    EXPECT_FALSE(seen.fits_105);
    EXPECT_TRUE(seen.fits_104);
    EXPECT_TRUE(seen.first_hole);
    EXPECT_EQ(seen.end_free, seen.start_free);
    EXPECT_EQ(seen.end_largest, seen.start_free);
    EXPECT_TRUE(seen.largest_fits);
    EXPECT_FALSE(seen.one_more_fits);
}

struct BadRelease {
    const char* name;
    void (*release)(void* a, void* b);
};

struct Figures {
    uint32_t free_before, largest_before;
    uint32_t free_at_end, largest_at_end;
    bool returned;
};
Figures* figures;
ExitHook chained;

TEST(Heap, ReleasingWhatIsNoLiveBlockIsRunTimeError204AndLeavesTheHeapAsItWas) {
    static int variable;
    const BadRelease cases[] = {
        {"twice", [](void* a, void*) { heap_release(a); }},
        {"inside a block, at 16", [](void* a, void*) { heap_release(static_cast<char*>(a) + 16); }},
        {"inside a block, at 1", [](void* a, void*) { heap_release(static_cast<char*>(a) + 1); }},
        {"at the block's own 8 bytes",
         [](void* a, void*) { heap_release(static_cast<char*>(a) - 8); }},
        {"a variable's address", [](void*, void*) { heap_release(&variable); }},
        {"past the heap's end",
         [](void*, void* b) {
             heap_release(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(b) + (1 << 20)));
         }},
    };
    for (const BadRelease& c : cases) {
        const auto result = run<Figures>([&c](Figures& seen) {
            runtime_startup();
            figures = &seen;
            void* const a = heap_allocate(40);
            void* const b = heap_allocate(40);
            heap_release(a); // a hole, then b, then the rest
            if (std::strcmp(c.name, "twice") != 0) heap_release(b);
            void* const live = std::strcmp(c.name, "twice") != 0 ? heap_allocate(40) : a;
            seen.free_before = heap_free_bytes();
            seen.largest_before = heap_largest_free_block();
            chained = exit_hook;
            exit_hook = [] {
                figures->free_at_end = heap_free_bytes();
                figures->largest_at_end = heap_largest_free_block();
                exit_hook = chained;
            };
            c.release(live, b);
            seen.returned = true;
            halt_program(0);
        });
        EXPECT_EQ(result.exit_code, 204) << c.name;
        EXPECT_FALSE(result.seen.returned) << c.name;
        EXPECT_EQ(result.seen.free_at_end, result.seen.free_before) << c.name;
        EXPECT_EQ(result.seen.largest_at_end, result.seen.largest_before) << c.name;
        EXPECT_EQ(dos_output(*result.state).substr(0, 21), "Runtime error 204 at ") << c.name;
    }
}

struct Arena {
    uint32_t free, largest;
    bool whole_block, one_more;
};

// The arena is as large as TEXTSCREEN_HEAP asks, and every byte of the
// largest block is the heap's own (a write past the arena is caught by the
// sanitizer, or faults past a mapping's end).
TEST(Heap, TheArenaIsWhatTextscreenHeapAsksFor) {
    struct Case {
        const char* setting; // null: unset
        uint32_t bytes;
    };
    for (const Case c :
         {Case{nullptr, 32768}, Case{"", 32768}, Case{"0", 0}, Case{"63", 0}, Case{"100", 100},
          Case{"2000", 2000}, Case{"64K", 65536}, Case{"1m", 1 << 20}, Case{"4M", 4 << 20}}) {
        const auto result = run<Arena>([c](Arena& seen) {
            if (c.setting != nullptr)
                setenv("TEXTSCREEN_HEAP", c.setting, 1);
            else
                unsetenv("TEXTSCREEN_HEAP");
            runtime_startup();
            allocation_failure_hook = [](uint32_t) -> int16_t { return 1; };
            seen.free = heap_free_bytes();
            seen.largest = heap_largest_free_block();
            if (void* const block = heap_allocate(seen.largest)) {
                seen.whole_block = true;
                std::memset(block, 0xA5, seen.largest);
            }
            seen.one_more = heap_allocate(0) != nullptr;
            halt_program(0);
        });
        const std::string name = c.setting == nullptr ? "unset" : c.setting;
        EXPECT_EQ(result.exit_code, 0) << name;
        EXPECT_EQ(result.seen.largest, result.seen.free) << name;
        EXPECT_LE(result.seen.free, c.bytes) << name;
        // The bitmap takes a 128th, with 40 bytes around it at most.
        EXPECT_GE(result.seen.free + 40, c.bytes < 64 ? 0 : c.bytes - c.bytes / 128 - 40) << name;
        EXPECT_EQ(result.seen.whole_block, c.bytes >= 64) << name;
        EXPECT_FALSE(result.seen.one_more) << name;
    }
}

} // namespace
