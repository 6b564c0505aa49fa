// The machine seam in a web page: the emulated PC (platform/pc) in a Web
// Worker over a shared memory. The page (platform/web/*.js) shows video
// memory, types keys into the BIOS keyboard ring, writes pointer events for
// the mouse, asks for Ctrl-Break and says when it is hidden through the link
// record (web.h), and turns a divide trap into a call of web_divide_trap;
// drive C: is drive.cpp's. The heap is the memory past the data.
#include "web.h"

#include "machine.h"
#include "pc_arguments.h"
#include "pc_core.h"
#include <textscreen/bios.h>

namespace textscreen {

WebLink web_link;
uint32_t web_text_base = pc_linear_address(0xB800, 0);
bool web_in_burst = false;

} // namespace textscreen

// What the worker's JavaScript provides.
__attribute__((import_module("machine"), import_name("clock"))) uint32_t web_import_clock();
__attribute__((import_module("machine"), import_name("milliseconds"))) uint32_t
web_import_milliseconds();
__attribute__((import_module("machine"), import_name("end"))) void web_import_end(uint32_t code);

namespace textscreen {
namespace {

struct Web {
    uint32_t loaded_at; // the page's milliseconds at load time
    uint8_t argument[web_argument_capacity];
};
Web web;

int32_t load(const int32_t* word) {
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

bool pointer_events_wait() {
    return load(&web_link.pointer_head) != load(&web_link.pointer_tail);
}

// The pointer events the page wrote since the last service call, into the
// PC's mouse: a point of the picture becomes a cell of the mode. A page
// that wrote more than the ring holds lost the oldest; bounded either way.
void take_pointer_events() {
    const uint32_t tail = static_cast<uint32_t>(load(&web_link.pointer_tail));
    uint32_t head = static_cast<uint32_t>(load(&web_link.pointer_head));
    if (tail - head > web_pointer_ring) head = tail - web_pointer_ring;
    constexpr uint32_t x_mask = (1u << web_pointer_y_shift) - 1;
    constexpr uint32_t y_mask = (1u << (web_pointer_buttons_shift - web_pointer_y_shift)) - 1;
    for (; head != tail; ++head) {
        const uint32_t word =
            static_cast<uint32_t>(load(&web_link.pointer_events[head & (web_pointer_ring - 1)]));
        const uint32_t x = word & x_mask, y = word >> web_pointer_y_shift & y_mask;
        const uint32_t column = (x < 640 ? x : 639) * pc_columns() / 640;
        const uint32_t row = (y < 400 ? y : 399) * pc_rows() / 400;
        pc_mouse_event(pc_mouse_at_cell(static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                                        static_cast<uint8_t>(word >> web_pointer_buttons_shift)));
    }
    __atomic_store_n(&web_link.pointer_head, static_cast<int32_t>(head), __ATOMIC_SEQ_CST);
}

// A Ctrl-Break the page asked for since the last service call, and its
// pointer events.
void take_requests() {
    if (load(&web_link.break_requested) != 0 &&
        __atomic_exchange_n(&web_link.break_requested, 0, __ATOMIC_SEQ_CST) != 0)
        pc_deliver_break();
    if (pointer_events_wait()) take_pointer_events();
}

// Sleeps on the page's event word; anything the page does bumps it. Looked
// at after the word is read, so that an event in between is not slept over.
bool wait(int32_t milliseconds, bool, uint16_t*) {
    const int32_t seen = load(&web_link.keyboard_events);
    if (!pc_ring_empty() || load(&web_link.break_requested) != 0 || pointer_events_wait())
        return false;
    __atomic_store_n(&web_link.waiting_for_key, 1, __ATOMIC_SEQ_CST);
    __builtin_wasm_memory_atomic_wait32(&web_link.keyboard_events, seen,
                                        milliseconds < 0 ? -1 : milliseconds * 1000000LL);
    __atomic_store_n(&web_link.waiting_for_key, 0, __ATOMIC_SEQ_CST);
    return false;
}

uint32_t milliseconds() {
    return web_import_milliseconds() - web.loaded_at;
}

void screen_changed() {
    __atomic_fetch_add(&web_link.display_changes, 1, __ATOMIC_SEQ_CST);
}

void bell() {
    __atomic_fetch_add(&web_link.bells, 1, __ATOMIC_SEQ_CST);
}

// A handler's far address is its index in the engine's table of functions
// (machine_callback_address); an index the table lacks, or one of a function
// of another type, traps when called, as a wild far call would crash a PC.
ServiceCallback callback_at(FarAddress address) {
    const uintptr_t index = static_cast<uintptr_t>(address.segment) << 16 | address.offset;
    return reinterpret_cast<ServiceCallback>(index);
}

// The page's mouse, of three buttons: the page, woken at the first reset,
// loads its pointer and writes its events from then on, and hides the
// browser's pointer while the driver's shows (a reset hides it).
uint8_t reset_mouse() {
    __atomic_store_n(&web_link.pointer_shown, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&web_link.mouse_reported, 1, __ATOMIC_SEQ_CST);
    __builtin_wasm_memory_atomic_notify(&web_link.mouse_reported, 1);
    return 3;
}

void pointer_shown(bool shown) {
    __atomic_store_n(&web_link.pointer_shown, shown ? 1 : 0, __ATOMIC_SEQ_CST);
}

// The page types into the ring itself, under the lock: no key waits outside it.
constexpr PcMachine web_pc = {
    .take_requests = take_requests,
    .wait = wait,
    .milliseconds = milliseconds,
    .time_of_day = web_import_clock,
    .screen_changed = screen_changed,
    .bell = bell,
    .keyboard_lock = &web_link.keyboard_lock,
    .drive = &web_drive,
    .reset_mouse = reset_mouse,
    .pointer_shown = pointer_shown,
    .callback_at = callback_at,
};

FarAddress far_location(uint32_t code_offset) {
    return FarAddress{static_cast<uint16_t>(code_offset >> 16), static_cast<uint16_t>(code_offset)};
}

} // namespace

// Sleeps on the aligned word that holds the hidden byte, which the page
// wakes when it is shown: one word read and waited on, so no wake-up can be
// missed whatever order the loads are in, and every access relaxed, so that
// the compiler sees this touches nothing of the program's but that word and
// the link record. A busy loop whose burst polls skip this (web_in_burst)
// then keeps its values in registers, the skipped path folded away.
bool web_pause_while_hidden() {
    constexpr uint32_t hidden = pc_linear_address(bda_segment, bda_page_hidden);
    int32_t* const word =
        static_cast<int32_t*>(__builtin_assume_aligned(&pc_memory[hidden & ~uint32_t{3}], 4));
    constexpr int shift = 8 * (hidden & 3); // WebAssembly is little-endian
    __atomic_store_n(&web_link.paused, 1, __ATOMIC_RELAXED);
    for (;;) {
        const int32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
        if (((seen >> shift) & 0xFF) == 0) break;
        __builtin_wasm_memory_atomic_wait32(word, seen, -1);
    }
    __atomic_store_n(&web_link.paused, 0, __ATOMIC_RELAXED);
    constexpr uint32_t head = pc_linear_address(bda_segment, bda_keyboard_head);
    constexpr uint32_t tail = pc_linear_address(bda_segment, bda_keyboard_tail);
    return __atomic_load_n(pc_word_pointer(head), __ATOMIC_RELAXED) !=
           __atomic_load_n(pc_word_pointer(tail), __ATOMIC_RELAXED);
}

extern "C" void web_reset() {
    web_link = WebLink{};
    web_drive_reset();
    web_text_base = pc_linear_address(0xB800, 0);
    web_in_burst = false;
    web.loaded_at = web_import_milliseconds();
    pc_clear_arguments();
    pc_add_argument(nullptr, 0); // a page gives no program name
    // The screen a program finds: blank in light grey on black, the cursor
    // at the top-left; keys typed ahead by the page may wait already.
    pc_core_reset(&web_pc, 0x03);
}

extern "C" uint8_t* web_memory_base() {
    return pc_memory;
}

extern "C" WebLink* web_link_record() {
    return &web_link;
}

extern "C" uint8_t* web_argument_buffer() {
    return web.argument;
}

extern "C" void web_add_argument(uint32_t length) {
    pc_add_argument(web.argument, length < web_argument_capacity ? length : web_argument_capacity);
}

// A key the page typed ahead (a BIOS keystroke word), stored into the ring
// before web_main as the page stores the keys typed later.
extern "C" void web_type_ahead(uint32_t key) {
    pc_store_key(static_cast<uint16_t>(key));
}

// The page's JavaScript calls this after a divide trap ended the program's
// code: the divide-error vector runs as the processor's INT 0 would.
extern "C" void web_divide_trap(uint32_t code_offset) {
    web_in_burst = false; // the trap may have left a busy loop's burst
    pc_divide_trap(far_location(code_offset));
}

// The heap takes the memory past the module's data (__heap_base, after the
// stack and the data), grown at once to the most the link allows, or kept as
// it is when the page's memory may not grow so far.
extern "C" uint8_t __heap_base;

// The text files' buffers: eight, as more text files open at once are rare.
alignas(16) uint8_t web_text_buffers[8][machine_text_buffer_bytes];

MachineTextBuffers machine_text_buffers() {
    return MachineTextBuffers{web_text_buffers[0], 8};
}

MachineHeap machine_heap_memory() {
    constexpr uintptr_t page = 65536;
    const uintptr_t have = __builtin_wasm_memory_size(0) * page;
    if (have < WEB_MEMORY_MAXIMUM)
        __builtin_wasm_memory_grow(0, (WEB_MEMORY_MAXIMUM - have) / page);
    const uintptr_t start = (reinterpret_cast<uintptr_t>(&__heap_base) + 15) & ~uintptr_t{15};
    const uintptr_t end = __builtin_wasm_memory_size(0) * page;
    return MachineHeap{reinterpret_cast<uint8_t*>(start),
                       end > start ? static_cast<uint32_t>(end - start) : 0};
}

// Code addresses are no numbers in WebAssembly (a function pointer is a
// table index): the code locations come from the engine instead.
FarAddress machine_code_location(const void*) {
    return far_location(0);
}

FarAddress machine_callback_address(ServiceCallback callback) {
    return far_location(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback)));
}

// On the DOS console: on the screen, as the BIOS's teletype writes. Inlined
// always into the run time's refusal, its one caller, as on DOS.
__attribute__((always_inline)) void machine_show_refusal(const uint8_t* line, size_t length) {
    dos_write_line<machine_dos_service>(line, length);
}

void machine_end_process(uint8_t code) {
    web_import_end(code);
    __builtin_unreachable(); // the import unwinds the program's code
}

} // namespace textscreen
