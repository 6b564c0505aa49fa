// The emulated PC's video: the BIOS's INT 10h services over text memory and
// the data area, and the video state a machine shows (pc_core.h).
#include "pc_internal.h"

#include <textscreen/video_modes.h>

namespace textscreen {

using namespace pc;

namespace {

// What the BIOS sets with a video mode (bit 7 clear): the mode's width and
// the cursor's first and last scan lines.
struct ModeSetting {
    uint8_t columns;
    uint8_t cursor_start, cursor_end;
};
constexpr ModeSetting mode_setting(uint8_t mode) {
    const bool narrow = mode <= 1 || mode == 4 || mode == 5 || mode == 0x0D;
    return {static_cast<uint8_t>(narrow ? 40 : 80), static_cast<uint8_t>(mode == 7 ? 11 : 6),
            static_cast<uint8_t>(mode == 7 ? 12 : 7)};
}

// The cells of text memory a mode has (all its pages): what a write may
// reach, and what a mode set clears. 2000h bytes at B000h, 8000h at B800h.
uint32_t text_cells(uint8_t mode) {
    return monochrome_mode(mode) ? 0x0800 : 0x4000;
}

void fill_text_memory(uint8_t mode, uint8_t character, uint8_t attribute) {
    const uint16_t segment = text_segment(mode);
    for (uint32_t i = 0; i < text_cells(mode); ++i) {
        machine_store_byte(segment, static_cast<uint16_t>(i * 2), character);
        machine_store_byte(segment, static_cast<uint16_t>(i * 2 + 1), attribute);
    }
}

uint16_t video_segment() {
    return text_segment(pc_video_mode());
}

uint8_t cursor_column() {
    return load(bda_cursor_column);
}

uint8_t cursor_row() {
    return load(bda_cursor_row);
}

void set_cursor_position(uint8_t column, uint8_t row) {
    store(bda_cursor_column, column);
    store(bda_cursor_row, row);
    screen_changed();
}

uint32_t cell_at(uint8_t column, uint8_t row) {
    return static_cast<uint32_t>(row) * pc_columns() + column;
}

// Stores a character, and the attribute if `with_attribute`, at a cell of
// text memory counted from the start of page 0; beyond the memory, nothing.
void store_cell(uint32_t cell, uint8_t character, bool with_attribute, uint8_t attribute) {
    if (cell >= text_cells(pc_video_mode())) return;
    machine_store_byte(video_segment(), static_cast<uint16_t>(cell * 2), character);
    if (with_attribute)
        machine_store_byte(video_segment(), static_cast<uint16_t>(cell * 2 + 1), attribute);
}

// Scrolls the window from (left, top) to (right, bottom) up or down by
// `lines`, filling the rows it opens with blanks in `attribute`; 0 lines, or
// as many as the window has, blank it all. Corners beyond the screen are
// taken back to its edge; a window whose corners are the wrong way round is
// left alone.
void scroll_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t lines, bool up,
                   uint8_t attribute) {
    if (top > bottom || left > right) return;
    if (bottom >= pc_rows()) bottom = static_cast<uint8_t>(pc_rows() - 1);
    if (right >= pc_columns()) right = static_cast<uint8_t>(pc_columns() - 1);
    if (top > bottom || left > right) return;
    const uint8_t height = static_cast<uint8_t>(bottom - top + 1);
    if (lines == 0 || lines > height) lines = height;
    const uint16_t segment = video_segment();
    for (uint8_t i = 0; i < height; ++i) {
        // Row `to` takes row `from`, nearest the moving edge first; the
        // last `lines` rows are blanked.
        const uint8_t to = static_cast<uint8_t>(up ? top + i : bottom - i);
        const bool blank = i + lines >= height;
        const uint8_t from = static_cast<uint8_t>(up ? to + lines : to - lines);
        for (uint8_t column = left; column <= right; ++column) {
            const uint32_t cell = cell_at(column, to);
            if (blank) {
                store_cell(cell, ' ', true, attribute);
            } else {
                const uint16_t source = static_cast<uint16_t>(cell_at(column, from) * 2);
                store_cell(cell, machine_read_byte(segment, source), true,
                           machine_read_byte(segment, static_cast<uint16_t>(source + 1)));
            }
        }
    }
}

// Function 09h (with the attribute) or 0Ah (the character only): `count`
// cells from the cursor on, row after row; the cursor stays.
void write_repeated(uint8_t character, uint8_t attribute, uint16_t count, bool with_attribute) {
    const uint32_t first = cell_at(cursor_column(), cursor_row());
    for (uint32_t i = 0; i < count; ++i)
        store_cell(first + i, character, with_attribute, attribute);
}

// Function 13h: `count` characters from `text` (with an attribute after each
// when `how` asks for it, else all in `attribute`) written as the teletype
// writes them from (column, row) on; the cursor stays where the string left
// it when `how` says so, else it goes back.
void write_string(uint8_t how, uint8_t column, uint8_t row, uint8_t attribute, FarAddress text,
                  uint16_t count) {
    const uint8_t old_column = cursor_column(), old_row = cursor_row();
    set_cursor_position(column, row);
    uint16_t at = text.offset;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t character = machine_read_byte(text.segment, at++);
        if ((how & write_string_with_attributes) != 0)
            attribute = machine_read_byte(text.segment, at++);
        teletype(character, true, attribute);
    }
    if ((how & write_string_moves_cursor) == 0) set_cursor_position(old_column, old_row);
}

} // namespace

void pc::set_mode(uint8_t requested) {
    const uint8_t mode = static_cast<uint8_t>(requested & ~mode_keeps_memory);
    if (!mode_exists(mode)) return; // as the BIOS: the mode, its memory and its rows stay
    const ModeSetting setting = mode_setting(mode);
    mouse_before_mode_set();
    store(bda_video_mode, mode);
    store(bda_video_control, static_cast<uint8_t>((load(bda_video_control) & ~mode_keeps_memory) |
                                                  (requested & mode_keeps_memory)));
    store_word(bda_segment, bda_columns, setting.columns);
    store(bda_last_row, 24);
    store(bda_cursor_column, 0);
    store(bda_cursor_row, 0);
    store(bda_cursor_start, setting.cursor_start);
    store(bda_cursor_end, setting.cursor_end);
    if ((requested & mode_keeps_memory) == 0) fill_text_memory(mode, ' ', 0x07);
    mouse_after_mode_set();
    screen_changed();
}

// Teletype output, as INT 10h function 0Eh: the character is stored with
// the attribute already in the cell (or with `attribute`, for a string of
// function 13h), controls move the cursor, a tab writes blanks up to the
// next multiple of 8 columns, and a line feed below the last row scrolls
// the whole screen up, the new row in light grey on black.
void pc::teletype(uint8_t character, bool with_attribute, uint8_t attribute) {
    const uint8_t columns = pc_columns(), rows = pc_rows();
    if (character == 0x09) {
        do teletype(' ', with_attribute, attribute);
        while (cursor_column() % 8 != 0);
        return;
    }
    uint8_t column = cursor_column(), row = cursor_row();
    switch (character) {
    case 0x07: core.machine->bell(); break;
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0D: column = 0; break;
    case 0x0A: ++row; break;
    default: store_cell(cell_at(column, row), character, with_attribute, attribute); ++column;
    }
    if (column == columns) {
        column = 0;
        ++row;
    }
    if (row == rows) {
        scroll_window(0, 0, static_cast<uint8_t>(columns - 1), static_cast<uint8_t>(rows - 1), 1,
                      true, 0x07);
        --row;
    }
    set_cursor_position(column, row);
}

void pc::video_service(ServiceRegisters* regs) {
    switch (regs->ah) {
    case int10_set_mode: set_mode(regs->al); break;
    case int10_set_cursor_shape:
        store(bda_cursor_start, regs->ch);
        store(bda_cursor_end, regs->cl);
        screen_changed();
        break;
    case int10_set_cursor_position:
        if (regs->bh != 0) break; // one display page is emulated
        set_cursor_position(regs->dl, regs->dh);
        break;
    case int10_get_cursor:
        regs->dh = cursor_row();
        regs->dl = cursor_column();
        regs->ch = load(bda_cursor_start);
        regs->cl = load(bda_cursor_end);
        break;
    case int10_scroll_up:
    case int10_scroll_down:
        scroll_window(regs->cl, regs->ch, regs->dl, regs->dh, regs->al, regs->ah == int10_scroll_up,
                      regs->bh);
        break;
    case int10_read_cell: {
        const uint16_t offset = static_cast<uint16_t>(cell_at(cursor_column(), cursor_row()) * 2);
        regs->al = machine_read_byte(video_segment(), offset);
        regs->ah = machine_read_byte(video_segment(), static_cast<uint16_t>(offset + 1));
        break;
    }
    case int10_write_character_attribute:
    case int10_write_character:
        if (regs->bh != 0) break;
        write_repeated(regs->al, regs->bl, regs->cx, regs->ah == int10_write_character_attribute);
        break;
    case int10_teletype: teletype(regs->al, false, 0); break;
    case int10_get_mode:
        regs->al =
            static_cast<uint8_t>(pc_video_mode() | (pc_memory_kept() ? mode_keeps_memory : 0));
        regs->ah = pc_columns();
        regs->bh = 0;
        break;
    case int10_write_string:
        if (regs->bh != 0) break;
        write_string(regs->al, regs->dl, regs->dh, regs->bl, FarAddress{regs->es, regs->bp},
                     regs->cx);
        break;
    default: break;
    }
}

uint8_t pc_video_mode() {
    return load(bda_video_mode);
}

bool pc_memory_kept() {
    return (load(bda_video_control) & mode_keeps_memory) != 0;
}

uint8_t pc_columns() {
    return load(bda_columns);
}

uint8_t pc_rows() {
    return static_cast<uint8_t>(load(bda_last_row) + 1);
}

void pc_set_rows(uint8_t rows) {
    store(bda_last_row, static_cast<uint8_t>(rows - 1));
    screen_changed();
}

void pc_set_cursor(uint8_t column, uint8_t row, uint8_t start_line, uint8_t end_line) {
    store(bda_cursor_start, start_line);
    store(bda_cursor_end, end_line);
    set_cursor_position(column, row);
}

void pc_fill_screen(uint8_t character, uint8_t attribute) {
    fill_text_memory(pc_video_mode(), character, attribute);
}

void pc_set_memory_kept(bool kept) {
    store(bda_video_control, static_cast<uint8_t>((load(bda_video_control) & ~mode_keeps_memory) |
                                                  (kept ? mode_keeps_memory : 0)));
}

} // namespace textscreen
