// The mouse for programs (mouse.h) over the driver's INT 33h: cells made of
// its virtual pixels, the presses and releases it counts kept here as well
// once the wait has read them, and the wait for a key or the mouse, which
// looks at the driver at each of its turns and sleeps between them in the
// machine's wait for input, and the program's handler behind the driver's
// call (function 0Ch). After a reset that found a mouse it is the line
// editor's input (console_internal.h).
#include <textscreen/mouse.h>

#include "console_internal.h"
#include "machine.h"
#include "runtime_internal.h"
#include <textscreen/bios.h>
#include <textscreen/bios_data_area.h>
#include <textscreen/console.h>

namespace textscreen {

using namespace detail;

namespace {

constexpr uint8_t button_count = 3; // left, right, middle: the driver's numbers 0, 1, 2

// Counted by the driver, read from it, and not yet given to the program.
struct Counted {
    uint16_t count;
    uint8_t column, row;
};

// The module's state; reset_mouse sets it afresh.
struct Mouse {
    uint8_t buttons; // the mouse's, found by the last reset; 0: none
    MouseState last; // as the last event the wait gave left it
    Counted presses[button_count], releases[button_count];
    // The program's, which the driver's call reaches; on DOS read in its interrupt.
    MouseHandler volatile handler;
};
Mouse mouse;

constexpr uint8_t every_event = mouse_moved | mouse_left_pressed | mouse_left_released |
                                mouse_right_pressed | mouse_right_released | mouse_middle_pressed |
                                mouse_middle_released;

uint8_t number_of(uint8_t button) {
    return button == mouse_left ? 0 : button == mouse_right ? 1 : button == mouse_middle ? 2 : 0xFF;
}

// A position of the driver's as a cell of the screen (1-based): 8 virtual
// pixels a cell down, 8 across (16 in 40 columns), within the screen.
void cell_of(uint16_t x, uint16_t y, uint8_t* column, uint8_t* row) {
    const uint8_t columns = machine_read_byte(bda_segment, bda_columns);
    const uint8_t rows = static_cast<uint8_t>(machine_read_byte(bda_segment, bda_last_row) + 1);
    const uint16_t across = static_cast<uint16_t>(x / (columns <= 40 ? 16 : 8));
    const uint16_t down = static_cast<uint16_t>(y / 8);
    *column = static_cast<uint8_t>((across < columns ? across : columns - 1) + 1);
    *row = static_cast<uint8_t>((down < rows ? down : rows - 1) + 1);
}

// Adds what the driver counted since it was last asked (function 05h or
// 06h) to what is kept; true when it counted any.
bool take_count(Counted* kept, uint8_t number, bool presses) {
    ServiceRegisters regs{};
    if (presses)
        mouse_press_data(&regs, number);
    else
        mouse_release_data(&regs, number);
    if (regs.bx == 0) return false;
    const uint32_t sum = uint32_t{kept->count} + regs.bx;
    kept->count = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
    cell_of(regs.cx, regs.dx, &kept->column, &kept->row);
    return true;
}

MouseState state_now() {
    ServiceRegisters regs{};
    mouse_get_position(&regs);
    MouseState state{};
    cell_of(regs.cx, regs.dx, &state.column, &state.row);
    state.buttons = static_cast<uint8_t>(regs.bx & (mouse_left | mouse_right | mouse_middle));
    return state;
}

// What changed since the last event: the counts, the buttons held, the cell.
bool look(InputEvent* event) {
    uint8_t pressed = 0, released = 0;
    const Counted* press = nullptr;
    for (uint8_t number = 0; number < button_count; ++number) {
        const uint8_t bit = static_cast<uint8_t>(1 << number);
        if (take_count(&mouse.presses[number], number, true)) {
            pressed |= bit;
            if (press == nullptr) press = &mouse.presses[number];
        }
        if (take_count(&mouse.releases[number], number, false)) released |= bit;
    }
    const MouseState now = state_now();
    if (pressed == 0 && released == 0 && now.buttons == mouse.last.buttons &&
        now.column == mouse.last.column && now.row == mouse.last.row)
        return false;
    event->kind = input_mouse;
    event->column = press != nullptr ? press->column : now.column;
    event->row = press != nullptr ? press->row : now.row;
    event->buttons = now.buttons;
    event->pressed = pressed;
    event->released = released;
    // Where the event says the pointer is: a move after the press is the next event.
    mouse.last = MouseState{event->column, event->row, now.buttons};
    return true;
}

// Function 05h's or 06h's count for `button` with what the wait kept of it,
// given to the program and counted afresh.
MouseCount give(uint8_t button, bool presses) {
    const uint8_t number = number_of(button);
    if (mouse.buttons == 0 || number >= button_count) return MouseCount{};
    Counted* const kept = presses ? &mouse.presses[number] : &mouse.releases[number];
    take_count(kept, number, presses);
    const MouseCount count =
        kept->count == 0 ? MouseCount{} : MouseCount{kept->count, kept->column, kept->row};
    *kept = Counted{};
    return count;
}

// The line editor's input with the mouse: keys, and presses of the left button.
LineInput input_with_clicks() {
    for (;;) {
        const InputEvent event = wait_key_or_mouse();
        if (event.kind == input_key) return key_input();
        if (event.kind == input_mouse && (event.pressed & mouse_left) != 0) {
            LineInput click{};
            click.click = true;
            click.column = static_cast<uint8_t>(event.column - 1);
            click.row = static_cast<uint8_t>(event.row - 1);
            return click;
        }
    }
}

// The driver's call (function 0Ch's handler), told the events, the buttons
// and the position; on DOS inside the driver's interrupt, where it reads
// the data area and makes no service call.
void call_handler(ServiceRegisters* regs) {
    const MouseHandler handler = mouse.handler;
    if (handler == nullptr) return;
    MouseState state{};
    cell_of(regs->cx, regs->dx, &state.column, &state.row);
    state.buttons = static_cast<uint8_t>(regs->bx & (mouse_left | mouse_right | mouse_middle));
    handler(static_cast<uint8_t>(regs->ax & every_event), state);
}

void pointer_aside(bool begins) {
    if (begins)
        hide_mouse_pointer();
    else
        show_mouse_pointer();
}

} // namespace

uint8_t reset_mouse() {
    console_check("reset_mouse");
    mouse = Mouse{};
    line_input = key_input;
    line_drawing = nullptr;
    ServiceRegisters regs{};
    mouse_reset(&regs);
    if (regs.ax != mouse_present) return 0;
    mouse.buttons = regs.bx == 3 ? 3 : 2; // 2 also for a driver's FFFFh or 0 ("other")
    mouse.last = state_now();
    line_input = input_with_clicks;
    line_drawing = pointer_aside;
    return mouse.buttons;
}

void show_mouse_pointer() {
    console_check("show_mouse_pointer");
    if (mouse.buttons != 0) mouse_show();
}

void hide_mouse_pointer() {
    console_check("hide_mouse_pointer");
    if (mouse.buttons != 0) mouse_hide();
}

MouseState mouse_state() {
    console_check("mouse_state");
    return mouse.buttons != 0 ? state_now() : MouseState{};
}

MouseCount mouse_presses(uint8_t button) {
    console_check("mouse_presses");
    return give(button, true);
}

MouseCount mouse_releases(uint8_t button) {
    console_check("mouse_releases");
    return give(button, false);
}

// The driver is told no events before the handler changes, so that no
// handler is called on another's events.
void set_mouse_handler(uint8_t events, MouseHandler handler) {
    console_check("set_mouse_handler");
    if (mouse.buttons == 0) return;
    mouse_set_handler(0, FarAddress{});
    events &= every_event;
    mouse.handler = events != 0 ? handler : nullptr;
    if (mouse.handler != nullptr) mouse_set_handler(events, machine_callback_address(call_handler));
}

InputEvent wait_key_or_mouse(uint32_t milliseconds) {
    console_check("wait_key_or_mouse");
    InputEvent event{};
    const bool forever = milliseconds == no_time_limit;
    const uint32_t start = machine_elapsed_milliseconds();
    for (;;) {
        if (console_scan_code_pending()) {
            event.kind = input_key;
            break;
        }
        if (mouse.buttons != 0 && look(&event)) break;
        const uint32_t passed = machine_elapsed_milliseconds() - start;
        const uint32_t left = forever                  ? machine_wait_forever
                              : passed >= milliseconds ? 0
                                                       : milliseconds - passed;
        if (machine_wait_input_within(left)) {
            event.kind = input_key;
            break;
        }
        console_service_break();
        if (!forever && machine_elapsed_milliseconds() - start >= milliseconds) {
            // The mouse's last word, which the wait may have ended for.
            if (mouse.buttons != 0) look(&event);
            break;
        }
    }
    console_service_break();
    return event;
}

} // namespace textscreen
