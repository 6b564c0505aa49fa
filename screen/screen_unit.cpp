// The screen unit (screen_unit.h): its start-up after the console's, cell
// writes straight into the text memory the seam selects, colours and the
// cursor shape.
#include <textscreen/screen_unit.h>

#include "console_internal.h"
#include "runtime_internal.h"
#include "screen_internal.h"
#include <textscreen/bios.h>
#include <textscreen/colours.h>
#include <textscreen/console.h>
#include <textscreen/video_modes.h>

namespace textscreen {

using namespace detail;

ServiceRegisters detail::service_regs;
uint8_t detail::saved_break_state;
// Colour text memory until the start-up looks: cell writes before it land on
// the screen, never on the interrupt vectors at 0000h.
constinit FarAddress detail::video_base{0xB800, 0};

namespace {

// The deepest text screen has 50 rows; a row past it is ignored like column 81.
constexpr uint8_t last_row = 50;

// From 0-based column and row in 8 bits: one unsigned compare each, and no
// widening before the offset's arithmetic. Text memory starts at its
// segment's offset 0.
bool cell_offset(uint8_t column, uint8_t row, uint16_t* offset) {
    const uint8_t x = static_cast<uint8_t>(column - 1);
    const uint8_t y = static_cast<uint8_t>(row - 1);
    if (x >= 80 || y >= last_row) return false;
    *offset = static_cast<uint16_t>((y * 80 + x) * 2);
    return true;
}

} // namespace

void screen_unit_startup() {
    if (!console_has_started()) refuse_before("screen_unit_startup", "console_startup");
    dos_get_break_checking(&service_regs);
    saved_break_state = service_regs.dl;
    video_base = probe_colour_adapter() ? FarAddress{0xB800, 0} : FarAddress{0xB000, 0};
    machine_select_text_memory(video_base.segment);
    allocation_failure_hook = heap_failure_answer;
    saved_exit_hook = exit_hook;
    exit_hook = on_program_exit;
}

bool probe_colour_adapter() {
    bios_get_video_mode(&service_regs);
    return !monochrome_mode(service_regs.al); // the byte whole: 87h counts as colour
}

MACHINE_LEAF void set_cell_attribute(uint8_t column, uint8_t row, uint8_t attribute) {
    uint16_t offset;
    if (!cell_offset(column, row, &offset)) return;
    machine_store_text_byte(video_base.segment, static_cast<uint16_t>(offset + 1), attribute);
}

MACHINE_LEAF void put_character(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute) {
    uint16_t offset;
    if (!cell_offset(column, row, &offset)) return;
    machine_store_text_byte(video_base.segment, static_cast<uint16_t>(offset + 1), attribute);
    machine_store_text_byte(video_base.segment, offset, character);
}

MACHINE_LEAF void put_characters(uint8_t column, uint8_t row, Text text, uint8_t attribute) {
    uint16_t offset;
    if (!cell_offset(column, row, &offset)) return;
    const size_t room = static_cast<size_t>(81 - column);
    const size_t count = text.length < room ? text.length : room;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t cell = static_cast<uint16_t>(offset + i * 2);
        machine_store_text_byte(video_base.segment, static_cast<uint16_t>(cell + 1), attribute);
        machine_store_text_byte(video_base.segment, cell, text.bytes[i]);
    }
}

void detail::put_cell(uint8_t character, uint8_t column, uint8_t row) {
    put_character(column, row, character, text_attribute);
}

void set_colours(uint8_t foreground, uint8_t background) {
    text_attribute = colour_attribute(foreground, background);
}

void hide_cursor() {
    bios_set_cursor_shape(&service_regs, 0x2000);
}

void show_cursor() {
    bios_set_cursor_shape(&service_regs, 0x0607);
}

int16_t detail::heap_failure_answer(uint32_t) {
    return 1;
}

} // namespace textscreen
