// pc.h and pc_requests.h: the host's machine around the PC core (the
// PcMachine record of callbacks and the seam operations that are the
// machine's own), and the requests of the terminal front.
#include "pc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include "drive.h"
#include "front.h"
#include "pc_core.h"
#include <textscreen/video_modes.h>

namespace textscreen {
uint64_t host_key_polls;
uint64_t host_key_check_poll;
uint8_t host_keyboard_attention;
} // namespace textscreen

extern "C" char __executable_start; // set by the linker at the program's first byte
extern "C" char etext;              // and just past its code

namespace textscreen::host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers make the requests");

// The requests of pc_requests.h, made by the front's signal handlers and
// threads, and the pipe that wakes a timed wait for them. The part of them a
// poll reads is host_keyboard_attention.
struct Requests {
    std::atomic<bool> break_asked{false};
    std::atomic<int> end_signal{0};
    std::atomic<bool> end_taken{false};     // the program's ending after a hang-up has begun
    std::atomic<bool> mouse_waiting{false}; // the front holds mouse events
    int wake_pipe[2] = {-1, -1};            // made once, for the PC of a terminal
};
Requests requests;

// What the divide trap's handler writes: where the program was, and the way
// back into pc_run.
struct DivideTrap {
    sigjmp_buf way_back;
    volatile uintptr_t address = 0;
};
DivideTrap trap;

uint8_t attention() {
    return __atomic_load_n(&host_keyboard_attention, __ATOMIC_RELAXED);
}

// Waits of no time that move the fixed clock by a millisecond: 10 us each,
// about what a BIOS call took.
constexpr uint32_t zero_waits_a_millisecond = 100;

// What the host adds to the PC core (pc_core.h): the headless script of
// keys, the clock, the bells and the DOS output a test reads. pc_reset
// builds it afresh.
struct Pc {
    std::atomic<uint32_t> bells{0};

    bool headless = true;
    HeadlessEnd headless_end = nullptr;

    // On a headless PC the script of keys still to come; on the terminal,
    // keys wait in the terminal itself until the program takes them.
    std::vector<ScriptedKey> script;
    size_t script_next = 0;
    uint64_t first_poll = 0; // host_key_polls at load time

    // The fixed clock's time of day at load time, and the time a program
    // waited since (the fixed clock moves only in waits), never wrapping:
    // the elapsed count wraps, the time of day goes on; else the host's.
    bool fixed_clock = false;
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    uint64_t waited_milliseconds = 0;
    uint32_t zero_waits = 0; // waits of no time since the fixed clock last moved for them
    timespec loaded{};

    std::vector<uint8_t> dos_output;

    // A headless run's watches (its animation's frames): called when the
    // polls made reach each multiple of watch_polls, and when the fixed
    // clock's waited time reaches each multiple of watch_milliseconds.
    uint64_t watch_polls = 0, next_poll_watch = 0;
    void (*poll_watch)() = nullptr;
    uint64_t watch_milliseconds = 0;
    void (*time_watch)() = nullptr;
    // And its limits: at poll_limit polls, or once it has waited
    // time_limit milliseconds on the fixed clock (0: none), over_limit.
    uint64_t poll_limit = 0, time_limit = 0;
    void (*over_limit)() = nullptr;
    uint64_t watched_milliseconds = 0; // waited on the fixed clock, without wrapping

    // The run time's handler of an end asked from outside (machine.h).
    EndHandler end_handler = nullptr;
    // The screen as the program left it when it took a hang-up: what its
    // ending draws after that (a report no one is there to read) is not shown.
    ScreenImage frozen;
    std::atomic<bool> screen_frozen{false};
};
Pc pc;

[[noreturn]] void end_for_signal() {
    const int signal = requests.end_signal.load();
    front_close();
    _exit(128 + signal);
}

// SIGTERM and SIGQUIT end the process at once. A hang-up runs the program's
// ending through the run time's handler, once: a service call during that
// ending returns here, and a hang-up during an ending begun otherwise ends
// the process at once, the handler returning.
void take_end(int signal) {
    if (signal != SIGHUP) end_for_signal();
    if (requests.end_taken.load()) return;
    pc_capture_screen(&pc.frozen);
    pc.screen_frozen.store(true, std::memory_order_release);
    requests.end_taken.store(true);
    if (pc.end_handler != nullptr) pc.end_handler(static_cast<uint8_t>(128 + signal));
    end_for_signal();
}

void deliver(const ScriptedKey& key) {
    if (key.ctrl_break)
        pc_deliver_break();
    else if (key.mouse)
        pc_mouse_event(pc_mouse_at_cell(key.column, key.row, key.buttons));
    else
        pc_store_key(key.key); // lost when the ring is full, as on a PC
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

bool is_keystroke(const ScriptedKey& key) {
    return !key.ctrl_break && !key.mouse;
}

// The scripted key a poll would find next (Ctrl-Breaks and mouse events wait
// for a service call).
const ScriptedKey* next_scripted_key() {
    if (!pc.headless) return nullptr;
    for (size_t i = pc.script_next; i < pc.script.size(); ++i)
        if (is_keystroke(pc.script[i])) return &pc.script[i];
    return nullptr;
}

// Whether a poll now finds a key the PC itself holds: in the ring, or due
// from the script (it arrives at the next service call).
bool key_held() {
    const ScriptedKey* next = next_scripted_key();
    return !pc_ring_empty() || (next != nullptr && next->at_poll <= polls_made());
}

// Sets host_key_check_poll (see machine_memory.h); called after every service
// call, the only place the ring and the script change, and at every check.
void note_keyboard_state() {
    if (key_held()) {
        host_key_check_poll = host_key_polls + 1;
    } else if (const ScriptedKey* next = next_scripted_key()) {
        host_key_check_poll = pc.first_poll + next->at_poll;
    } else {
        host_key_check_poll = host_key_polls; // reached again only after a whole turn
    }
    // The watch's poll or the limit's, when one comes first.
    uint64_t to_check = host_key_check_poll - host_key_polls; // 0: a whole turn
    const auto sooner = [&](uint64_t poll) {
        const uint64_t to = poll > polls_made() ? poll - polls_made() : 1;
        if (to_check == 0 || to < to_check) to_check = to;
    };
    if (pc.watch_polls != 0) sooner(pc.next_poll_watch);
    if (pc.poll_limit != 0) sooner(pc.poll_limit);
    host_key_check_poll = host_key_polls + to_check;
}

void take_due_poll_watch() {
    if (pc.watch_polls != 0 && polls_made() >= pc.next_poll_watch) {
        pc.next_poll_watch = (polls_made() / pc.watch_polls + 1) * pc.watch_polls;
        pc.poll_watch();
    }
    if (pc.poll_limit != 0 && polls_made() >= pc.poll_limit) pc.over_limit();
}

// The fixed clock moved on by `milliseconds`: the time watch for each
// multiple passed (a long wait passes several; more than a run keeps, it is
// not called for).
void take_due_time_watch(uint32_t milliseconds) {
    const uint64_t before = pc.watched_milliseconds;
    pc.watched_milliseconds += milliseconds;
    if (pc.watch_milliseconds != 0) {
        const uint64_t passed =
            pc.watched_milliseconds / pc.watch_milliseconds - before / pc.watch_milliseconds;
        for (uint64_t i = 0; i < std::min<uint64_t>(passed, 10001); ++i) pc.time_watch();
    }
    if (pc.time_limit != 0 && pc.watched_milliseconds >= pc.time_limit) pc.over_limit();
}

// The mouse events the terminal's front holds, into the PC's mouse; at most
// as many as it holds now (those that come meanwhile ask again).
void take_terminal_mouse() {
    FrontMouseEvent event{};
    for (size_t i = 0; i < front_mouse_events_held && front_take_mouse(&event); ++i)
        pc_mouse_event(pc_mouse_at_cell(event.column, event.row, event.buttons));
}

// What the terminal's signals asked for since the last service call, and on
// a headless PC the keys due by now. The ending after a hang-up takes no
// break: it ends as the hang-up.
void take_requests() {
    if (const int signal = requests.end_signal.load(std::memory_order_relaxed)) {
        take_end(signal);
        return;
    }
    if (requests.break_asked.load(std::memory_order_relaxed) &&
        requests.break_asked.exchange(false))
        pc_deliver_break();
    if (pc.headless) deliver_due_keys(); // what was typed while the program only polled
    if (requests.mouse_waiting.load(std::memory_order_relaxed) &&
        requests.mouse_waiting.exchange(false))
        take_terminal_mouse();
}

void count_poll() {
    ++host_key_polls;
    if (pc.headless) deliver_due_keys();
    take_due_poll_watch();
}

// The key the terminal's front holds decoded, the one front_take_key gives next.
bool peek_terminal_key(uint16_t* key) {
    return !pc.headless && front_peek_key(key);
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(requests.wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void sleep_for(int32_t milliseconds) {
    timespec span{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

bool wait(int32_t milliseconds, bool for_key, uint16_t* key) {
    if (milliseconds == 0) {
        // A wait of no time: nothing to wait for, but on the fixed clock it
        // takes a little, so that a loop of them reaches a time limit.
        if (pc.headless && pc.fixed_clock && ++pc.zero_waits == zero_waits_a_millisecond) {
            pc.zero_waits = 0;
            pc.waited_milliseconds += 1;
            take_due_time_watch(1);
        }
        return false;
    }
    if (!pc.headless) {
        if (requests.end_taken.load()) {
            // The ending after a hang-up: no key will come, and a sleep
            // sleeps, the end being asked for good and breaks not taken.
            if (for_key) end_for_signal();
            drain_wake_pipe();
            pollfd wake{requests.wake_pipe[0], POLLIN, 0};
            poll(&wake, 1, milliseconds);
            return false;
        }
        if (for_key) return front_take_key(key, milliseconds);
        // A sleep that a break, an end or the mouse asked wakes through the pipe.
        drain_wake_pipe();
        if (pc_break_or_end_asked() || requests.mouse_waiting.load()) return false;
        pollfd wake{requests.wake_pipe[0], POLLIN, 0};
        poll(&wake, 1, milliseconds);
        return false;
    }
    if (milliseconds < 0) {
        // An untimed key wait: the next scripted key arrives at once,
        // nothing else happening while the program waits.
        if (pc.script_next < pc.script.size()) {
            deliver(pc.script[pc.script_next++]);
            return false;
        }
        pc.headless_end(0, true);
        _exit(121); // the end hands back and never returns
    }
    if (pc.fixed_clock) {
        pc.waited_milliseconds += static_cast<uint32_t>(milliseconds);
        take_due_time_watch(static_cast<uint32_t>(milliseconds));
    } else
        sleep_for(milliseconds); // no key can come: the whole time passes
    return false;
}

uint32_t milliseconds() {
    if (pc.fixed_clock) return static_cast<uint32_t>(pc.waited_milliseconds); // wrapping
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t passed =
        (now.tv_sec - pc.loaded.tv_sec) * 1000 + (now.tv_nsec - pc.loaded.tv_nsec) / 1000000;
    return static_cast<uint32_t>(passed);
}

uint32_t packed_time(uint32_t hour, uint32_t minute, uint32_t second, uint32_t hundredths) {
    return hour << 24 | minute << 16 | second << 8 | hundredths;
}

uint32_t time_of_day() {
    if (pc.fixed_clock) {
        // As set until the program waits: a test may set any bytes.
        if (pc.waited_milliseconds < 10)
            return packed_time(pc.hour, pc.minute, pc.second, pc.hundredths);
        constexpr uint64_t day = 24u * 60 * 60 * 100;
        const uint64_t set = ((pc.hour * 60u + pc.minute) * 60u + pc.second) * 100u + pc.hundredths;
        const auto t = static_cast<uint32_t>((set + pc.waited_milliseconds / 10) % day);
        return packed_time(t / 360000, t / 6000 % 60, t / 100 % 60, t % 100);
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return packed_time(static_cast<uint32_t>(local.tm_hour), static_cast<uint32_t>(local.tm_min),
                       static_cast<uint32_t>(local.tm_sec),
                       static_cast<uint32_t>(now.tv_usec / 10000));
}

void bell() {
    pc.bells.fetch_add(1);
}

void discard_terminal_keys() {
    if (!pc.headless) front_discard_keys();
}

void record_dos_output(uint8_t character) {
    if (pc.dos_output.size() < sizeof(PcState::dos_output)) pc.dos_output.push_back(character);
}

// A headless PC has a mouse of three buttons, moved by the script; on a
// terminal the front says whether the terminal reports one.
uint8_t reset_mouse() {
    return pc.headless ? 3 : front_mouse_reset();
}

void pointer_shown(bool shown) {
    if (!pc.headless) front_mouse_motion(shown);
}

// machine_callback_address's inverse: code of the program, or nothing.
ServiceCallback callback_at(FarAddress address) {
    const uintptr_t relative = static_cast<uintptr_t>(address.segment) << 16 | address.offset;
    const uintptr_t code = reinterpret_cast<uintptr_t>(&__executable_start) + relative;
    if (relative == 0 || code >= reinterpret_cast<uintptr_t>(&etext)) return nullptr;
    return reinterpret_cast<ServiceCallback>(code);
}

// The terminal's display thread looks at the screen for itself: nothing to
// wake when it changes. Only the program's thread stores keys: no lock.
constexpr PcMachine host_pc = {
    .take_requests = take_requests,
    .service_done = note_keyboard_state,
    .count_poll = count_poll,
    .peek_outside_key = peek_terminal_key,
    .wait = wait,
    .milliseconds = milliseconds,
    .time_of_day = time_of_day,
    .bell = bell,
    .discard_outside_keys = discard_terminal_keys,
    .dos_output = record_dos_output,
    .drive = &host_drive,
    .reset_mouse = reset_mouse,
    .pointer_shown = pointer_shown,
    .callback_at = callback_at,
};

// The processor's divide trap, caught and handed to the program's vector.

void on_divide_trap(int, siginfo_t*, void* context) {
#if defined(__x86_64__)
    trap.address =
        static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
    trap.address = 0;
#endif
    siglongjmp(trap.way_back, 1);
}

void wake_timed_wait() {
    if (requests.wake_pipe[1] < 0) return;
    const int saved = errno; // called from signal handlers
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(requests.wake_pipe[1], &byte, 1);
    errno = saved;
}

// Video memory as PcState::video holds it: B000:0000 to BFFF:FFFF.
constexpr uint32_t video_base = pc_linear_address(0xB000, 0);

// What a display shows, of the running PC or of a captured state.
struct ShownVideo {
    const uint8_t* video; // at video_base
    uint8_t mode;         // bit 7 clear
    uint8_t columns, rows;
    uint8_t cursor_column, cursor_row, cursor_start, cursor_end;
    uint32_t bells;
};

// The one making of a ScreenImage: page 0 of the mode's text memory. The
// display thread reads video memory while the program writes it: byte by
// byte, relaxed (pc_memory.h).
void show(const ShownVideo& shown, ScreenImage* image) {
    image->columns = std::min<uint8_t>(shown.columns, max_columns);
    image->rows = std::min<uint8_t>(shown.rows, max_rows);
    image->monochrome = monochrome_mode(shown.mode);
    image->text = text_mode(shown.mode);
    const uint32_t page = pc_linear_address(text_segment(shown.mode), 0) - video_base;
    const int bytes = image->columns * image->rows * 2;
    for (int i = 0; i < bytes; ++i)
        image->cells[i] =
            __atomic_load_n(&shown.video[page + static_cast<uint32_t>(i)], __ATOMIC_RELAXED);
    image->cursor_column = shown.cursor_column;
    image->cursor_row = shown.cursor_row;
    image->cursor_start = shown.cursor_start;
    image->cursor_end = shown.cursor_end;
    image->bells = shown.bells;
}

} // namespace

void pc_reset(const PcSetup& setup, bool run_headless) {
    // Every piece of state as at power-on, in this one place; then the setup.
    pc.~Pc();
    new (&pc) Pc;
    requests.break_asked = false;
    requests.end_signal = 0;
    requests.end_taken = false;
    requests.mouse_waiting = false;
    trap.address = 0;
    host_keyboard_attention = 0;
    std::memset(pc_memory, 0, sizeof pc_memory);
    if (!run_headless && requests.wake_pipe[0] < 0 &&
        pipe2(requests.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        requests.wake_pipe[0] = requests.wake_pipe[1] = -1;

    pc.headless = run_headless;
    drive_reset(DriveSetup{setup.drive, setup.drive_read_only});
    // The mode as a set that kept the memory, which the setup's fill gives.
    pc_core_reset(&host_pc, static_cast<uint8_t>(setup.video_mode | mode_keeps_memory));
    pc_set_memory_kept((setup.video_mode & mode_keeps_memory) != 0);
    pc_fill_screen(setup.fill_character, setup.fill_attribute);
    pc_set_rows(setup.rows);
    pc_set_cursor(setup.cursor_column, setup.cursor_row, setup.cursor_start, setup.cursor_end);
    pc_set_break_checking(setup.break_checking);
    pc.script = setup.keys;
    std::stable_sort(
        pc.script.begin(), pc.script.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.at_poll < b.at_poll; });
    pc.first_poll = setup.first_poll;
    host_key_polls = pc.first_poll;
    deliver_due_keys();
    note_keyboard_state();
    pc.fixed_clock = setup.fixed_clock;
    pc.hour = setup.hour;
    pc.minute = setup.minute;
    pc.second = setup.second;
    pc.hundredths = setup.hundredths;
    clock_gettime(CLOCK_MONOTONIC, &pc.loaded);
}

void pc_capture_screen(ScreenImage* image) {
    if (pc.screen_frozen.load(std::memory_order_acquire)) {
        *image = pc.frozen;
        return;
    }
    const ShownVideo shown{pc_memory + video_base,
                           pc_video_mode(),
                           pc_columns(),
                           pc_rows(),
                           machine_read_byte(bda_segment, bda_cursor_column),
                           machine_read_byte(bda_segment, bda_cursor_row),
                           machine_read_byte(bda_segment, bda_cursor_start),
                           machine_read_byte(bda_segment, bda_cursor_end),
                           pc.bells.load()};
    show(shown, image);
}

ScreenImage screen_of(const PcState& state) {
    ScreenImage image;
    show(ShownVideo{state.video, static_cast<uint8_t>(state.video_mode & 0x7F), state.columns,
                    state.rows, state.cursor_column, state.cursor_row, state.cursor_start,
                    state.cursor_end, state.bells},
         &image);
    return image;
}

void pc_capture_state(PcState* state) {
    std::memcpy(state->video, pc_memory + video_base, PcState::video_size);
    state->video_mode =
        static_cast<uint8_t>(pc_video_mode() | (pc_memory_kept() ? mode_keeps_memory : 0));
    state->columns = pc_columns();
    state->rows = pc_rows();
    state->cursor_column = machine_read_byte(bda_segment, bda_cursor_column);
    state->cursor_row = machine_read_byte(bda_segment, bda_cursor_row);
    state->cursor_start = machine_read_byte(bda_segment, bda_cursor_start);
    state->cursor_end = machine_read_byte(bda_segment, bda_cursor_end);
    state->break_checking = pc_break_checking();
    state->bells = pc.bells;
    state->key_polls = polls_made();
    state->dos_output_length = static_cast<uint16_t>(pc.dos_output.size());
    std::copy(pc.dos_output.begin(), pc.dos_output.end(), state->dos_output);
    // Keys typed but not yet due count as waiting too: they were typed before the end.
    constexpr size_t room = sizeof state->keys_left / sizeof state->keys_left[0];
    size_t left = 0;
    for (uint8_t i = 0; i < pc_ring_count() && left < room; ++i)
        state->keys_left[left++] = pc_ring_key(i);
    for (size_t i = pc.script_next; i < pc.script.size() && left < room; ++i)
        if (is_keystroke(pc.script[i])) state->keys_left[left++] = pc.script[i].key;
    state->keys_left_count = static_cast<uint8_t>(left);
}

void pc_ask_break() {
    requests.break_asked.store(true);
    wake_timed_wait();
}

void pc_ask_end(int signal) {
    int none = 0;
    requests.end_signal.compare_exchange_strong(none, signal);
    __atomic_fetch_or(&host_keyboard_attention, host_end_asked,
                      __ATOMIC_RELAXED); // ends a poll loop
    wake_timed_wait();
}

int pc_end_asked() {
    return requests.end_signal.load();
}

bool pc_end_taken() {
    return requests.end_taken.load();
}

bool pc_break_or_end_asked() {
    return requests.break_asked.load() || requests.end_signal.load() != 0;
}

void pc_note_mouse_event() {
    requests.mouse_waiting.store(true);
    wake_timed_wait();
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

void pc_set_watches(uint64_t every_polls, uint32_t every_milliseconds, void (*watch)()) {
    pc.watch_polls = watch == nullptr ? 0 : every_polls;
    pc.next_poll_watch = every_polls;
    pc.poll_watch = watch;
    pc.watch_milliseconds = watch == nullptr || !pc.fixed_clock ? 0 : every_milliseconds;
    pc.time_watch = watch;
    note_keyboard_state();
}

void pc_set_limits(uint64_t polls, uint64_t milliseconds, void (*over_limit)()) {
    pc.poll_limit = over_limit == nullptr ? 0 : polls;
    pc.time_limit = over_limit == nullptr || !pc.fixed_clock ? 0 : milliseconds;
    pc.over_limit = over_limit;
    note_keyboard_state();
}

void pc_run(void (*program)()) {
    struct sigaction action {};
    action.sa_sigaction = on_divide_trap;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    if (sigsetjmp(trap.way_back, 1) != 0)
        pc_divide_trap(machine_code_location(reinterpret_cast<const void*>(trap.address)));
    program();
    machine_end_process(0); // a program that returns ends as DOS ends a .COM that returns
}

} // namespace textscreen::host

namespace textscreen {

using namespace host;

bool host_key_check() {
    take_due_poll_watch();
    note_keyboard_state();
    return key_held() || attention() != 0;
}

FarAddress machine_code_location(const void* code) {
    const uintptr_t relative =
        reinterpret_cast<uintptr_t>(code) - reinterpret_cast<uintptr_t>(&__executable_start);
    return FarAddress{static_cast<uint16_t>(relative >> 16), static_cast<uint16_t>(relative)};
}

FarAddress machine_callback_address(ServiceCallback callback) {
    return machine_code_location(reinterpret_cast<const void*>(callback));
}

void machine_install_end_handler(EndHandler handler) {
    pc.end_handler = handler;
}

void machine_end_process(uint8_t code) {
    if (pc.headless && pc.headless_end != nullptr) pc.headless_end(code, false);
    front_close();
    _exit(code);
}

} // namespace textscreen
