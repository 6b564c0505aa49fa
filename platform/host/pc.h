// The host's half of the emulated PC: what the PC core (platform/pc) leaves
// to each machine. The core holds the memory, the BIOS and DOS services, the
// keyboard ring and the mouse driver; this half runs the program natively on the host's own
// processor (catching its divide trap for the program's vector), gives the
// core its clock, its keys and its mouse, and ends the process.
//
// The PC runs either on the process's terminal, shown and fed keys and the
// mouse by the terminal front (front.h, which asks things of it through
// pc_requests.h), or headless, with scripted keys and mouse events and a
// fixed clock, for tests; its state can be captured at any time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc_requests.h"

namespace textscreen::host {

// A key typed into a headless PC: it arrives once the program has polled the
// keyboard `at_poll` times (machine_key_waiting, INT 16h and DOS console
// input calls), or at once if it waits for a key. A Ctrl-Break typed at poll
// 0 comes before anything handles it, and is lost. A mouse event instead
// (`mouse`) comes as a key does and is taken at the next service call or
// wait: the pointer over cell (column, row), 0-based, with the buttons held
// (mouse_left_button...); it is lost while no reset of the mouse has come.
struct ScriptedKey {
    uint64_t at_poll = 0;
    uint16_t key = 0; // BIOS word: scan code << 8 | character
    bool ctrl_break = false;
    bool mouse = false;
    uint8_t column = 0, row = 0, buttons = 0;
};

// The PC as a program finds it at load time.
struct PcSetup {
    uint8_t video_mode = 3; // as INT 10h function 0Fh reports it (bit 7: memory kept)
    uint8_t rows = 25;      // 25, 43 or 50 text rows
    uint8_t fill_character = ' ';
    uint8_t fill_attribute = 0x07;             // the screen left by whatever ran before
    uint8_t cursor_column = 0, cursor_row = 0; // 0-based
    uint8_t cursor_start = 6, cursor_end = 7;
    bool break_checking = false; // DOS Ctrl-Break checking
    bool fixed_clock = false;    // else the host's local time
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    std::vector<ScriptedKey> keys;
    // For tests: where the PC's count of polls starts, to run a program across
    // the count's wrap. Nothing a program sees depends on it.
    uint64_t first_poll = 0;
    // Drive C:'s directory (empty: no drive, never ready) and whether every
    // change to it is refused as on a write-protected disk (drive.h).
    std::string drive;
    bool drive_read_only = false;
};

// What the PC holds, read after (or during) a run.
struct PcState {
    static constexpr uint32_t video_size = 0x10000; // B000:0000 to BFFF:FFFF
    uint8_t video[video_size];
    uint8_t video_mode;
    uint8_t columns, rows;
    uint8_t cursor_column, cursor_row, cursor_start, cursor_end;
    bool break_checking;
    uint32_t bells;
    uint64_t key_polls; // polls made since load time
    uint16_t dos_output_length;
    uint8_t dos_output[4096]; // every byte DOS wrote on the console (functions 06h, 0Ah)
    uint8_t keys_left_count;
    uint16_t keys_left[32]; // still in the keyboard buffer
};

// Puts the PC into its load-time state. headless: no terminal, scripted keys.
void pc_reset(const PcSetup& setup, bool headless);

// Copies the PC's state. It allocates nothing and takes no lock, so that a
// crash handler may take the state the crash left.
void pc_capture_state(PcState* state);

// What the display showed in `state`: its mode's page 0, size and cursor,
// made as pc_capture_screen makes the running PC's.
ScreenImage screen_of(const PcState& state);

// Runs `program` on the PC (which pc_reset prepared) and never returns: the
// program ends through machine_end_process. Catches the processor's divide
// trap and hands it to the program's divide-error vector.
[[noreturn]] void pc_run(void (*program)());

// Called by machine_end_process on a headless PC; and when a headless program
// waits for a key that no script will ever type (stuck = true).
using HeadlessEnd = void (*)(uint8_t exit_code, bool stuck);
void pc_set_headless_end(HeadlessEnd end);

// On a headless PC: calls `watch` each time the polls made since load time
// reach a multiple of `every_polls`, and with a fixed clock each time the
// time the program waited reaches a multiple of `every_milliseconds` (0: not
// for that). Set after pc_reset.
void pc_set_watches(uint64_t every_polls, uint32_t every_milliseconds, void (*watch)());

// On a headless PC: calls `over_limit`, which must not return, when the
// polls made reach `polls`, or with a fixed clock when the time the program
// waited reaches `milliseconds` (0: no such limit). Set after pc_reset.
void pc_set_limits(uint64_t polls, uint64_t milliseconds, void (*over_limit)());

} // namespace textscreen::host
