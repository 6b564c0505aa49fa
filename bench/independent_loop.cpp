// The yardsticks loop_bench holds the shipped demo's loop against, written
// apart from the system so that nothing the system changes can move them:
// no header of the project, a copy of the generator, a plain byte array.
//
//   independent_loop bare    the recolouring loop: the generator's three draws
//                            (column, row, foreground) and one byte store a pass
//   independent_loop chain   the generator's three dependent steps alone, the
//                            floor of any loop that draws as the demo does
//
// Either runs until SIGTERM or SIGINT, then prints a sum of what it computed
// (so that no compiler may drop the work) and ends. Its progress is read from
// outside by name (nm), like the demo's poll counter: independent_loop_passes
// rises by a chunk of passes at a time, one store per chunk, and the loop
// keeps its own count in a register.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

extern "C" {
volatile uint64_t independent_loop_passes;
}

namespace {

constexpr uint32_t chunk = 1u << 16; // a quarter of a millisecond or so

uint8_t text_memory[80 * 25 * 2];
volatile std::sig_atomic_t stop_asked = 0;

void ask_stop(int) {
    stop_asked = 1;
}

uint32_t next(uint32_t seed) {
    return seed * 134775813u + 1u;
}

uint32_t draw(uint32_t seed, uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(seed) * n) >> 32);
}

uint32_t bare(uint32_t seed) {
    for (uint32_t i = 0; i < chunk; ++i) {
        seed = next(seed);
        const uint32_t column = draw(seed, 80);
        seed = next(seed);
        const uint32_t row = draw(seed, 25);
        seed = next(seed);
        const uint32_t foreground = draw(seed, 15) + 1;
        text_memory[(row * 80 + column) * 2 + 1] = static_cast<uint8_t>(foreground);
    }
    return seed;
}

uint32_t chain(uint32_t seed) {
    for (uint32_t i = 0; i < chunk; ++i)
        for (int step = 0; step < 3; ++step) {
            seed = next(seed);
            asm("" : "+r"(seed)); // three steps a pass, not one folded multiply-add
        }
    return seed;
}

} // namespace

int main(int argc, char** argv) {
    const bool chain_only = argc == 2 && std::strcmp(argv[1], "chain") == 0;
    if (argc != 2 || (!chain_only && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: independent_loop bare|chain\n");
        return 2;
    }
    std::signal(SIGTERM, ask_stop);
    std::signal(SIGINT, ask_stop);
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    uint64_t passes = 0;
    while (!stop_asked) {
        seed = chain_only ? chain(seed) : bare(seed);
        passes += chunk;
        independent_loop_passes = passes;
    }
    uint32_t sum = seed;
    for (uint8_t byte : text_memory) sum = sum * 31u + byte;
    std::printf("%llu passes, sum %08x\n", static_cast<unsigned long long>(passes), sum);
    return 0;
}
