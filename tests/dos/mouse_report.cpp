// The mouse driver as a program sees it through INT 33h: a key resets the
// mouse (so that a test sees what comes before and after), the reset's AX
// is written, the pointer is shown, and each time function 03h gives
// another position or other buttons a numbered line says what 03h gives and,
// for each button pressed or released since the last line, what 05h and 06h
// report, and " h" and the calls of the program's handler (set by mouse.h
// through INT 33h 0Ch, on every press and release) since the last line, if
// there were any.
// 'q' ends the program, 'h' halts it with 3. Each line is written with the
// pointer hidden, as programs write under it.
#include "bios.h"
#include "console.h"
#include "mouse.h"
#include "programs.h"
#include "runtime.h"

namespace {

// Counted by the handler; on DOS from the driver's interrupt, so one word
// only read by the program (a word's read is whole).
volatile uint16_t handler_calls = 0;

void count_call(uint8_t, MouseState) {
    handler_calls = static_cast<uint16_t>(handler_calls + 1);
}

constexpr uint8_t every_button_event = mouse_left_pressed | mouse_left_released |
                                       mouse_right_pressed | mouse_right_released |
                                       mouse_middle_pressed | mouse_middle_released;

void write_position(uint16_t x, uint16_t y) {
    console_write(x, ',', y);
}

// The presses and releases of one button since the last line and where the
// last of each was, if there were any: " L +1 80,40 -0 0,0".
void write_button(char name, uint16_t number) {
    ServiceRegisters press{}, release{};
    mouse_press_data(&press, number);
    mouse_release_data(&release, number);
    if (press.bx == 0 && release.bx == 0) return;
    console_write(' ', name, " +", press.bx, ' ');
    write_position(press.cx, press.dx);
    console_write(" -", release.bx, ' ');
    write_position(release.cx, release.dx);
}

} // namespace

void mouse_report_program() {
    runtime_startup();
    console_startup();
    console_write_line("Press a key to reset the mouse");
    if (console_wait_key() == 0) console_wait_key(); // an extended key's second half
    ServiceRegisters regs{};
    mouse_reset(&regs);
    // AX only: how many buttons BX says is each driver's own.
    console_write_line("reset ", hexadecimal(regs.ax, 4));
    if (regs.ax != mouse_present) {
        console_write_line("no mouse");
        console_wait_key();
        return;
    }
    reset_mouse(); // mouse.h's, for its handler: the driver reset again, as it was
    set_mouse_handler(every_button_event, count_call);
    mouse_show();
    uint16_t held = 0xFFFF, x = 0, y = 0; // none yet: the first reading is written
    uint16_t calls_written = 0;
    for (uint16_t line = 1;;) {
        if (console_wait_key_within(20)) {
            const uint8_t key = console_wait_key();
            if (key == 'q') return;
            if (key == 'h') halt_program(3);
        }
        mouse_get_position(&regs);
        if (regs.bx == held && regs.cx == x && regs.dx == y) continue;
        held = regs.bx;
        x = regs.cx;
        y = regs.dx;
        mouse_hide();
        console_write(line++, ": ");
        write_position(x, y);
        console_write(" held ", held);
        write_button('L', mouse_left_number);
        write_button('R', mouse_right_number);
        write_button('M', mouse_middle_number);
        const uint16_t calls = handler_calls;
        if (calls != calls_written)
            console_write(" h", static_cast<uint16_t>(calls - calls_written));
        calls_written = calls;
        console_write_line();
        mouse_show();
    }
}
