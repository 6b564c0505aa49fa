// new and delete where they are the run time's heap (DOS, the web): a list
// built with new and taken apart with delete, an array, an over-aligned
// object and a delete through a base with a virtual destructor, each line
// what the heap saw.
#include "console.h"
#include "heap.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

namespace {

struct Node {
    int32_t value;
    Node* next;
};
Node* list; // kept where the compiler cannot see it unused

struct alignas(64) Wide {
    uint8_t bytes[64];
};

bool destroyed;

struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {
    ~Derived() override { destroyed = true; }
    int32_t payload[5] = {};
};

bool as_before(uint32_t free) {
    return heap_free_bytes() == free && heap_largest_free_block() == free;
}

} // namespace

void new_delete_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    const uint32_t start = heap_free_bytes();

    for (int32_t i = 0; i < 100; ++i) list = new Node{i, list};
    const uint32_t taken = start - heap_free_bytes();
    int32_t sum = 0;
    for (const Node* node = list; node != nullptr; node = node->next) sum += node->value;
    console_write_line("a list of 100 made with new: sum ", sum, ", the heap gave ", taken);
    while (list != nullptr) {
        Node* const next = list->next;
        delete list;
        list = next;
    }
    console_write_line("all deleted: the heap as before: ", as_before(start));

    int32_t* const numbers = new int32_t[10];
    console_write_line("new int32_t[10]: the heap gave ", start - heap_free_bytes());
    delete[] numbers;

    Wide* const wide = new Wide;
    console_write_line("an alignas(64) object at a multiple of 64: ",
                       reinterpret_cast<uintptr_t>(wide) % 64 == 0);
    delete wide;
    console_write_line("deleted: the heap as before: ", as_before(start));

    Base* const base = new Derived;
    delete base;
    console_write_line("deleted through its base: destroyed ", destroyed,
                       ", the heap as before: ", as_before(start));
    halt_program(0);
}
