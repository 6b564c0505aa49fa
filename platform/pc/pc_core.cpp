#include "pc_core.h"

namespace textscreen {

uint8_t pc_memory[pc_memory_size] __attribute__((aligned(64)));

namespace {

// The PC's state beyond its memory: everything else a PC keeps is in the
// data area. pc_core_reset sets it afresh.
struct Core {
    const PcMachine* machine;
    InterruptHandler vectors[256];
    bool break_arrived; // during the current service call or wait
    bool break_checking;
};
Core core;

// --- The data area ---

void store(uint16_t offset, uint8_t value) {
    machine_store_byte(bda_segment, offset, value);
}

uint8_t load(uint16_t offset) {
    return machine_read_byte(bda_segment, offset);
}

void store_word(uint16_t segment, uint16_t offset, uint16_t value) {
    machine_store_byte(segment, offset, static_cast<uint8_t>(value));
    machine_store_byte(segment, static_cast<uint16_t>(offset + 1),
                       static_cast<uint8_t>(value >> 8));
}

void service_done() {
    if (core.machine->service_done != nullptr) core.machine->service_done();
}

void screen_changed() {
    if (core.machine->screen_changed != nullptr) core.machine->screen_changed();
}

// --- Video ---

uint16_t video_segment() {
    return machine_text_segment(pc_video_mode());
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

uint16_t text_offset(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row * pc_columns() + column) * 2);
}

void set_mode(uint8_t requested) {
    const uint8_t mode = requested & 0x7F;
    const VideoModeSetting setting = machine_mode_setting(mode);
    store(bda_video_mode, mode);
    store(bda_video_control,
          static_cast<uint8_t>((load(bda_video_control) & 0x7F) | (requested & 0x80)));
    store_word(bda_segment, bda_columns, setting.columns);
    store(bda_last_row, 24);
    store(bda_cursor_column, 0);
    store(bda_cursor_row, 0);
    store(bda_cursor_start, setting.cursor_start);
    store(bda_cursor_end, setting.cursor_end);
    if ((requested & 0x80) == 0) machine_fill_text_memory(mode, ' ', 0x07);
    screen_changed();
}

// The cells of text memory a mode has (all its pages): what a write may reach.
uint32_t text_cells() {
    return machine_text_segment(pc_video_mode()) == 0xB000 ? 0x0800 : 0x4000;
}

// Stores a character, and the attribute if `with_attribute`, at a cell of
// text memory counted from the start of page 0; beyond the memory, nothing.
void store_cell(uint32_t cell, uint8_t character, bool with_attribute, uint8_t attribute) {
    if (cell >= text_cells()) return;
    machine_store_byte(video_segment(), static_cast<uint16_t>(cell * 2), character);
    if (with_attribute)
        machine_store_byte(video_segment(), static_cast<uint16_t>(cell * 2 + 1), attribute);
}

uint32_t cell_at(uint8_t column, uint8_t row) {
    return static_cast<uint32_t>(row) * pc_columns() + column;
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

// Teletype output, as INT 10h function 0Eh: the character is stored with
// the attribute already in the cell (or with `attribute`, for a string of
// function 13h), controls move the cursor, a tab writes blanks up to the
// next multiple of 8 columns, and a line feed below the last row scrolls
// the whole screen up, the new row in light grey on black.
void teletype(uint8_t character, bool with_attribute, uint8_t attribute) {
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

// Function 09h (with the attribute) or 0Ah (the character only): `count`
// cells from the cursor on, row after row; the cursor stays.
void write_repeated(uint8_t character, uint8_t attribute, uint16_t count, bool with_attribute) {
    const uint32_t first = cell_at(cursor_column(), cursor_row());
    for (uint32_t i = 0; i < count; ++i)
        store_cell(first + i, character, with_attribute, attribute);
}

// Function 13h: `count` characters from `text` (with an attribute after each
// when bit 1 of `how` is set, else all in `attribute`) written as the
// teletype writes them from (column, row) on; the cursor stays where the
// string left it when bit 0 is set, else it goes back.
void write_string(uint8_t how, uint8_t column, uint8_t row, uint8_t attribute, FarAddress text,
                  uint16_t count) {
    const uint8_t old_column = cursor_column(), old_row = cursor_row();
    set_cursor_position(column, row);
    uint16_t at = text.offset;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t character = machine_read_byte(text.segment, at++);
        if ((how & 2) != 0) attribute = machine_read_byte(text.segment, at++);
        teletype(character, true, attribute);
    }
    if ((how & 1) == 0) set_cursor_position(old_column, old_row);
}

void video_service(ServiceRegisters* regs) {
    switch (regs->ah) {
    case 0x00: set_mode(regs->al); break;
    case 0x01:
        store(bda_cursor_start, regs->ch);
        store(bda_cursor_end, regs->cl);
        screen_changed();
        break;
    case 0x02:
        if (regs->bh != 0) break; // one display page is emulated
        set_cursor_position(regs->dl, regs->dh);
        break;
    case 0x03:
        regs->dh = cursor_row();
        regs->dl = cursor_column();
        regs->ch = load(bda_cursor_start);
        regs->cl = load(bda_cursor_end);
        break;
    case 0x08: {
        const uint16_t offset = text_offset(cursor_column(), cursor_row());
        regs->al = machine_read_byte(video_segment(), offset);
        regs->ah = machine_read_byte(video_segment(), static_cast<uint16_t>(offset + 1));
        break;
    }
    case 0x06:
    case 0x07:
        scroll_window(regs->cl, regs->ch, regs->dl, regs->dh, regs->al, regs->ah == 0x06, regs->bh);
        break;
    case 0x09:
    case 0x0A:
        if (regs->bh != 0) break;
        write_repeated(regs->al, regs->bl, regs->cx, regs->ah == 0x09);
        break;
    case 0x0E: teletype(regs->al, false, 0); break;
    case 0x0F:
        regs->al = static_cast<uint8_t>(pc_video_mode() | (pc_memory_kept() ? 0x80 : 0));
        regs->ah = pc_columns();
        regs->bh = 0;
        break;
    case 0x13:
        if (regs->bh != 0) break;
        write_string(regs->al, regs->dl, regs->dh, regs->bl, FarAddress{regs->es, regs->bp},
                     regs->cx);
        break;
    default: break;
    }
}

// --- The keyboard ring ---

constexpr uint32_t head_address = pc_linear_address(bda_segment, bda_keyboard_head);
constexpr uint32_t tail_address = pc_linear_address(bda_segment, bda_keyboard_tail);

uint16_t next_slot(uint16_t slot) {
    return static_cast<uint16_t>(slot + 2 >= bda_keyboard_past ? bda_keyboard_first : slot + 2);
}

// A slot's key; the slot comes from the ring's own head or tail, which the
// page may have written: kept inside the ring whatever it holds.
uint16_t slot_key(uint16_t slot) {
    if (slot < bda_keyboard_first || slot >= bda_keyboard_past) slot = bda_keyboard_first;
    return static_cast<uint16_t>(load(slot) | load(static_cast<uint16_t>(slot + 1)) << 8);
}

uint16_t take_key() {
    const uint16_t head = pc_load_word(head_address);
    const uint16_t key = slot_key(head);
    pc_store_word(head_address, next_slot(head));
    return key;
}

void lock_keyboard() {
    if (core.machine->keyboard_lock == nullptr) return;
    while (__atomic_exchange_n(core.machine->keyboard_lock, 1, __ATOMIC_SEQ_CST) != 0) {
    }
}

void unlock_keyboard() {
    if (core.machine->keyboard_lock != nullptr)
        __atomic_store_n(core.machine->keyboard_lock, 0, __ATOMIC_SEQ_CST);
}

bool peek_outside_key(uint16_t* key) {
    return core.machine->peek_outside_key != nullptr && core.machine->peek_outside_key(key);
}

// The key INT 16h function 00h gives next, if one waits: the ring's first,
// else the one outside it.
bool peek_key(uint16_t* key) {
    if (!pc_ring_empty()) {
        *key = pc_ring_key(0);
        return true;
    }
    return peek_outside_key(key);
}

void count_poll() {
    if (core.machine->count_poll != nullptr) core.machine->count_poll();
}

// Waits for a key as INT 16h function 00h does; 0 when a Ctrl-Break came first.
uint16_t wait_for_key() {
    for (;;) {
        if (core.break_arrived) return 0;
        if (!pc_ring_empty()) return take_key();
        uint16_t key = 0;
        if (core.machine->wait(-1, true, &key)) return key;
        core.machine->take_requests();
    }
}

void keyboard_service(ServiceRegisters* regs) {
    count_poll();
    switch (regs->ah) {
    case 0x00:
    case 0x10: regs->ax = wait_for_key(); break;
    case 0x01:
    case 0x11:
        if (uint16_t key = 0; peek_key(&key)) {
            regs->flags = static_cast<uint16_t>(regs->flags & ~zero_flag);
            regs->ax = key;
        } else {
            regs->flags |= zero_flag;
        }
        break;
    case 0x05: regs->al = pc_store_key(regs->cx) ? 0 : 1; break;
    default: break;
    }
}

// --- DOS ---

void dos_service_call(ServiceRegisters* regs) {
    switch (regs->ah) {
    case 0x06:
        if (regs->dl == 0xFF) { // direct console input, no wait
            count_poll();
            if (pc_key_waiting()) {
                regs->al = static_cast<uint8_t>(wait_for_key());
                regs->flags = static_cast<uint16_t>(regs->flags & ~zero_flag);
            } else {
                regs->al = 0;
                regs->flags |= zero_flag;
            }
            break;
        }
        if (core.machine->dos_output != nullptr) core.machine->dos_output(regs->dl);
        teletype(regs->dl, false, 0);
        regs->al = regs->dl;
        break;
    case 0x0C: // flush the keyboard buffer; only the flush itself is emulated
        pc_store_word(head_address, pc_load_word(tail_address));
        if (core.machine->discard_outside_keys != nullptr) core.machine->discard_outside_keys();
        regs->al = 0;
        break;
    case 0x2C: {
        const uint32_t time = core.machine->time_of_day();
        regs->cx = static_cast<uint16_t>(time >> 16);
        regs->dx = static_cast<uint16_t>(time);
        break;
    }
    case 0x33:
        if (regs->al == 0x00) regs->dl = core.break_checking ? 1 : 0;
        if (regs->al == 0x01) core.break_checking = regs->dl != 0;
        break;
    case 0x4C: machine_end_process(regs->al);
    default: break;
    }
}

// --- Timed waits ---

// Waits up to `milliseconds`; with `for_key` until a key waits (true). A
// Ctrl-Break cuts the wait short: it is noted by the break vector, and the
// program meets it at once.
bool timed_wait(uint32_t milliseconds, bool for_key) {
    const PcMachine& machine = *core.machine;
    core.break_arrived = false;
    if (for_key) count_poll();
    const uint32_t start = machine.milliseconds();
    for (;;) {
        machine.take_requests();
        if (for_key && pc_key_waiting()) return true;
        if (core.break_arrived) return for_key && pc_key_waiting();
        const uint32_t passed = machine.milliseconds() - start;
        if (passed >= milliseconds) return false;
        const uint32_t left = milliseconds - passed;
        uint16_t key = 0;
        if (machine.wait(left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(left), for_key,
                         &key)) {
            pc_store_key(key); // the ring is empty: it was just looked at
            return true;
        }
    }
}

} // namespace

void pc_core_reset(const PcMachine* machine, uint8_t video_mode) {
    core = Core{};
    core.machine = machine;
    for (uint32_t i = 0; i < 0x100; ++i) store(static_cast<uint16_t>(i), 0);
    store_word(bda_segment, bda_keyboard_start, bda_keyboard_first);
    store_word(bda_segment, bda_keyboard_end, bda_keyboard_past);
    pc_store_word(head_address, bda_keyboard_first);
    pc_store_word(tail_address, bda_keyboard_first);
    set_mode(video_mode);
}

void machine_raise_interrupt(uint8_t number, ServiceRegisters* regs) {
    core.break_arrived = false; // a break taken now ends a key wait of this call at once
    core.machine->take_requests();
    if (core.vectors[number] != nullptr) {
        InterruptContext context{};
        context.regs = *regs;
        core.vectors[number](&context);
        *regs = context.regs;
    } else {
        switch (number) {
        case 0x10: video_service(regs); break;
        case 0x16: keyboard_service(regs); break;
        case 0x21: dos_service_call(regs); break;
        default: break; // an unused vector points at an IRET
        }
    }
    service_done();
}

void machine_install_handler(uint8_t vector, InterruptHandler handler) {
    core.vectors[vector] = handler;
}

void machine_restore_vectors() {
    for (InterruptHandler& vector : core.vectors) vector = nullptr;
}

void pc_deliver_break() {
    core.break_arrived = true;
    if (core.vectors[vector_keyboard_break] != nullptr) {
        InterruptContext context{};
        core.vectors[vector_keyboard_break](&context);
    }
}

void pc_divide_trap(FarAddress location) {
    if (core.vectors[vector_divide_error] != nullptr) {
        InterruptContext context{};
        context.return_address = location;
        core.vectors[vector_divide_error](&context);
    }
    machine_end_process(200); // a handler that returns would only trap again
}

bool pc_store_key(uint16_t key) {
    lock_keyboard();
    const uint16_t tail = pc_load_word(tail_address);
    const bool room = next_slot(tail) != pc_load_word(head_address);
    if (room) {
        store_word(bda_segment, tail, key);
        pc_store_word(tail_address, next_slot(tail));
    }
    unlock_keyboard();
    return room;
}

bool pc_ring_empty() {
    return pc_load_word(head_address) == pc_load_word(tail_address);
}

uint8_t pc_ring_count() {
    uint8_t count = 0;
    for (uint16_t slot = pc_load_word(head_address);
         slot != pc_load_word(tail_address) && count < 16; slot = next_slot(slot))
        ++count;
    return count;
}

uint16_t pc_ring_key(uint8_t index) {
    uint16_t slot = pc_load_word(head_address);
    for (uint8_t i = 0; i < index; ++i) slot = next_slot(slot);
    return slot_key(slot);
}

bool pc_key_waiting() {
    uint16_t key = 0;
    return peek_key(&key);
}

// Programs' memory is not the PC's: data for a service is copied to the top
// of conventional memory, which nothing else of this PC uses.
FarAddress machine_service_data(const void* bytes, uint16_t size) {
    constexpr uint16_t segment = 0x9000;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < size; ++i)
        machine_store_byte(segment, static_cast<uint16_t>(i), data[i]);
    return FarAddress{segment, 0};
}

uint32_t machine_elapsed_milliseconds() {
    return core.machine->milliseconds();
}

void machine_wait_milliseconds(uint32_t milliseconds) {
    timed_wait(milliseconds, false);
    service_done();
}

bool machine_wait_key_within(uint32_t milliseconds) {
    const bool waiting = timed_wait(milliseconds, true);
    service_done();
    return waiting;
}

uint8_t pc_video_mode() {
    return load(bda_video_mode);
}

bool pc_memory_kept() {
    return (load(bda_video_control) & 0x80) != 0;
}

uint8_t pc_columns() {
    return load(bda_columns);
}

uint8_t pc_rows() {
    return static_cast<uint8_t>(load(bda_last_row) + 1);
}

bool pc_text_mode(uint8_t mode) {
    return mode <= 3 || mode == 7;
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
    machine_fill_text_memory(pc_video_mode(), character, attribute);
}

void pc_set_memory_kept(bool kept) {
    store(bda_video_control,
          static_cast<uint8_t>((load(bda_video_control) & 0x7F) | (kept ? 0x80 : 0)));
}

bool pc_break_checking() {
    return core.break_checking;
}

void pc_set_break_checking(bool on) {
    core.break_checking = on;
}

} // namespace textscreen
