// The host's memory for the run time (machine.h): the text files' buffers
// (machine_text_buffers), and the heap's (machine_heap_memory): 32 KiB by
// default, about what DOS leaves a program of this system (its segment
// less the image and the 16 KiB stack), so that a program that fits here
// fits there. TEXTSCREEN_HEAP asks for another size: a number of bytes, or
// of KiB or MiB with K or M after it, at most 256M; empty counts as unset,
// anything else is refused with one line on standard error and status 1.
// A larger arena is mapped from the system, once for every size asked.
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "machine.h"

namespace textscreen {
namespace {

constexpr uint32_t default_bytes = 32 * 1024;
constexpr uint64_t most_bytes = uint64_t{256} << 20;

struct Arena {
    alignas(16) uint8_t fixed[default_bytes];
    uint8_t* mapped = nullptr;
    size_t mapped_bytes = 0;
};
Arena arena;

// Eight: more text files open at once than that are rare.
alignas(16) uint8_t text_buffers[8][machine_text_buffer_bytes];

// TEXTSCREEN_HEAP's size, or false if it is none.
bool asked_bytes(const char* text, uint32_t* bytes) {
    uint64_t value = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + static_cast<uint64_t>(*at - '0');
        if (value > most_bytes) return false;
    }
    if (at == text) return false;
    const int shift = *at == 'K' || *at == 'k' ? 10 : *at == 'M' || *at == 'm' ? 20 : 0;
    if (shift != 0) ++at;
    value <<= shift;
    if (*at != 0 || value > most_bytes) return false;
    *bytes = static_cast<uint32_t>(value);
    return true;
}

[[noreturn]] void refuse_setting(const char* what) {
    const size_t length = std::strlen(what);
    machine_show_refusal(reinterpret_cast<const uint8_t*>(what), length);
    machine_end_process(1);
}

} // namespace

MachineTextBuffers machine_text_buffers() {
    return MachineTextBuffers{text_buffers[0], 8};
}

MachineHeap machine_heap_memory() {
    const char* const text = std::getenv("TEXTSCREEN_HEAP");
    uint32_t bytes = default_bytes;
    if (text != nullptr && *text != 0 && !asked_bytes(text, &bytes))
        refuse_setting("textscreen: TEXTSCREEN_HEAP is no size of the heap (bytes, or K or M "
                       "after the number; at most 256M)");
    if (bytes <= default_bytes) return MachineHeap{arena.fixed, bytes};
    if (arena.mapped_bytes != bytes) {
        if (arena.mapped != nullptr) munmap(arena.mapped, arena.mapped_bytes);
        void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        arena.mapped = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        arena.mapped_bytes = mapped == MAP_FAILED ? 0 : bytes;
        if (arena.mapped == nullptr)
            refuse_setting(
                "textscreen: the system gave no memory for the heap TEXTSCREEN_HEAP asks");
    }
    return MachineHeap{arena.mapped, bytes};
}

} // namespace textscreen
