// The memory functions the compiler calls for struct copies and zeroed
// aggregates even in freestanding code; with bulk memory they are single
// instructions.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
    __builtin_memcpy(to, from, count);
    return to;
}

void* memset(void* to, int value, size_t count) {
    __builtin_memset(to, value, count);
    return to;
}

void* memmove(void* to, const void* from, size_t count) {
    __builtin_memmove(to, from, count);
    return to;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(a);
    const uint8_t* q = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i)
        if (p[i] != q[i]) return p[i] - q[i];
    return 0;
}

} // extern "C"
