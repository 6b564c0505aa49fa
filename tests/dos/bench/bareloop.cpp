// BARELOOP ticks: the reference the demo's loop is timed against on DOS. The
// same three draws of the generator and one attribute store into B800h a
// pass, the state in a register and no key poll, run from a timer tick edge
// until `ticks` BIOS ticks (0040:006Ch) have passed, counted in chunks so the
// clock is read once every 1024 passes. Writes "passes ticks" to standard
// output.
#include "../tools/tool.h"
#include "program_main.h"
#include "runtime.h"

namespace {

constexpr uint16_t chunk = 1024;

char tail[16];
char line[24];

uint16_t bios_ticks() {
    return dos_timer_ticks;
}

void bare_loop() {
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    const uint16_t ticks = tool::parse_number(tool::next_word(cursor), 10);

    uint32_t seed = 0x13579BDFu;
    const uint16_t before = bios_ticks();
    while (bios_ticks() == before) {
    }
    const uint16_t start = bios_ticks();
    uint32_t passes = 0;
    uint16_t elapsed;
    do {
        for (uint16_t i = 0; i < chunk; ++i) {
            seed = random_next(seed);
            const uint16_t column = random_draw(seed, 80);
            seed = random_next(seed);
            const uint16_t row = random_draw(seed, 25);
            seed = random_next(seed);
            const uint8_t foreground = static_cast<uint8_t>(random_draw(seed, 15) + 1);
            machine_store_text_byte(0xB800, static_cast<uint16_t>((row * 80 + column) * 2 + 1),
                                    foreground);
        }
        passes += chunk;
        elapsed = static_cast<uint16_t>(bios_ticks() - start);
    } while (elapsed < ticks);

    char* end = tool::put_decimal(line, passes);
    *end++ = ' ';
    end = tool::put_decimal(end, elapsed);
    *end++ = '\r';
    *end++ = '\n';
    ServiceRegisters regs{};
    dos_write_file<tool::dos_call>(&regs, 1, FarAddress{dos_program_segment(), dos_offset(line)},
                                   static_cast<uint16_t>(end - line));
}

} // namespace

PROGRAM_MAIN(bare_loop)
