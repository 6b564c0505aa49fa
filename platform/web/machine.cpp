// The machine seam in a web page: the PC of the host's emulation, rebuilt
// for WebAssembly. The program runs in a Web Worker over a shared memory; the
// page (platform/web/*.js) shows video memory, types keys into the BIOS
// keyboard buffer, asks for Ctrl-Break through the link record, and turns a
// divide trap into a call of web_divide_trap. The BIOS video and keyboard
// services and the DOS services behave as the host's emulated PC has them.
#include "machine.h"
#include "web.h"

namespace textscreen {

uint8_t web_pc_memory[web_pc_memory_size] __attribute__((aligned(16)));
WebLink web_link;

} // namespace textscreen

// What the worker's JavaScript provides.
__attribute__((import_module("machine"), import_name("clock"))) uint32_t web_import_clock();
__attribute__((import_module("machine"), import_name("end"))) void web_import_end(uint32_t code);

namespace textscreen {
namespace {

// BIOS data area offsets (segment 0040h).
constexpr uint16_t bda = 0x0040;
constexpr uint16_t bda_video_mode = 0x49;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_cursor = 0x50;
constexpr uint16_t bda_cursor_shape = 0x60;
constexpr uint16_t bda_last_row = 0x84;
constexpr uint16_t bda_buffer_start = 0x80, bda_buffer_end = 0x82;
constexpr uint16_t buffer_first = 0x1E, buffer_past = 0x3E; // 16 words, 15 keys

struct Machine {
    uint8_t video_mode;
    bool memory_kept; // bit 7 of the last mode set
    uint8_t columns, rows;
    uint8_t cursor_column, cursor_row, cursor_start, cursor_end;
    bool break_arrived; // during the current service call
    bool break_checking;
    InterruptHandler vectors[256];
};
Machine pc;

uint16_t video_segment() {
    return machine_text_segment(pc.video_mode);
}

void store_word(uint16_t segment, uint16_t offset, uint16_t value) {
    machine_store_byte(segment, offset, static_cast<uint8_t>(value));
    machine_store_byte(segment, static_cast<uint16_t>(offset + 1),
                       static_cast<uint8_t>(value >> 8));
}

// The page reads mode, cursor and shape here, as a program would.
void sync_bios_data() {
    machine_store_byte(bda, bda_video_mode, pc.video_mode);
    store_word(bda, bda_columns, pc.columns);
    machine_store_byte(bda, bda_cursor, pc.cursor_column);
    machine_store_byte(bda, bda_cursor + 1, pc.cursor_row);
    machine_store_byte(bda, bda_cursor_shape, pc.cursor_end);
    machine_store_byte(bda, bda_cursor_shape + 1, pc.cursor_start);
    machine_store_byte(bda, bda_last_row, static_cast<uint8_t>(pc.rows - 1));
    __atomic_fetch_add(&web_link.display_changes, 1, __ATOMIC_SEQ_CST);
}

void fill_page(uint8_t character, uint8_t attribute) {
    machine_fill_text_memory(pc.video_mode, character, attribute);
}

void set_mode(uint8_t requested) {
    const uint8_t mode = requested & 0x7F;
    pc.video_mode = mode;
    pc.memory_kept = (requested & 0x80) != 0;
    const VideoModeSetting setting = machine_mode_setting(mode);
    pc.columns = setting.columns;
    pc.rows = 25;
    pc.cursor_column = 0;
    pc.cursor_row = 0;
    pc.cursor_start = setting.cursor_start;
    pc.cursor_end = setting.cursor_end;
    if (!pc.memory_kept) fill_page(' ', 0x07);
    sync_bios_data();
}

uint16_t text_offset(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row * pc.columns + column) * 2);
}

void line_feed(uint8_t* row) {
    if (*row + 1 < pc.rows) {
        ++*row;
        return;
    }
    const uint16_t segment = video_segment();
    const uint16_t row_bytes = static_cast<uint16_t>(pc.columns * 2);
    for (uint16_t i = 0; i < row_bytes * (pc.rows - 1); ++i)
        machine_store_byte(segment, i,
                           machine_read_byte(segment, static_cast<uint16_t>(i + row_bytes)));
    for (uint8_t c = 0; c < pc.columns; ++c) {
        machine_store_byte(segment, text_offset(c, *row), ' ');
        machine_store_byte(segment, static_cast<uint16_t>(text_offset(c, *row) + 1), 0x07);
    }
}

// Teletype output, as DOS writes to the console: the character is stored
// with the attribute already in the cell; the whole screen scrolls.
void teletype(uint8_t character) {
    uint8_t column = pc.cursor_column, row = pc.cursor_row;
    switch (character) {
    case 0x07: __atomic_fetch_add(&web_link.bells, 1, __ATOMIC_SEQ_CST); break;
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0D: column = 0; break;
    case 0x0A: line_feed(&row); break;
    default:
        machine_store_byte(video_segment(), text_offset(column, row), character);
        if (++column == pc.columns) {
            column = 0;
            line_feed(&row);
        }
    }
    pc.cursor_column = column;
    pc.cursor_row = row;
    sync_bios_data();
}

void video_service(ServiceRegisters* regs) {
    switch (regs->ah) {
    case 0x00: set_mode(regs->al); break;
    case 0x01:
        pc.cursor_start = regs->ch;
        pc.cursor_end = regs->cl;
        sync_bios_data();
        break;
    case 0x02:
        if (regs->bh != 0) break; // one display page is emulated
        pc.cursor_row = regs->dh;
        pc.cursor_column = regs->dl;
        sync_bios_data();
        break;
    case 0x03:
        regs->dh = pc.cursor_row;
        regs->dl = pc.cursor_column;
        regs->ch = pc.cursor_start;
        regs->cl = pc.cursor_end;
        break;
    case 0x08: {
        const uint16_t offset = text_offset(pc.cursor_column, pc.cursor_row);
        regs->al = machine_read_byte(video_segment(), offset);
        regs->ah = machine_read_byte(video_segment(), static_cast<uint16_t>(offset + 1));
        break;
    }
    case 0x0E: teletype(regs->al); break;
    case 0x0F:
        regs->al = static_cast<uint8_t>(pc.video_mode | (pc.memory_kept ? 0x80 : 0));
        regs->ah = pc.columns;
        regs->bh = 0;
        break;
    default: break;
    }
}

void deliver_break() {
    pc.break_arrived = true;
    if (pc.vectors[vector_keyboard_break] != nullptr) {
        InterruptContext context{};
        pc.vectors[vector_keyboard_break](&context);
    }
}

// A Ctrl-Break the page asked for since the last service call.
void take_break_request() {
    if (__atomic_load_n(&web_link.break_requested, __ATOMIC_SEQ_CST) != 0 &&
        __atomic_exchange_n(&web_link.break_requested, 0, __ATOMIC_SEQ_CST) != 0)
        deliver_break();
}

uint16_t keyboard_word(uint16_t offset) {
    return static_cast<uint16_t>(machine_read_byte(bda, offset) |
                                 machine_read_byte(bda, static_cast<uint16_t>(offset + 1)) << 8);
}

uint16_t next_slot(uint16_t slot) {
    return static_cast<uint16_t>(slot + 2 == buffer_past ? buffer_first : slot + 2);
}

uint16_t first_key() {
    return keyboard_word(web_keyboard_word(web_keyboard_head));
}

uint16_t take_key() {
    const uint16_t head = web_keyboard_word(web_keyboard_head);
    const uint16_t key = keyboard_word(head);
    __atomic_store_n(web_keyboard_pointer(web_keyboard_head), next_slot(head), __ATOMIC_SEQ_CST);
    return key;
}

// Both the page and the program (INT 16h function 05h) store keys: the
// tail moves under the keyboard lock.
bool store_key(uint16_t key) {
    while (__atomic_exchange_n(&web_link.keyboard_lock, 1, __ATOMIC_SEQ_CST) != 0) {
    }
    const uint16_t tail = web_keyboard_word(web_keyboard_tail);
    const bool room = next_slot(tail) != web_keyboard_word(web_keyboard_head);
    if (room) {
        store_word(bda, tail, key);
        __atomic_store_n(web_keyboard_pointer(web_keyboard_tail), next_slot(tail),
                         __ATOMIC_SEQ_CST);
    }
    __atomic_store_n(&web_link.keyboard_lock, 0, __ATOMIC_SEQ_CST);
    return room;
}

// Waits for a key as INT 16h function 00h does; 0 when a Ctrl-Break came
// first. The worker sleeps until the page signals a key or a break.
uint16_t wait_for_key() {
    for (;;) {
        const int32_t seen = __atomic_load_n(&web_link.keyboard_events, __ATOMIC_SEQ_CST);
        take_break_request();
        if (pc.break_arrived) return 0;
        if (machine_key_waiting()) return take_key();
        __atomic_store_n(&web_link.waiting_for_key, 1, __ATOMIC_SEQ_CST);
        __builtin_wasm_memory_atomic_wait32(&web_link.keyboard_events, seen, -1);
        __atomic_store_n(&web_link.waiting_for_key, 0, __ATOMIC_SEQ_CST);
    }
}

void keyboard_service(ServiceRegisters* regs) {
    switch (regs->ah) {
    case 0x00:
    case 0x10: regs->ax = wait_for_key(); break;
    case 0x01:
    case 0x11:
        if (machine_key_waiting()) {
            regs->flags = static_cast<uint16_t>(regs->flags & ~zero_flag);
            regs->ax = first_key();
        } else {
            regs->flags |= zero_flag;
        }
        break;
    case 0x05: regs->al = store_key(regs->cx) ? 0 : 1; break;
    default: break;
    }
}

void dos_service_call(ServiceRegisters* regs) {
    switch (regs->ah) {
    case 0x06:
        if (regs->dl == 0xFF) { // direct console input, no wait
            if (machine_key_waiting()) {
                regs->al = static_cast<uint8_t>(wait_for_key());
                regs->flags = static_cast<uint16_t>(regs->flags & ~zero_flag);
            } else {
                regs->al = 0;
                regs->flags |= zero_flag;
            }
            break;
        }
        teletype(regs->dl);
        regs->al = regs->dl;
        break;
    case 0x0C: // flush the keyboard buffer; only the flush itself is emulated
        __atomic_store_n(web_keyboard_pointer(web_keyboard_head),
                         web_keyboard_word(web_keyboard_tail), __ATOMIC_SEQ_CST);
        regs->al = 0;
        break;
    case 0x2C: {
        const uint32_t time = web_import_clock(); // hour, minute, second, hundredths
        regs->cx = static_cast<uint16_t>(time >> 16);
        regs->dx = static_cast<uint16_t>(time);
        break;
    }
    case 0x33:
        if (regs->al == 0x00) regs->dl = pc.break_checking ? 1 : 0;
        if (regs->al == 0x01) pc.break_checking = regs->dl != 0;
        break;
    case 0x4C: machine_end_process(regs->al);
    default: break;
    }
}

FarAddress far_location(uint32_t code_offset) {
    return FarAddress{static_cast<uint16_t>(code_offset >> 16), static_cast<uint16_t>(code_offset)};
}

} // namespace

extern "C" void web_reset() {
    for (int i = 0; i < 256; ++i) pc.vectors[i] = nullptr;
    pc.break_arrived = false;
    pc.break_checking = false;
    web_link = WebLink{};
    store_word(bda, bda_buffer_start, buffer_first);
    store_word(bda, bda_buffer_end, buffer_past);
    store_word(0, static_cast<uint16_t>(web_keyboard_head), buffer_first);
    store_word(0, static_cast<uint16_t>(web_keyboard_tail), buffer_first);
    // The screen a program finds: blank in light grey on black, the cursor
    // at the top-left; keys typed ahead by the page may wait already.
    set_mode(0x03);
}

extern "C" uint8_t* web_memory_base() {
    return web_pc_memory;
}

extern "C" WebLink* web_link_record() {
    return &web_link;
}

// The page's JavaScript calls this after a divide trap ended the program's
// code: the divide-error vector runs as the processor's INT 0 would.
extern "C" void web_divide_trap(uint32_t code_offset) {
    if (pc.vectors[vector_divide_error] != nullptr) {
        InterruptContext context{};
        context.return_address = far_location(code_offset);
        pc.vectors[vector_divide_error](&context);
    }
    machine_end_process(200); // a handler that returns would only trap again
}

void machine_raise_interrupt(uint8_t number, ServiceRegisters* regs) {
    pc.break_arrived = false; // a break taken now ends a key wait of this call at once
    take_break_request();
    if (pc.vectors[number] != nullptr) {
        InterruptContext context{};
        context.regs = *regs;
        pc.vectors[number](&context);
        *regs = context.regs;
        return;
    }
    switch (number) {
    case 0x10: video_service(regs); break;
    case 0x16: keyboard_service(regs); break;
    case 0x21: dos_service_call(regs); break;
    default: break; // an unused vector points at an IRET
    }
}

void machine_install_handler(uint8_t vector, InterruptHandler handler) {
    pc.vectors[vector] = handler;
}

void machine_restore_vectors() {
    for (int i = 0; i < 256; ++i) pc.vectors[i] = nullptr;
}

// Code addresses are no numbers in WebAssembly (a function pointer is a
// table index): the code locations come from the engine instead.
FarAddress machine_code_location(const void*) {
    return far_location(0);
}

void machine_end_process(uint8_t code) {
    web_import_end(code);
    __builtin_unreachable(); // the import unwinds the program's code
}

// A page gives its program no command line.
uint8_t machine_argument_count() {
    return 0;
}

uint8_t machine_argument(uint8_t, uint8_t*, uint8_t) {
    return 0;
}

} // namespace textscreen
