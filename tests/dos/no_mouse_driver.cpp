// NOMOUSE: the mouse without a driver behind INT 33h, as on a PC that loaded
// none. Vector 33h is pointed at 0000:0000 (where an INT would run the
// vector table as code), then at a lone IRET of the program's; each time a
// line says what mouse.h's reset and operations give and what a reset and
// function 03h of the driver's calls leave in the block (nothing issued:
// the block as it was). Then the vector is put back and the machine's own
// driver is found again. Ends with 0. DOS only: it sets vector 33h itself.
#include "bios.h"
#include "console.h"
#include "dos.h"
#include "mouse.h"
#include "program_main.h"
#include "runtime.h"

using namespace textscreen;

namespace {

// In the program's one segment, its code's too: a handler that only returns.
const uint8_t lone_iret = 0xCF;

void never_called(uint8_t, MouseState) {
    halt_program(1);
}

void without_driver(const char* name, FarAddress vector) {
    dos_set_vector(vector_mouse, vector);
    const uint8_t buttons = reset_mouse();
    show_mouse_pointer();
    set_mouse_handler(mouse_left_pressed, never_called);
    const MouseState state = mouse_state();
    const InputEvent event = wait_key_or_mouse(0);
    ServiceRegisters reset{}, position{};
    mouse_reset(&reset);
    position.bx = position.cx = position.dx = 0x5555;
    mouse_get_position(&position);
    console_write_line(name, ": reset ", buttons, ", state ", state.column, ',', state.row, ',',
                       state.buttons, ", wait ", event.kind, ", 00h AX ", hexadecimal(reset.ax, 4),
                       ", 03h ", hexadecimal(position.bx, 4), ' ', hexadecimal(position.cx, 4), ' ',
                       hexadecimal(position.dx, 4));
}

void no_mouse_driver() {
    runtime_startup();
    console_startup();
    const FarAddress driver = dos_get_vector(vector_mouse);
    without_driver("0000:0000", FarAddress{});
    without_driver("IRET", FarAddress{dos_program_segment(), dos_offset(&lone_iret)});
    dos_set_vector(vector_mouse, driver);
    console_write_line("the driver back: reset ", reset_mouse() != 0 ? "found a mouse" : "none");
}

} // namespace

PROGRAM_MAIN(no_mouse_driver)
