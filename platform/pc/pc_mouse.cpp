// The emulated PC's mouse driver: INT 33h in text mode over the machine's
// mouse events (pc_core.h), and the text pointer drawn into video memory as
// PC drivers draw it: the cell under it kept, the pointer's own cell made
// of it by the masks, the kept cell put back when the pointer moves to
// another cell, hides or leaves for a mode set. A program that writes under
// the pointer loses what it wrote when the pointer leaves, as on a PC.
#include "pc_internal.h"

#include <textscreen/video_modes.h>

namespace textscreen {

using namespace pc;

namespace {

constexpr uint8_t button_count = 3; // left, right, middle: numbers 0, 1, 2
// A show count this far down stays there.
constexpr int32_t lowest_show_count = -0x7FFF;
// What function 24h says: version 6.26, a PS/2 mouse (no interrupt line).
constexpr uint16_t driver_version = 0x0626;
constexpr uint8_t driver_type_ps2 = 4;

// The driver's state; every field but `in_handler` and `events_counted` is
// what a reset sets.
struct Mouse {
    uint8_t buttons = 0; // the mouse's, found by the last reset; 0: none
    int32_t show_count = -1;
    int32_t x = 0, y = 0; // virtual pixels, within the limits
    int32_t least_x = 0, most_x = 0, least_y = 0, most_y = 0;
    uint8_t held = 0;
    uint16_t presses[button_count] = {}, releases[button_count] = {};
    uint16_t press_x[button_count] = {}, press_y[button_count] = {};
    uint16_t release_x[button_count] = {}, release_y[button_count] = {};
    uint16_t screen_mask = mouse_default_screen_mask;
    uint16_t cursor_mask = mouse_default_cursor_mask;
    uint16_t counted_x = 0, counted_y = 0; // mickeys since function 0Bh, wrapping
    uint16_t total_x = 0, total_y = 0;     // mickeys ever, wrapping: the handler's SI, DI
    uint16_t handler_events = 0;
    FarAddress handler{};
    uint16_t events_while_in_handler = 0;
    // The pointer as drawn: where, and the cell (character, attribute) it covers.
    bool drawn = false;
    uint16_t drawn_segment = 0, drawn_offset = 0, covered = 0;
    bool in_handler = false;     // the program's handler runs
    uint32_t events_counted = 0; // pc::mouse_events_counted
};
Mouse mouse;

bool present() {
    return mouse.buttons != 0;
}

uint8_t mode() {
    return pc_video_mode();
}

// Virtual pixels a cell is across: 8, or 16 in 40 columns; and down: 8.
int32_t cell_width() {
    return pc_columns() <= 40 ? 16 : 8;
}
constexpr int32_t cell_height = 8;

int32_t screen_width() {
    return 640;
}

int32_t screen_height() {
    return text_mode(mode()) ? pc_rows() * cell_height : 200;
}

// A position as the driver reports it: in text mode the top-left pixel of its cell.
uint16_t reported_x() {
    return static_cast<uint16_t>(text_mode(mode()) ? mouse.x & -cell_width() : mouse.x);
}

uint16_t reported_y() {
    return static_cast<uint16_t>(text_mode(mode()) ? mouse.y & -cell_height : mouse.y);
}

int32_t within(int32_t value, int32_t least, int32_t most) {
    return value < least ? least : value > most ? most : value;
}

int32_t signed_word(uint16_t word) {
    return static_cast<int16_t>(word);
}

uint16_t read_cell(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(machine_read_byte(segment, offset) |
                                 machine_read_byte(segment, static_cast<uint16_t>(offset + 1))
                                     << 8);
}

void take_pointer_off() {
    if (!mouse.drawn) return;
    store_word(mouse.drawn_segment, mouse.drawn_offset, mouse.covered);
    mouse.drawn = false;
}

// The text pointer's cell, when it shows on the screen: false in graphics
// modes and beyond the screen's cells (limits may reach past them).
bool pointer_cell(uint16_t* offset) {
    if (mouse.show_count != 0 || !text_mode(mode()) || mouse.x < 0 || mouse.y < 0) return false;
    const int32_t column = mouse.x / cell_width(), row = mouse.y / cell_height;
    if (column >= pc_columns() || row >= pc_rows()) return false;
    *offset = static_cast<uint16_t>((row * pc_columns() + column) * 2);
    return true;
}

// Draws the pointer where it is, unless it is drawn there already: a
// pointer that stays in its cell leaves what was written under it.
void place_pointer() {
    uint16_t offset = 0;
    const bool shows = pointer_cell(&offset);
    const uint16_t segment = text_segment(mode());
    if (mouse.drawn && shows && mouse.drawn_segment == segment && mouse.drawn_offset == offset)
        return;
    take_pointer_off();
    if (!shows) return;
    mouse.covered = read_cell(segment, offset);
    store_word(segment, offset,
               static_cast<uint16_t>((mouse.covered & mouse.screen_mask) ^ mouse.cursor_mask));
    mouse.drawn = true;
    mouse.drawn_segment = segment;
    mouse.drawn_offset = offset;
}

void move_to(int32_t x, int32_t y) {
    mouse.x = within(x, mouse.least_x, mouse.most_x);
    mouse.y = within(y, mouse.least_y, mouse.most_y);
    place_pointer();
}

void tell_shown(bool shown) {
    if (core.machine->pointer_shown != nullptr) core.machine->pointer_shown(shown);
}

ServiceCallback handler_code() {
    if (is_null(mouse.handler) || core.machine->callback_at == nullptr) return nullptr;
    return core.machine->callback_at(mouse.handler);
}

// Runs the program's handler for those of `events` in its mask. Events that
// come while it runs (from its own service calls) wait until it returns,
// and it runs again for them then.
void run_handler(uint16_t events) {
    if (mouse.in_handler) {
        mouse.events_while_in_handler |= events;
        return;
    }
    for (;;) {
        events &= mouse.handler_events;
        const ServiceCallback code = handler_code();
        if (events == 0 || code == nullptr) return;
        ServiceRegisters regs{};
        regs.ax = events;
        regs.bx = mouse.held;
        regs.cx = reported_x();
        regs.dx = reported_y();
        regs.si = mouse.total_x;
        regs.di = mouse.total_y;
        mouse.in_handler = true;
        code(&regs);
        mouse.in_handler = false;
        events = mouse.events_while_in_handler;
        mouse.events_while_in_handler = 0;
    }
}

// Functions 00h and 21h: without a mouse the registers stay as they were
// (AX 0000h or 0021h), as INT 33h on a PC without a driver leaves them.
void reset_driver(ServiceRegisters* regs) {
    const uint8_t buttons =
        core.machine->reset_mouse != nullptr ? core.machine->reset_mouse() : uint8_t{0};
    take_pointer_off();
    const bool in_handler = mouse.in_handler;
    const uint32_t events_counted = mouse.events_counted;
    const uint8_t held = mouse.held;
    mouse = Mouse{};
    mouse.in_handler = in_handler;
    mouse.events_counted = events_counted;
    if (buttons == 0) return;
    mouse.buttons = buttons;
    mouse.held = held;
    mouse.most_x = screen_width() - 1;
    mouse.most_y = screen_height() - 1;
    mouse.x = screen_width() / 2;
    mouse.y = screen_height() / 2;
    regs->ax = mouse_present;
    regs->bx = buttons;
}

void show_pointer() {
    if (mouse.show_count >= 0) return;
    if (++mouse.show_count < 0) return;
    place_pointer();
    tell_shown(true);
}

void hide_pointer() {
    if (mouse.show_count == 0) {
        mouse.show_count = -1;
        take_pointer_off();
        tell_shown(false);
    } else if (mouse.show_count > lowest_show_count) {
        --mouse.show_count;
    }
}

// Functions 05h and 06h.
void button_data(ServiceRegisters* regs, uint16_t* counts, const uint16_t* xs, const uint16_t* ys) {
    const uint16_t number = regs->bx;
    regs->ax = mouse.held;
    if (number >= button_count) {
        regs->bx = regs->cx = regs->dx = 0;
        return;
    }
    regs->bx = counts[number];
    regs->cx = xs[number];
    regs->dx = ys[number];
    counts[number] = 0;
}

void set_limits(int32_t* least, int32_t* most, uint16_t one, uint16_t other) {
    const int32_t a = signed_word(one), b = signed_word(other);
    *least = a < b ? a : b;
    *most = a < b ? b : a;
    move_to(mouse.x, mouse.y);
}

} // namespace

void pc::reset_mouse_state() {
    mouse = Mouse{};
}

void pc::mouse_drop_handler() {
    mouse.handler_events = 0;
    mouse.handler = FarAddress{};
}

void pc::mouse_before_mode_set() {
    take_pointer_off();
}

void pc::mouse_after_mode_set() {
    if (present()) place_pointer();
}

uint32_t pc::mouse_events_counted() {
    return mouse.events_counted;
}

void pc::mouse_service(ServiceRegisters* regs) {
    if (regs->ax == int33_reset || regs->ax == int33_software_reset) {
        reset_driver(regs);
        return;
    }
    if (!present()) return;
    switch (regs->ax) {
    case int33_show_pointer: show_pointer(); break;
    case int33_hide_pointer: hide_pointer(); break;
    case int33_get_position:
        regs->bx = mouse.held;
        regs->cx = reported_x();
        regs->dx = reported_y();
        break;
    case int33_set_position: move_to(signed_word(regs->cx), signed_word(regs->dx)); break;
    case int33_press_data: button_data(regs, mouse.presses, mouse.press_x, mouse.press_y); break;
    case int33_release_data:
        button_data(regs, mouse.releases, mouse.release_x, mouse.release_y);
        break;
    case int33_horizontal_limits:
        set_limits(&mouse.least_x, &mouse.most_x, regs->cx, regs->dx);
        break;
    case int33_vertical_limits:
        set_limits(&mouse.least_y, &mouse.most_y, regs->cx, regs->dx);
        break;
    case int33_text_pointer:
        if (regs->bx != 0) break; // the hardware cursor as the pointer is not emulated
        take_pointer_off();
        mouse.screen_mask = regs->cx;
        mouse.cursor_mask = regs->dx;
        place_pointer();
        break;
    case int33_motion_counters:
        regs->cx = mouse.counted_x;
        regs->dx = mouse.counted_y;
        mouse.counted_x = mouse.counted_y = 0;
        break;
    case int33_set_handler:
        mouse.handler_events = regs->cx;
        mouse.handler = FarAddress{regs->es, regs->dx};
        break;
    case int33_version:
        regs->bx = driver_version;
        regs->ch = driver_type_ps2;
        regs->cl = 0;
        break;
    default: break;
    }
}

void pc_mouse_event(const PcMouseEvent& event) {
    if (!present()) return;
    const int32_t x = mouse.x, y = mouse.y;
    move_to(event.x, event.y);
    const int32_t across = event.mickeys_known ? event.mickeys_x : mouse.x - x;
    const int32_t down = event.mickeys_known ? event.mickeys_y : (mouse.y - y) * 2;
    // Unsigned sums wrap as the driver's 16-bit counters do.
    mouse.counted_x = static_cast<uint16_t>(mouse.counted_x + static_cast<uint32_t>(across));
    mouse.counted_y = static_cast<uint16_t>(mouse.counted_y + static_cast<uint32_t>(down));
    mouse.total_x = static_cast<uint16_t>(mouse.total_x + static_cast<uint32_t>(across));
    mouse.total_y = static_cast<uint16_t>(mouse.total_y + static_cast<uint32_t>(down));
    uint16_t events =
        mouse.x != x || mouse.y != y || across != 0 || down != 0 ? mouse_event_motion : 0;
    const uint8_t buttons = static_cast<uint8_t>(event.buttons & 0x07);
    for (uint8_t number = 0; number < button_count; ++number) {
        const uint8_t bit = static_cast<uint8_t>(1 << number);
        if ((buttons & bit) == (mouse.held & bit)) continue;
        const bool pressed = (buttons & bit) != 0;
        (pressed ? mouse.presses : mouse.releases)[number]++;
        (pressed ? mouse.press_x : mouse.release_x)[number] = reported_x();
        (pressed ? mouse.press_y : mouse.release_y)[number] = reported_y();
        events |= static_cast<uint16_t>(
            (pressed ? mouse_event_left_pressed : mouse_event_left_released) << (2 * number));
    }
    mouse.held = buttons;
    if (events != 0) ++mouse.events_counted;
    run_handler(events);
}

PcMouseEvent pc_mouse_at_cell(uint8_t column, uint8_t row, uint8_t buttons) {
    PcMouseEvent event;
    event.x = column * cell_width();
    event.y = row * cell_height;
    event.buttons = buttons;
    return event;
}

} // namespace textscreen
