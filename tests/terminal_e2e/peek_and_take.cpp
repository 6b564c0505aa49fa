// For the real-terminal tests: polls the keyboard flat out, as the demo does,
// showing on row 1 how many rounds of polls it has made. When a poll finds a
// key it asks INT 16h function 01h which key waits and then takes it with
// function 00h, writing both on a line of its own ("peek 1E61 zf false take
// 1E61"), and polls on. With PEEK_THEN=halt it writes the peek alone and
// ends there, the key not taken; with PEEK_THEN=sleep it sleeps instead,
// for good.
#include <textscreen/screen_program.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace textscreen;

namespace {

constexpr uint16_t zero_flag = 0x0040;

uint16_t keyboard_call(uint8_t function, bool* zero) {
    ServiceRegisters regs{};
    regs.ah = function;
    raise_interrupt(0x16, &regs);
    *zero = (regs.flags & zero_flag) != 0;
    return regs.ax;
}

void peek_and_take() {
    const char* then = std::getenv("PEEK_THEN");
    const bool halt = then && std::strcmp(then, "halt") == 0;
    const bool sleep = then && std::strcmp(then, "sleep") == 0;
    console_clear_window();
    uint8_t line = 2;
    for (uint32_t round = 1;; ++round) {
        console_move_cursor(1, 1);
        console_write("rounds ", round);
        for (int poll = 0; poll < 100000 && !console_key_waiting(); ++poll) {
        }
        if (!console_key_waiting()) continue;
        bool zero = false;
        const uint16_t peeked = keyboard_call(0x01, &zero);
        char text[64];
        std::snprintf(text, sizeof text, "peek %04X zf %s", peeked, zero ? "true" : "false");
        console_move_cursor(1, line);
        console_write(text);
        if (halt) halt_program(0);
        while (sleep) wait_milliseconds(600000);
        const uint16_t taken = keyboard_call(0x00, &zero);
        std::snprintf(text, sizeof text, " take %04X", taken);
        console_write(text);
        line = static_cast<uint8_t>(line == 25 ? 2 : line + 1);
    }
}

} // namespace

SCREEN_PROGRAM_MAIN(peek_and_take)
