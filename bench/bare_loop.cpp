#include "bare_loop.h"

#include "demo.h"
#include "machine.h"
#include "runtime.h"

using namespace textscreen;

// Not inlined: a caller may run it in bursts (web_bare_loop.cpp).
__attribute__((noinline)) void bare_recolour_loop(uint32_t passes) {
    for (uint32_t i = 0; i < passes; ++i) {
        const uint16_t column = random_below(80);
        const uint16_t row = random_below(25);
        const uint8_t foreground = static_cast<uint8_t>(random_below(15) + 1);
        machine_store_byte(0xB800, static_cast<uint16_t>((row * 80 + column) * 2 + 1), foreground);
    }
}
