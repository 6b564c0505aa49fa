#include "pc.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include "front.h"
#include "machine.h"

namespace textscreen {
uint8_t host_pc_memory[host_pc_memory_size];
uint64_t host_key_polls;
uint64_t host_key_check_poll;
uint8_t host_keyboard_attention;
} // namespace textscreen

extern "C" char __executable_start; // set by the linker at the program's first byte

namespace textscreen::host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers make the requests");

// What signal handlers touch: the front's requests (pc_requests.h), which
// its other threads make too, and the divide trap's return. The part of the
// requests a poll reads is host_keyboard_attention.
struct Signals {
    std::atomic<bool> break_asked{false};
    std::atomic<int> end_signal{0};
    sigjmp_buf trap_return;
    volatile uintptr_t trap_address = 0;
};
Signals signals;

uint8_t attention() {
    return __atomic_load_n(&host_keyboard_attention, __ATOMIC_RELAXED);
}

// BIOS data area offsets (segment 0040h).
constexpr uint16_t bda = 0x0040;
constexpr uint16_t bda_video_mode = 0x49;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_cursor = 0x50;
constexpr uint16_t bda_cursor_shape = 0x60;
constexpr uint16_t bda_last_row = 0x84;

constexpr size_t keyboard_capacity = 15; // what the BIOS buffer holds

// The PC's state. What the display thread reads while the program changes
// it (the video state) is atomic; the rest belongs to the program's thread.
// pc_reset builds it afresh.
struct Pc {
    std::atomic<uint8_t> video_mode{3};
    std::atomic<bool> memory_kept{false}; // bit 7 of the last mode set
    std::atomic<uint8_t> columns{80};
    std::atomic<uint8_t> rows{25};
    std::atomic<uint8_t> cursor_column{0};
    std::atomic<uint8_t> cursor_row{0};
    std::atomic<uint8_t> cursor_start{6};
    std::atomic<uint8_t> cursor_end{7};
    std::atomic<uint32_t> bells{0};

    bool headless = true;
    HeadlessEnd headless_end = nullptr;

    // The keyboard: keys in the BIOS buffer, and on a headless PC the script
    // of keys still to come; on the terminal, keys wait in the terminal itself.
    std::deque<uint16_t> keyboard_buffer;
    std::vector<ScriptedKey> script;
    size_t script_next = 0;
    uint64_t first_poll = 0;    // host_key_polls at load time
    bool break_arrived = false; // during the current service call

    bool break_checking = false;
    bool fixed_clock = false;
    uint8_t clock_hour = 0, clock_minute = 0, clock_second = 0, clock_hundredths = 0;

    std::vector<uint8_t> dos_output;

    // A headless run's watch (its animation's frames): called when the polls
    // made reach each multiple of watch_every.
    uint64_t watch_every = 0;
    uint64_t next_watch = 0;
    void (*watch)() = nullptr;

    InterruptHandler vectors[256] = {};
};
Pc pc;

bool is_text_mode(uint8_t mode) {
    return mode <= 3 || mode == 7;
}

uint16_t video_segment() {
    return machine_text_segment(pc.video_mode.load());
}

void store(uint16_t segment, uint16_t offset, uint8_t value) {
    machine_store_byte(segment, offset, value);
}

void store_word(uint16_t segment, uint16_t offset, uint16_t value) {
    store(segment, offset, static_cast<uint8_t>(value));
    store(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void sync_bios_data() {
    store(bda, bda_video_mode, pc.video_mode.load());
    store_word(bda, bda_columns, pc.columns.load());
    store(bda, bda_cursor, pc.cursor_column.load());
    store(bda, bda_cursor + 1, pc.cursor_row.load());
    store(bda, bda_cursor_shape, pc.cursor_end.load());
    store(bda, bda_cursor_shape + 1, pc.cursor_start.load());
    store(bda, bda_last_row, static_cast<uint8_t>(pc.rows.load() - 1));
}

void fill_page(uint8_t character, uint8_t attribute) {
    machine_fill_text_memory(pc.video_mode.load(), character, attribute);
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
    return static_cast<uint16_t>((row * pc.columns.load() + column) * 2);
}

// Teletype output, as DOS writes to the console: the character is stored
// with the attribute already in the cell; the whole screen scrolls.
void teletype(uint8_t character) {
    const uint8_t width = pc.columns.load(), height = pc.rows.load();
    uint8_t column = pc.cursor_column.load(), row = pc.cursor_row.load();
    const uint16_t segment = video_segment();
    auto line_feed = [&] {
        if (row + 1 < height) {
            ++row;
            return;
        }
        const uint16_t row_bytes = static_cast<uint16_t>(width * 2);
        for (uint16_t i = 0; i < row_bytes * (height - 1); ++i)
            store(segment, i, machine_read_byte(segment, static_cast<uint16_t>(i + row_bytes)));
        for (uint8_t c = 0; c < width; ++c) {
            store(segment, text_offset(c, row), ' ');
            store(segment, static_cast<uint16_t>(text_offset(c, row) + 1), 0x07);
        }
    };
    switch (character) {
    case 0x07: pc.bells.fetch_add(1); break;
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0D: column = 0; break;
    case 0x0A: line_feed(); break;
    default:
        store(segment, text_offset(column, row), character);
        if (++column == width) {
            column = 0;
            line_feed();
        }
    }
    pc.cursor_column = column;
    pc.cursor_row = row;
    sync_bios_data();
}

void video_service(ServiceRegisters& regs) {
    switch (regs.ah) {
    case 0x00: set_mode(regs.al); break;
    case 0x01:
        pc.cursor_start = regs.ch;
        pc.cursor_end = regs.cl;
        sync_bios_data();
        break;
    case 0x02:
        if (regs.bh != 0) break; // one display page is emulated
        pc.cursor_row = regs.dh;
        pc.cursor_column = regs.dl;
        sync_bios_data();
        break;
    case 0x03:
        regs.dh = pc.cursor_row;
        regs.dl = pc.cursor_column;
        regs.ch = pc.cursor_start;
        regs.cl = pc.cursor_end;
        break;
    case 0x08: {
        const uint16_t offset = text_offset(pc.cursor_column, pc.cursor_row);
        regs.al = machine_read_byte(video_segment(), offset);
        regs.ah = machine_read_byte(video_segment(), static_cast<uint16_t>(offset + 1));
        break;
    }
    case 0x0E: teletype(regs.al); break;
    case 0x0F:
        regs.al = static_cast<uint8_t>(pc.video_mode | (pc.memory_kept ? 0x80 : 0));
        regs.ah = pc.columns;
        regs.bh = 0;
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

[[noreturn]] void end_for_signal() {
    const int signal = signals.end_signal.load();
    front_close();
    _exit(128 + signal);
}

// What the terminal's signals asked for since the last service call.
void take_break_request() {
    if (signals.end_signal.load(std::memory_order_relaxed) != 0) end_for_signal();
    if (signals.break_asked.load(std::memory_order_relaxed) && signals.break_asked.exchange(false))
        deliver_break();
}

void deliver(const ScriptedKey& key) {
    if (key.ctrl_break)
        deliver_break();
    else if (pc.keyboard_buffer.size() < keyboard_capacity)
        pc.keyboard_buffer.push_back(key.key);
}

// Polls the program has made since it was loaded: a difference, right
// across a wrap of the count.
uint64_t polls_made() {
    return host_key_polls - pc.first_poll;
}

void deliver_due_keys() {
    while (pc.script_next < pc.script.size() && pc.script[pc.script_next].at_poll <= polls_made())
        deliver(pc.script[pc.script_next++]);
}

// The scripted key a poll would find next (Ctrl-Breaks wait for a service call).
const ScriptedKey* next_scripted_key() {
    if (!pc.headless) return nullptr;
    for (size_t i = pc.script_next; i < pc.script.size(); ++i)
        if (!pc.script[i].ctrl_break) return &pc.script[i];
    return nullptr;
}

// Whether a poll now finds a key the PC itself holds: in the buffer, or due
// from the pc.script (it arrives at the next service call).
bool key_held() {
    const ScriptedKey* next = next_scripted_key();
    return !pc.keyboard_buffer.empty() || (next != nullptr && next->at_poll <= polls_made());
}

// Sets host_key_check_poll (see machine_memory.h); called after every service
// call, the only place the buffer and the pc.script change, and at every check.
void note_keyboard_state() {
    if (key_held()) {
        host_key_check_poll = host_key_polls + 1;
    } else if (const ScriptedKey* next = next_scripted_key()) {
        host_key_check_poll = pc.first_poll + next->at_poll;
    } else {
        host_key_check_poll = host_key_polls; // reached again only after a whole turn
    }
    if (pc.watch_every != 0) { // the watch's poll, when it comes first
        const uint64_t to_watch = pc.next_watch > polls_made() ? pc.next_watch - polls_made() : 1;
        const uint64_t to_check = host_key_check_poll - host_key_polls; // 0: a whole turn
        if (to_check == 0 || to_watch < to_check) host_key_check_poll = host_key_polls + to_watch;
    }
}

void take_due_watch() {
    if (pc.watch_every == 0 || polls_made() < pc.next_watch) return;
    pc.next_watch = (polls_made() / pc.watch_every + 1) * pc.watch_every;
    pc.watch();
}

// A keyboard call is one poll; on a pc.headless PC the keys due by now arrive.
void count_poll() {
    ++host_key_polls;
    if (pc.headless) deliver_due_keys();
    take_due_watch();
}

bool key_waiting() {
    return !pc.keyboard_buffer.empty() ||
           (!pc.headless && (attention() & host_key_on_terminal) != 0);
}

// Waits for a key as INT 16h function 00h does; 0 when a Ctrl-Break came first.
uint16_t wait_for_key() {
    for (;;) {
        if (pc.break_arrived) return 0;
        if (!pc.keyboard_buffer.empty()) {
            const uint16_t key = pc.keyboard_buffer.front();
            pc.keyboard_buffer.pop_front();
            return key;
        }
        if (!pc.headless) {
            uint16_t key = 0;
            if (front_take_key(&key, -1)) return key;
            take_break_request();
            continue;
        }
        if (pc.script_next < pc.script.size()) {
            deliver(pc.script[pc.script_next++]); // nothing else happens while the program waits
            continue;
        }
        pc.headless_end(0, true);
    }
}

void keyboard_service(ServiceRegisters& regs) {
    count_poll();
    switch (regs.ah) {
    case 0x00:
    case 0x10: regs.ax = wait_for_key(); break;
    case 0x01:
    case 0x11:
        if (key_waiting()) {
            regs.flags = static_cast<uint16_t>(regs.flags & ~zero_flag);
            regs.ax = pc.keyboard_buffer.empty() ? 0 : pc.keyboard_buffer.front();
        } else {
            regs.flags |= zero_flag;
        }
        break;
    case 0x05:
        if (pc.keyboard_buffer.size() < keyboard_capacity) {
            pc.keyboard_buffer.push_back(regs.cx);
            regs.al = 0;
        } else {
            regs.al = 1;
        }
        break;
    default: break;
    }
}

void read_clock(ServiceRegisters& regs) {
    if (pc.fixed_clock) {
        regs.ch = pc.clock_hour;
        regs.cl = pc.clock_minute;
        regs.dh = pc.clock_second;
        regs.dl = pc.clock_hundredths;
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    regs.ch = static_cast<uint8_t>(local.tm_hour);
    regs.cl = static_cast<uint8_t>(local.tm_min);
    regs.dh = static_cast<uint8_t>(local.tm_sec);
    regs.dl = static_cast<uint8_t>(now.tv_usec / 10000);
}

void dos_service_call(ServiceRegisters& regs) {
    switch (regs.ah) {
    case 0x06:
        if (regs.dl == 0xFF) { // direct console input, no wait
            count_poll();
            if (key_waiting()) {
                regs.al = static_cast<uint8_t>(wait_for_key());
                regs.flags = static_cast<uint16_t>(regs.flags & ~zero_flag);
            } else {
                regs.al = 0;
                regs.flags |= zero_flag;
            }
            break;
        }
        if (pc.dos_output.size() < sizeof(PcState::dos_output)) pc.dos_output.push_back(regs.dl);
        teletype(regs.dl);
        regs.al = regs.dl;
        break;
    case 0x0C: // flush the keyboard buffer; only the flush itself is emulated
        pc.keyboard_buffer.clear();
        if (!pc.headless) front_discard_keys();
        regs.al = 0;
        break;
    case 0x2C: read_clock(regs); break;
    case 0x33:
        if (regs.al == 0x00) regs.dl = pc.break_checking ? 1 : 0;
        if (regs.al == 0x01) pc.break_checking = regs.dl != 0;
        break;
    case 0x4C: machine_end_process(regs.al);
    default: break;
    }
}

// The processor's divide trap, caught and handed to the program's vector.

void on_divide_trap(int, siginfo_t*, void* context) {
#if defined(__x86_64__)
    signals.trap_address =
        static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
    signals.trap_address = 0;
#endif
    siglongjmp(signals.trap_return, 1);
}

[[noreturn]] void dispatch_divide_trap() {
    if (pc.vectors[vector_divide_error] == nullptr) machine_end_process(200);
    InterruptContext context{};
    context.return_address =
        machine_code_location(reinterpret_cast<const void*>(signals.trap_address));
    pc.vectors[vector_divide_error](&context);
    machine_end_process(200); // a handler that returns would only trap again
}

} // namespace

void pc_reset(const PcSetup& setup, bool run_headless) {
    // Every piece of state as at power-on, in this one place; then the setup.
    pc.~Pc();
    new (&pc) Pc;
    signals.break_asked = false;
    signals.end_signal = 0;
    host_keyboard_attention = 0;
    std::memset(host_pc_memory, 0, sizeof host_pc_memory);

    pc.headless = run_headless;
    set_mode(static_cast<uint8_t>(setup.video_mode | 0x80));
    pc.memory_kept = (setup.video_mode & 0x80) != 0;
    fill_page(setup.fill_character, setup.fill_attribute);
    pc.rows = setup.rows;
    pc.cursor_column = setup.cursor_column;
    pc.cursor_row = setup.cursor_row;
    pc.cursor_start = setup.cursor_start;
    pc.cursor_end = setup.cursor_end;
    sync_bios_data();
    pc.script = setup.keys;
    std::stable_sort(
        pc.script.begin(), pc.script.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_poll < b.at_poll; });
    pc.first_poll = setup.first_poll;
    host_key_polls = pc.first_poll;
    deliver_due_keys();
    note_keyboard_state();
    pc.break_checking = setup.break_checking;
    pc.fixed_clock = setup.fixed_clock;
    pc.clock_hour = setup.hour;
    pc.clock_minute = setup.minute;
    pc.clock_second = setup.second;
    pc.clock_hundredths = setup.hundredths;
}

void pc_capture_screen(ScreenImage* image) {
    const uint8_t mode = pc.video_mode.load();
    image->columns = pc.columns.load();
    image->rows = std::min<uint8_t>(pc.rows.load(), max_rows);
    image->monochrome = machine_monochrome_mode(mode);
    image->text = is_text_mode(mode);
    const uint16_t segment = machine_text_segment(mode);
    const int bytes = image->columns * image->rows * 2;
    for (int i = 0; i < bytes; ++i)
        image->cells[i] = machine_read_byte(segment, static_cast<uint16_t>(i));
    image->cursor_column = pc.cursor_column.load();
    image->cursor_row = pc.cursor_row.load();
    image->cursor_start = pc.cursor_start.load();
    image->cursor_end = pc.cursor_end.load();
    image->bells = pc.bells.load();
}

void pc_capture_state(PcState* state) {
    std::memcpy(state->video, host_pc_memory + 0xB0000, PcState::video_size);
    state->video_mode = static_cast<uint8_t>(pc.video_mode | (pc.memory_kept ? 0x80 : 0));
    state->columns = pc.columns;
    state->rows = pc.rows;
    state->cursor_column = pc.cursor_column;
    state->cursor_row = pc.cursor_row;
    state->cursor_start = pc.cursor_start;
    state->cursor_end = pc.cursor_end;
    state->break_checking = pc.break_checking;
    state->bells = pc.bells;
    state->key_polls = polls_made();
    state->dos_output_length = static_cast<uint16_t>(pc.dos_output.size());
    std::copy(pc.dos_output.begin(), pc.dos_output.end(), state->dos_output);
    // Keys typed but not yet due count as waiting too: they were typed before the end.
    std::vector<uint16_t> left(pc.keyboard_buffer.begin(), pc.keyboard_buffer.end());
    for (size_t i = pc.script_next; i < pc.script.size(); ++i)
        if (!pc.script[i].ctrl_break) left.push_back(pc.script[i].key);
    state->keys_left_count = static_cast<uint8_t>(std::min<size_t>(left.size(), 32));
    std::copy_n(left.begin(), state->keys_left_count, state->keys_left);
}

void pc_ask_break() {
    signals.break_asked.store(true);
}

void pc_ask_end(int signal) {
    int none = 0;
    signals.end_signal.compare_exchange_strong(none, signal);
    __atomic_fetch_or(&host_keyboard_attention, host_end_asked,
                      __ATOMIC_RELAXED); // ends a poll loop
}

int pc_end_asked() {
    return signals.end_signal.load();
}

bool pc_break_or_end_asked() {
    return signals.break_asked.load() || signals.end_signal.load() != 0;
}

void pc_note_terminal_key(bool waiting) {
    if (waiting)
        __atomic_fetch_or(&host_keyboard_attention, host_key_on_terminal, __ATOMIC_RELAXED);
    else
        __atomic_fetch_and(&host_keyboard_attention, static_cast<uint8_t>(~host_key_on_terminal),
                           __ATOMIC_RELAXED);
}

void pc_set_headless_end(HeadlessEnd end) {
    pc.headless_end = end;
}

void pc_set_poll_watch(uint64_t every, void (*watch)()) {
    pc.watch_every = watch == nullptr ? 0 : every;
    pc.next_watch = every;
    pc.watch = watch;
    note_keyboard_state();
}

void pc_run(void (*program)()) {
    struct sigaction action {};
    action.sa_sigaction = on_divide_trap;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    if (sigsetjmp(signals.trap_return, 1) != 0) dispatch_divide_trap();
    program();
    machine_end_process(0); // a program that returns ends as DOS ends a .COM that returns
}

} // namespace textscreen::host

namespace textscreen {

using namespace host;

void machine_raise_interrupt(uint8_t number, ServiceRegisters* regs) {
    pc.break_arrived = false; // a break taken now ends a key wait of this call at once
    take_break_request();
    if (pc.headless) deliver_due_keys(); // what was typed while the program only polled
    if (pc.vectors[number] != nullptr) {
        InterruptContext context{};
        context.regs = *regs;
        pc.vectors[number](&context);
        *regs = context.regs;
    } else {
        switch (number) {
        case 0x10: video_service(*regs); break;
        case 0x16: keyboard_service(*regs); break;
        case 0x21: dos_service_call(*regs); break;
        default: break; // an unused vector points at an IRET
        }
    }
    note_keyboard_state();
}

bool host_key_check() {
    take_due_watch();
    note_keyboard_state();
    return key_held() || attention() != 0;
}

void machine_install_handler(uint8_t vector, InterruptHandler handler) {
    pc.vectors[vector] = handler;
}

void machine_restore_vectors() {
    std::fill(std::begin(pc.vectors), std::end(pc.vectors), nullptr);
}

FarAddress machine_code_location(const void* code) {
    const uintptr_t relative =
        reinterpret_cast<uintptr_t>(code) - reinterpret_cast<uintptr_t>(&__executable_start);
    return FarAddress{static_cast<uint16_t>(relative >> 16), static_cast<uint16_t>(relative)};
}

void machine_end_process(uint8_t code) {
    if (pc.headless) pc.headless_end(code, false);
    front_close();
    _exit(code);
}

} // namespace textscreen
