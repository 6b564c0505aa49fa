// The BIOS and DOS services the system calls, by name.
//
// Each operation takes the caller's register block, writes into it the
// registers its comment names (the function and what the service reads) and
// no others (every other field keeps what the block's last call left there),
// issues the call and leaves in the block all ten registers the service
// returned. A service that answers with one value or
// none also has a form without the block: it runs on a block of zeros of its
// own and gives the answer. Columns and rows are 0-based, as the BIOS counts
// them; a window is given by its top-left and bottom-right corners, column
// before row.
//
//     ServiceRegisters regs{};
//     bios_get_video_mode(&regs);          // writes AH only
//     const uint8_t columns = regs.ah;     // AL: the mode
//     bios_set_cursor_position(&regs, 0, 24);
//     bios_scroll_up(&regs, 1, 0x07, 0, 0, static_cast<uint8_t>(columns - 1), 24);
//     bios_teletype('!');                   // a block of its own
//     const uint16_t key = bios_read_key(); // scan code high, character low
//
// BIOS calls go through raise_interrupt and DOS calls through dos_service
// (services.h; the run time's), so the run time must have started. Code that
// runs without it (a machine's own, a small DOS tool) names the procedure
// that issues the call, as the template argument:
//     dos_get_vector<machine_dos_service>(&regs, 0x1C);
#pragma once

#include <textscreen/version.h>

#include <textscreen/services.h>

namespace textscreen {

using InterruptCall = void (*)(uint8_t number, ServiceRegisters* block);
using DosCall = void (*)(ServiceRegisters* block);

// --- INT 10h, video ---

// Sets video mode `mode` (AX): the screen is cleared unless bit 7 is set.
template <InterruptCall call = raise_interrupt>
void bios_set_mode(ServiceRegisters* regs, uint8_t mode) {
    regs->ax = static_cast<uint16_t>(int10_set_mode << 8 | mode);
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt> void bios_set_mode(uint8_t mode) {
    ServiceRegisters regs{};
    bios_set_mode<call>(&regs, mode);
}

// The cursor's first scan line in the high byte of `shape`, its last in the
// low byte (CX, with AX = 0100h); bit 5 of the first hides it.
template <InterruptCall call = raise_interrupt>
void bios_set_cursor_shape(ServiceRegisters* regs, uint16_t shape) {
    regs->ax = int10_set_cursor_shape << 8;
    regs->cx = shape;
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt> void bios_set_cursor_shape(uint16_t shape) {
    ServiceRegisters regs{};
    bios_set_cursor_shape<call>(&regs, shape);
}

// Page 0's cursor (AH, BH = 0, DH row, DL column).
template <InterruptCall call = raise_interrupt>
void bios_set_cursor_position(ServiceRegisters* regs, uint8_t column, uint8_t row) {
    regs->ah = int10_set_cursor_position;
    regs->bh = 0;
    regs->dh = row;
    regs->dl = column;
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt>
void bios_set_cursor_position(uint8_t column, uint8_t row) {
    ServiceRegisters regs{};
    bios_set_cursor_position<call>(&regs, column, row);
}

// Page 0's cursor (AH, BH = 0). Answers DH row, DL column, CH and CL its
// first and last scan lines.
template <InterruptCall call = raise_interrupt> void bios_get_cursor(ServiceRegisters* regs) {
    regs->ah = int10_get_cursor;
    regs->bh = 0;
    call(vector_video, regs);
}

namespace detail {
template <InterruptCall call>
void bios_scroll(ServiceRegisters* regs, uint8_t function, uint8_t lines, uint8_t attribute,
                 uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    regs->ah = function;
    regs->al = lines;
    regs->bh = attribute;
    regs->ch = top;
    regs->cl = left;
    regs->dh = bottom;
    regs->dl = right;
    call(vector_video, regs);
}
} // namespace detail

// Scrolls the window from (left, top) to (right, bottom) up or down by
// `lines` (0: blanks it all), the rows it opens blank in `attribute` (AH, AL
// lines, BH attribute, CH top, CL left, DH bottom, DL right).
template <InterruptCall call = raise_interrupt>
void bios_scroll_up(ServiceRegisters* regs, uint8_t lines, uint8_t attribute, uint8_t left,
                    uint8_t top, uint8_t right, uint8_t bottom) {
    detail::bios_scroll<call>(regs, int10_scroll_up, lines, attribute, left, top, right, bottom);
}
template <InterruptCall call = raise_interrupt>
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right,
                    uint8_t bottom) {
    ServiceRegisters regs{};
    bios_scroll_up<call>(&regs, lines, attribute, left, top, right, bottom);
}
template <InterruptCall call = raise_interrupt>
void bios_scroll_down(ServiceRegisters* regs, uint8_t lines, uint8_t attribute, uint8_t left,
                      uint8_t top, uint8_t right, uint8_t bottom) {
    detail::bios_scroll<call>(regs, int10_scroll_down, lines, attribute, left, top, right, bottom);
}
template <InterruptCall call = raise_interrupt>
void bios_scroll_down(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right,
                      uint8_t bottom) {
    ServiceRegisters regs{};
    bios_scroll_down<call>(&regs, lines, attribute, left, top, right, bottom);
}

// The cell under page 0's cursor (AH, BH = 0). Answers AL the character, AH
// its attribute.
template <InterruptCall call = raise_interrupt> void bios_read_cell(ServiceRegisters* regs) {
    regs->ah = int10_read_cell;
    regs->bh = 0;
    call(vector_video, regs);
}

// `count` copies of the character with `attribute` from page 0's cursor on,
// row after row; the cursor stays (AH, AL, BH = 0, BL, CX).
template <InterruptCall call = raise_interrupt>
void bios_write_character_attribute(ServiceRegisters* regs, uint8_t character, uint8_t attribute,
                                    uint16_t count) {
    regs->ah = int10_write_character_attribute;
    regs->al = character;
    regs->bh = 0;
    regs->bl = attribute;
    regs->cx = count;
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt>
void bios_write_character_attribute(uint8_t character, uint8_t attribute, uint16_t count) {
    ServiceRegisters regs{};
    bios_write_character_attribute<call>(&regs, character, attribute, count);
}

// The same, each cell keeping its attribute (AH, AL, BH = 0, CX).
template <InterruptCall call = raise_interrupt>
void bios_write_character(ServiceRegisters* regs, uint8_t character, uint16_t count) {
    regs->ah = int10_write_character;
    regs->al = character;
    regs->bh = 0;
    regs->cx = count;
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt>
void bios_write_character(uint8_t character, uint16_t count) {
    ServiceRegisters regs{};
    bios_write_character<call>(&regs, character, count);
}

// Teletype output on page 0 (AH, AL, BH = 0): BEL rings, BS, CR and LF move
// the cursor, a line feed on the last row scrolls the screen.
template <InterruptCall call = raise_interrupt>
void bios_teletype(ServiceRegisters* regs, uint8_t character) {
    regs->ah = int10_teletype;
    regs->al = character;
    regs->bh = 0;
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt> void bios_teletype(uint8_t character) {
    ServiceRegisters regs{};
    bios_teletype<call>(&regs, character);
}

// The video mode (AH only). Answers AL the mode (bit 7: the last mode set
// kept video memory), AH its columns, BH the page shown.
template <InterruptCall call = raise_interrupt> void bios_get_video_mode(ServiceRegisters* regs) {
    regs->ah = int10_get_mode;
    call(vector_video, regs);
}

// `count` characters from `text` written as the teletype writes them, from
// (column, row) of page 0 on (AH, AL how, BH = 0, BL, CX, DH, DL, ES:BP).
// `how` holds write_string_with_attributes (an attribute byte follows each
// character; else all take `attribute`) and write_string_moves_cursor (the
// cursor stays behind the string; else it goes back).
template <InterruptCall call = raise_interrupt>
void bios_write_string(ServiceRegisters* regs, uint8_t how, uint8_t column, uint8_t row,
                       uint8_t attribute, FarAddress text, uint16_t count) {
    regs->ah = int10_write_string;
    regs->al = how;
    regs->bh = 0;
    regs->bl = attribute;
    regs->cx = count;
    regs->dh = row;
    regs->dl = column;
    regs->es = text.segment;
    regs->bp = text.offset;
    call(vector_video, regs);
}
template <InterruptCall call = raise_interrupt>
void bios_write_string(uint8_t how, uint8_t column, uint8_t row, uint8_t attribute, FarAddress text,
                       uint16_t count) {
    ServiceRegisters regs{};
    bios_write_string<call>(&regs, how, column, row, attribute, text, count);
}

// --- INT 16h, keyboard ---

// Takes the next key, waiting for one (AH). Answers AX: the scan code high,
// the character low (0 for an extended key).
template <InterruptCall call = raise_interrupt> void bios_read_key(ServiceRegisters* regs) {
    regs->ah = int16_read_key;
    call(vector_keyboard, regs);
}
template <InterruptCall call = raise_interrupt> uint16_t bios_read_key() {
    ServiceRegisters regs{};
    bios_read_key<call>(&regs);
    return regs.ax;
}

// Whether a key waits, taking nothing (AH). Answers the zero flag clear when
// one does, and AX the key.
template <InterruptCall call = raise_interrupt> void bios_peek_key(ServiceRegisters* regs) {
    regs->ah = int16_peek_key;
    call(vector_keyboard, regs);
}

// Stores `key` into the keyboard buffer as if typed (AH, CX). Answers AL: 0
// stored, 1 the buffer full; the form without the block gives true when stored.
template <InterruptCall call = raise_interrupt>
void bios_store_key(ServiceRegisters* regs, uint16_t key) {
    regs->ah = int16_store_key;
    regs->cx = key;
    call(vector_keyboard, regs);
}
template <InterruptCall call = raise_interrupt> bool bios_store_key(uint16_t key) {
    ServiceRegisters regs{};
    bios_store_key<call>(&regs, key);
    return regs.al == 0;
}

// --- INT 33h, the mouse driver ---
// The function goes in AX. Positions are virtual pixels (services.h); the
// buttons are mouse_left_button, mouse_right_button and mouse_middle_button.

namespace detail {
template <InterruptCall call> void mouse_call(ServiceRegisters* regs, uint16_t function) {
    regs->ax = function;
    call(vector_mouse, regs);
}
// A function that takes a pair in CX and DX.
template <InterruptCall call>
void mouse_call(ServiceRegisters* regs, uint16_t function, uint16_t cx, uint16_t dx) {
    regs->cx = cx;
    regs->dx = dx;
    mouse_call<call>(regs, function);
}
} // namespace detail

// Resets the driver and asks whether there is a mouse (AX). Answers AX
// mouse_present and BX the buttons, or AX 0 when the machine has no mouse;
// the pointer is hidden (the show count -1) in the middle of the screen, the
// limits the whole screen, the masks the defaults, the counts 0, no handler.
// The form without the block gives true when there is a mouse.
template <InterruptCall call = raise_interrupt> void mouse_reset(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_reset);
}
template <InterruptCall call = raise_interrupt> bool mouse_reset() {
    ServiceRegisters regs{};
    mouse_reset<call>(&regs);
    return regs.ax == mouse_present;
}

// The same as a reset (AX = 0021h); without a mouse AX stays 0021h.
template <InterruptCall call = raise_interrupt> void mouse_software_reset(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_software_reset);
}
template <InterruptCall call = raise_interrupt> bool mouse_software_reset() {
    ServiceRegisters regs{};
    mouse_software_reset<call>(&regs);
    return regs.ax == mouse_present;
}

// Counts the driver's show count up, to 0 at most (AX): the pointer shows
// at 0. mouse_hide counts it down (AX): one hide more than shows hides it.
template <InterruptCall call = raise_interrupt> void mouse_show(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_show_pointer);
}
template <InterruptCall call = raise_interrupt> void mouse_show() {
    ServiceRegisters regs{};
    mouse_show<call>(&regs);
}
template <InterruptCall call = raise_interrupt> void mouse_hide(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_hide_pointer);
}
template <InterruptCall call = raise_interrupt> void mouse_hide() {
    ServiceRegisters regs{};
    mouse_hide<call>(&regs);
}

// The pointer's position and the buttons held (AX). Answers BX the buttons,
// CX x, DX y.
template <InterruptCall call = raise_interrupt> void mouse_get_position(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_get_position);
}

// Moves the pointer to (x, y), kept within the limits (AX, CX, DX).
template <InterruptCall call = raise_interrupt>
void mouse_set_position(ServiceRegisters* regs, uint16_t x, uint16_t y) {
    detail::mouse_call<call>(regs, int33_set_position, x, y);
}
template <InterruptCall call = raise_interrupt> void mouse_set_position(uint16_t x, uint16_t y) {
    ServiceRegisters regs{};
    mouse_set_position<call>(&regs, x, y);
}

// The presses (function 05h) or releases (06h) of button `number`
// (mouse_left_number...) since the last such call, which counts them afresh
// (AX, BX). Answers AX the buttons held, BX the count, CX and DX where the
// pointer was at the last of them (also when the count is 0).
template <InterruptCall call = raise_interrupt>
void mouse_press_data(ServiceRegisters* regs, uint16_t number) {
    regs->bx = number;
    detail::mouse_call<call>(regs, int33_press_data);
}
template <InterruptCall call = raise_interrupt>
void mouse_release_data(ServiceRegisters* regs, uint16_t number) {
    regs->bx = number;
    detail::mouse_call<call>(regs, int33_release_data);
}

// The least and the most x (function 07h) or y (08h) the pointer may take,
// either way round; the pointer moves inside them (AX, CX, DX).
template <InterruptCall call = raise_interrupt>
void mouse_set_horizontal_limits(ServiceRegisters* regs, uint16_t least, uint16_t most) {
    detail::mouse_call<call>(regs, int33_horizontal_limits, least, most);
}
template <InterruptCall call = raise_interrupt>
void mouse_set_horizontal_limits(uint16_t least, uint16_t most) {
    ServiceRegisters regs{};
    mouse_set_horizontal_limits<call>(&regs, least, most);
}
template <InterruptCall call = raise_interrupt>
void mouse_set_vertical_limits(ServiceRegisters* regs, uint16_t least, uint16_t most) {
    detail::mouse_call<call>(regs, int33_vertical_limits, least, most);
}
template <InterruptCall call = raise_interrupt>
void mouse_set_vertical_limits(uint16_t least, uint16_t most) {
    ServiceRegisters regs{};
    mouse_set_vertical_limits<call>(&regs, least, most);
}

// The text pointer: the cell under it ANDed with `screen_mask`, then XORed
// with `cursor_mask`, character low, attribute high (AX, BX = 0, CX, DX).
template <InterruptCall call = raise_interrupt>
void mouse_set_text_pointer(ServiceRegisters* regs, uint16_t screen_mask, uint16_t cursor_mask) {
    regs->bx = 0;
    detail::mouse_call<call>(regs, int33_text_pointer, screen_mask, cursor_mask);
}
template <InterruptCall call = raise_interrupt>
void mouse_set_text_pointer(uint16_t screen_mask, uint16_t cursor_mask) {
    ServiceRegisters regs{};
    mouse_set_text_pointer<call>(&regs, screen_mask, cursor_mask);
}

// The mouse's motion since the last call, which counts it afresh (AX).
// Answers CX across and DX down, in mickeys (signed; 8 to 8 pixels across,
// 16 to 8 pixels down).
template <InterruptCall call = raise_interrupt> void mouse_motion_counters(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_motion_counters);
}

// Calls the handler at `handler` on the events of `events`
// (mouse_event_motion...; 0: none) (AX, CX, ES:DX). It is told AX the
// events, BX the buttons, CX x, DX y, SI and DI the motion counters' running
// totals across and down. The handler is native code of the program, at
// the far address the system's seam gives for it (machine_callback_address;
// a program sets one with mouse.h's set_mouse_handler).
// On the host and the web it is called on the program's thread at its next
// service call or wait after the event; on DOS the driver calls it from its
// interrupt, then and there, where it may only note what it is told (no
// DOS, BIOS or driver call, no console or heap operation).
template <InterruptCall call = raise_interrupt>
void mouse_set_handler(ServiceRegisters* regs, uint16_t events, FarAddress handler) {
    regs->es = handler.segment;
    detail::mouse_call<call>(regs, int33_set_handler, events, handler.offset);
}
template <InterruptCall call = raise_interrupt>
void mouse_set_handler(uint16_t events, FarAddress handler) {
    ServiceRegisters regs{};
    mouse_set_handler<call>(&regs, events, handler);
}

// The driver's version (AX). Answers BH and BL the version's major and
// minor numbers (BCD), CH the mouse's type, CL its interrupt (0 for PS/2).
template <InterruptCall call = raise_interrupt> void mouse_version(ServiceRegisters* regs) {
    detail::mouse_call<call>(regs, int33_version);
}

// --- INT 21h, DOS ---

// Writes `character` on the console (AH, DL); FFh cannot be written so, it
// asks for input.
template <DosCall call = dos_service>
void dos_direct_output(ServiceRegisters* regs, uint8_t character) {
    regs->ah = int21_direct_console;
    regs->dl = character;
    call(regs);
}
// Not inlined: one call a character is smaller than the block's setup at
// every character.
template <DosCall call = dos_service>
__attribute__((noinline)) void dos_direct_output(uint8_t character) {
    ServiceRegisters regs{};
    dos_direct_output<call>(&regs, character);
}
// Writes `length` characters of `text` and CR LF so, a call a character.
template <DosCall call = dos_service> void dos_write_line(const uint8_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) dos_direct_output<call>(text[i]);
    dos_direct_output<call>('\r');
    dos_direct_output<call>('\n');
}

// Takes a key's character if one waits, without waiting (AH, DL = FFh).
// Answers the zero flag clear and AL the character when one did.
template <DosCall call = dos_service> void dos_direct_input(ServiceRegisters* regs) {
    regs->ah = int21_direct_console;
    regs->dl = direct_console_input;
    call(regs);
}

// Reads a line from the keyboard into the buffer at `buffer` (AH, DS:DX),
// with DOS's editing keys and its echo. The buffer: byte 0 the most
// characters it takes, the CR included (set by the caller; 0: nothing is
// read); byte 1 on return the characters read, the CR not counted; then the
// characters and the CR. Before the call, a byte 1 below byte 0 with a CR
// after that many characters makes them the template the editing keys copy
// from. Ctrl-C and Ctrl-Break raise INT 23h.
template <DosCall call = dos_service>
void dos_buffered_input(ServiceRegisters* regs, FarAddress buffer) {
    regs->ah = int21_buffered_input;
    regs->ds = buffer.segment;
    regs->dx = buffer.offset;
    call(regs);
}
template <DosCall call = dos_service> void dos_buffered_input(FarAddress buffer) {
    ServiceRegisters regs{};
    dos_buffered_input<call>(&regs, buffer);
}

// Drops every key that waits (AX = 0C00h: no input function after it).
template <DosCall call = dos_service> void dos_flush_keyboard(ServiceRegisters* regs) {
    regs->ax = int21_flush_keyboard << 8;
    call(regs);
}
template <DosCall call = dos_service> void dos_flush_keyboard() {
    ServiceRegisters regs{};
    dos_flush_keyboard<call>(&regs);
}

// The time of day (AH). Answers CH hour, CL minute, DH second, DL
// hundredths; the form without the block gives CX << 16 | DX.
template <DosCall call = dos_service> void dos_get_time(ServiceRegisters* regs) {
    regs->ah = int21_get_time;
    call(regs);
}
template <DosCall call = dos_service> uint32_t dos_get_time() {
    ServiceRegisters regs{};
    dos_get_time<call>(&regs);
    return static_cast<uint32_t>(regs.cx) << 16 | regs.dx;
}

// Ctrl-Break checking (AX = 3300h). Answers DL: 0 off, 1 on.
template <DosCall call = dos_service> void dos_get_break_checking(ServiceRegisters* regs) {
    regs->ax = int21_break_checking << 8 | break_checking_get;
    call(regs);
}
template <DosCall call = dos_service> uint8_t dos_get_break_checking() {
    ServiceRegisters regs{};
    dos_get_break_checking<call>(&regs);
    return regs.dl;
}

// Sets Ctrl-Break checking off (0) or on (1) (AX = 3301h, DL).
template <DosCall call = dos_service>
void dos_set_break_checking(ServiceRegisters* regs, uint8_t state) {
    regs->ax = int21_break_checking << 8 | break_checking_set;
    regs->dl = state;
    call(regs);
}
template <DosCall call = dos_service> void dos_set_break_checking(uint8_t state) {
    ServiceRegisters regs{};
    dos_set_break_checking<call>(&regs, state);
}

// Points interrupt vector `vector` at `target` (AH, AL, DS:DX).
template <DosCall call = dos_service>
void dos_set_vector(ServiceRegisters* regs, uint8_t vector, FarAddress target) {
    regs->ah = int21_set_vector;
    regs->al = vector;
    regs->ds = target.segment;
    regs->dx = target.offset;
    call(regs);
}
template <DosCall call = dos_service> void dos_set_vector(uint8_t vector, FarAddress target) {
    ServiceRegisters regs{};
    dos_set_vector<call>(&regs, vector, target);
}

// Where interrupt vector `vector` points (AH, AL). Answers ES:BX.
template <DosCall call = dos_service> void dos_get_vector(ServiceRegisters* regs, uint8_t vector) {
    regs->ah = int21_get_vector;
    regs->al = vector;
    call(regs);
}
template <DosCall call = dos_service> FarAddress dos_get_vector(uint8_t vector) {
    ServiceRegisters regs{};
    dos_get_vector<call>(&regs, vector);
    return FarAddress{regs.es, regs.bx};
}

namespace detail {
// A DOS function (AH) that takes a name or an area at DS:DX.
template <DosCall call>
void dos_name_call(ServiceRegisters* regs, uint8_t function, FarAddress name) {
    regs->ah = function;
    regs->ds = name.segment;
    regs->dx = name.offset;
    call(regs);
}
} // namespace detail

// --- INT 21h, DOS: drives, directories and files ---
//
// A name is zero-terminated text at a far address (service_data gives one
// for the program's own): an optional drive, `\` or `/` between
// directories, 8.3 names in any case. A call that fails answers the carry
// flag and AX one of DOS's error codes (dos_error_...).

// Makes drive `drive` (0: A:, 2: C:) the current one (AH, DL). Answers AL
// the number of drive letters.
template <DosCall call = dos_service> void dos_select_drive(ServiceRegisters* regs, uint8_t drive) {
    regs->ah = int21_select_drive;
    regs->dl = drive;
    call(regs);
}

// The current drive (AH). Answers AL: 0 for A:, 2 for C:.
template <DosCall call = dos_service> void dos_current_drive(ServiceRegisters* regs) {
    regs->ah = int21_current_drive;
    call(regs);
}
template <DosCall call = dos_service> uint8_t dos_current_drive() {
    ServiceRegisters regs{};
    dos_current_drive<call>(&regs);
    return regs.al;
}

// Where find first and next leave what they find: dta_bytes at `area` (AH, DS:DX).
template <DosCall call = dos_service> void dos_set_dta(ServiceRegisters* regs, FarAddress area) {
    detail::dos_name_call<call>(regs, int21_set_dta, area);
}
template <DosCall call = dos_service> void dos_set_dta(FarAddress area) {
    ServiceRegisters regs{};
    dos_set_dta<call>(&regs, area);
}

// The disk transfer area (AH). Answers ES:BX.
template <DosCall call = dos_service> void dos_get_dta(ServiceRegisters* regs) {
    regs->ah = int21_get_dta;
    call(regs);
}
template <DosCall call = dos_service> FarAddress dos_get_dta() {
    ServiceRegisters regs{};
    dos_get_dta<call>(&regs);
    return FarAddress{regs.es, regs.bx};
}

// The free space of drive `drive` (0: the current one, 3: C:) (AH, DL).
// Answers AX sectors a cluster (FFFFh: no such drive), BX free clusters, CX
// bytes a sector, DX clusters in all.
template <DosCall call = dos_service> void dos_free_space(ServiceRegisters* regs, uint8_t drive) {
    regs->ah = int21_free_space;
    regs->dl = drive;
    call(regs);
}

// Makes, removes or changes to the directory named at `name` (AH, DS:DX).
// Answers the carry flag on failure.
template <DosCall call = dos_service>
void dos_make_directory(ServiceRegisters* regs, FarAddress name) {
    detail::dos_name_call<call>(regs, int21_make_directory, name);
}
template <DosCall call = dos_service>
void dos_remove_directory(ServiceRegisters* regs, FarAddress name) {
    detail::dos_name_call<call>(regs, int21_remove_directory, name);
}
template <DosCall call = dos_service>
void dos_change_directory(ServiceRegisters* regs, FarAddress name) {
    detail::dos_name_call<call>(regs, int21_change_directory, name);
}

// The current directory of drive `drive` (0: the current one, 3: C:) into
// the 64 bytes at `buffer`, zero-terminated, without the drive and the first
// `\` (AH, DL, DS:SI). Answers the carry flag on failure.
template <DosCall call = dos_service>
void dos_current_directory(ServiceRegisters* regs, uint8_t drive, FarAddress buffer) {
    regs->ah = int21_current_directory;
    regs->dl = drive;
    regs->ds = buffer.segment;
    regs->si = buffer.offset;
    call(regs);
}

// Creates or truncates the file named at `name`, opened for reading and
// writing (AH, CX attributes, DS:DX). Answers the carry flag on failure,
// else AX the file's handle.
template <DosCall call = dos_service>
void dos_create_file(ServiceRegisters* regs, FarAddress name, uint16_t attributes = 0) {
    regs->cx = attributes;
    detail::dos_name_call<call>(regs, int21_create_file, name);
}

// The same for a file that does not exist yet: dos_error_file_exists if it
// does (AH, CX, DS:DX).
template <DosCall call = dos_service>
void dos_create_new_file(ServiceRegisters* regs, FarAddress name, uint16_t attributes = 0) {
    regs->cx = attributes;
    detail::dos_name_call<call>(regs, int21_create_new_file, name);
}

// Opens the file or device named at `name` with `mode` (open_read,
// open_write, open_read_write) (AH, AL, DS:DX). Answers the carry flag on
// failure, else AX the handle.
template <DosCall call = dos_service>
void dos_open_file(ServiceRegisters* regs, FarAddress name, uint8_t mode) {
    regs->al = mode;
    detail::dos_name_call<call>(regs, int21_open_file, name);
}

// Closes file `handle` (AH, BX). Answers the carry flag on failure.
template <DosCall call = dos_service> void dos_close_file(ServiceRegisters* regs, uint16_t handle) {
    regs->ah = int21_close_file;
    regs->bx = handle;
    call(regs);
}

// Reads up to `count` bytes from file `handle` into `buffer` (AH, BX, CX,
// DS:DX). Answers the carry flag on failure, else AX the bytes read (0 at
// the end). Where the program's memory is not the PC's, service_result
// brings them back.
template <DosCall call = dos_service>
void dos_read_file(ServiceRegisters* regs, uint16_t handle, FarAddress buffer, uint16_t count) {
    regs->ah = int21_read_file;
    regs->bx = handle;
    regs->cx = count;
    regs->ds = buffer.segment;
    regs->dx = buffer.offset;
    call(regs);
}

// Writes `count` bytes from `data` to file `handle` (1: standard output)
// (AH, BX, CX, DS:DX); 0 bytes set the file's end at its position. Answers
// the carry flag on failure, else AX the bytes written (fewer: the disk is full).
template <DosCall call = dos_service>
void dos_write_file(ServiceRegisters* regs, uint16_t handle, FarAddress data, uint16_t count) {
    regs->ah = int21_write_file;
    regs->bx = handle;
    regs->cx = count;
    regs->ds = data.segment;
    regs->dx = data.offset;
    call(regs);
}

// Deletes the file named at `name` (AH, DS:DX). Answers the carry flag on failure.
template <DosCall call = dos_service>
void dos_delete_file(ServiceRegisters* regs, FarAddress name) {
    detail::dos_name_call<call>(regs, int21_delete_file, name);
}

// Moves file `handle`'s position to `offset` from `origin` (seek_from_...)
// (AH, AL, BX, CX:DX). Answers the carry flag on failure, else DX:AX the new
// position.
template <DosCall call = dos_service>
void dos_seek_file(ServiceRegisters* regs, uint16_t handle, uint8_t origin, int32_t offset) {
    regs->ah = int21_seek_file;
    regs->al = origin;
    regs->bx = handle;
    regs->cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    regs->dx = static_cast<uint16_t>(offset);
    call(regs);
}

// The attributes of the file or directory named at `name` (AX = 4300h,
// DS:DX). Answers the carry flag on failure, else CX the attributes.
template <DosCall call = dos_service>
void dos_get_attributes(ServiceRegisters* regs, FarAddress name) {
    regs->ax = int21_file_attributes << 8 | attributes_get;
    regs->ds = name.segment;
    regs->dx = name.offset;
    call(regs);
}

// Sets them (AX = 4301h, CX, DS:DX). Answers the carry flag on failure.
template <DosCall call = dos_service>
void dos_set_attributes(ServiceRegisters* regs, FarAddress name, uint16_t attributes) {
    regs->ax = int21_file_attributes << 8 | attributes_set;
    regs->cx = attributes;
    regs->ds = name.segment;
    regs->dx = name.offset;
    call(regs);
}

// What handle `handle` is (AX = 4400h, BX): a device or a file. Answers the
// carry flag on failure, else DX the bits (device_is_..., file_...).
template <DosCall call = dos_service>
void dos_device_information(ServiceRegisters* regs, uint16_t handle) {
    regs->ax = int21_device_control << 8 | device_information;
    regs->bx = handle;
    call(regs);
}

// The first entry that matches the name at `pattern` (wildcards `*` and `?`
// in its last part), with `attributes` saying which beyond plain files
// (attribute_directory, attribute_hidden, attribute_system) (AH, CX, DS:DX).
// Answers the carry flag on failure (dos_error_no_more_files: none), else
// the entry in the disk transfer area (dta_...).
template <DosCall call = dos_service>
void dos_find_first(ServiceRegisters* regs, FarAddress pattern, uint16_t attributes) {
    regs->cx = attributes;
    detail::dos_name_call<call>(regs, int21_find_first, pattern);
}

// The next entry, from the search the disk transfer area holds (AH).
template <DosCall call = dos_service> void dos_find_next(ServiceRegisters* regs) {
    regs->ah = int21_find_next;
    call(regs);
}

// Renames the file named at `from` to the name at `to`, also into another
// directory of the drive (AH, DS:DX, ES:DI). Answers the carry flag on failure.
template <DosCall call = dos_service>
void dos_rename_file(ServiceRegisters* regs, FarAddress from, FarAddress to) {
    regs->ah = int21_rename_file;
    regs->ds = from.segment;
    regs->dx = from.offset;
    regs->es = to.segment;
    regs->di = to.offset;
    call(regs);
}

// File `handle`'s time and date (AX = 5700h, BX). Answers the carry flag on
// failure, else CX the time and DX the date (dos_time, dos_date).
template <DosCall call = dos_service>
void dos_get_file_time(ServiceRegisters* regs, uint16_t handle) {
    regs->ax = int21_file_time << 8 | file_time_get;
    regs->bx = handle;
    call(regs);
}

// Sets them (AX = 5701h, BX, CX, DX). Answers the carry flag on failure.
template <DosCall call = dos_service>
void dos_set_file_time(ServiceRegisters* regs, uint16_t handle, uint16_t time, uint16_t date) {
    regs->ax = int21_file_time << 8 | file_time_set;
    regs->bx = handle;
    regs->cx = time;
    regs->dx = date;
    call(regs);
}

// --- INT 21h, DOS: the process ---

// Ends the process with `code`, its first `paragraphs` of 16 bytes (counted
// from the program segment prefix) kept in memory (AH, AL, DX).
template <DosCall call = dos_service>
void dos_keep_resident(ServiceRegisters* regs, uint8_t code, uint16_t paragraphs) {
    regs->ah = int21_keep_resident;
    regs->al = code;
    regs->dx = paragraphs;
    call(regs);
}

// Ends the process with `code` (AH, AL).
template <DosCall call = dos_service> void dos_end_process(ServiceRegisters* regs, uint8_t code) {
    regs->ah = int21_end_process;
    regs->al = code;
    call(regs);
}

} // namespace textscreen
