// The emulated PC that the host's and the web's machines share: the BIOS
// data area (bios_data.h), the BIOS video and keyboard services and the DOS
// services the system uses (their numbers from textscreen/services.h): the
// console, the clock, and the file services over the machine's drive C:
// (pc_drive.h); the keyboard ring in the data area, Ctrl-Break, the timed
// waits, the mouse driver's INT 33h with its text pointer drawn into video
// memory, and the dispatch of software interrupts to the run time's handlers
// or to those services (one file each; pc_internal.h names them). The
// processor is the machine's own: programs are native code, and only the
// hardware around them is emulated.
//
// A machine gives the core one PcMachine record of what differs between
// machines, calls pc_core_reset before the program starts, and implements the
// seam operations of machine.h that are its own (the poll, the process end,
// code locations and callback addresses, arguments) around the pc_*
// operations below. The core is
// freestanding like the rest of the system's code; it reaches memory only
// through the machine's machine_memory.h, which takes pc_memory.h.
#pragma once

#include "bios_data.h"
#include "machine.h"
#include "pc_drive.h"

namespace textscreen {

// Filled by name; a slot that may be null is null unless given.
struct PcMachine {
    // Before every service call and at every turn of a wait: what the
    // outside asked since the last time. An asked end ends the process
    // there; a Ctrl-Break is handed on with pc_deliver_break.
    void (*take_requests)();
    // After every service call and wait; may be null.
    void (*service_done)() = nullptr;
    // A keyboard service call counts as one keyboard poll; keys due by then
    // arrive through pc_store_key. May be null.
    void (*count_poll)() = nullptr;
    // The key that waits outside the ring, if one does: the one `wait` takes
    // next, taking nothing now. Null when keys only ever wait in the ring.
    bool (*peek_outside_key)(uint16_t* key) = nullptr;
    // Sleeps for at most `milliseconds` (no limit when negative), or until
    // what a waiting program waits for may have come: a key in the ring, a
    // key outside it (when `for_key`), an event of the mouse that
    // take_requests would take, a break or an end asked. Returns true
    // when it took a key from outside the ring into *key. Without a limit
    // and with nothing that could ever come it need not return. A timed
    // wait asks it at least once, a wait of no time with 0.
    bool (*wait)(int32_t milliseconds, bool for_key, uint16_t* key);
    // Milliseconds since load time, never going back (wrapping after 49 days).
    uint32_t (*milliseconds)();
    // The time of day: hour << 24 | minute << 16 | second << 8 | hundredths.
    uint32_t (*time_of_day)();
    // The video mode, the cursor or its shape changed (another thread shows
    // them); may be null.
    void (*screen_changed)() = nullptr;
    // The teletype rang the bell.
    void (*bell)();
    // DOS flushed the keyboard: drop what waits outside the ring; may be null.
    void (*discard_outside_keys)() = nullptr;
    // A character DOS wrote on the console (INT 21h function 06h, the echo
    // of function 0Ah); may be null.
    void (*dos_output)(uint8_t character) = nullptr;
    // Held (1) while a key is stored into the ring, when another thread
    // stores keys too (the web page); null when only the program does.
    int32_t* keyboard_lock = nullptr;
    // Drive C:; null: a drive that is never ready (every access a critical
    // error, drive not ready).
    const PcDrive* drive = nullptr;
    // The mouse, asked at every reset of the driver (INT 33h functions 00h
    // and 21h): its buttons, 0 when the machine has none (then INT 33h does
    // nothing, as on a PC without a mouse driver). A machine that reports
    // the mouse only once a program asks may start here. Null: no mouse.
    uint8_t (*reset_mouse)() = nullptr;
    // The pointer shows (true) or hides (a reset hides it too): a machine
    // may report motion without a button only while it shows. May be null.
    void (*pointer_shown)(bool shown) = nullptr;
    // The program's code at a far address given to a service (function
    // 0Ch's handler), or null when there is none there: the inverse of the
    // seam's machine_callback_address. Null: no handler is ever called.
    ServiceCallback (*callback_at)(FarAddress address) = nullptr;
};

// The PC as at power-on with `machine`'s callbacks: no handlers, an empty
// keyboard ring, break checking off, and `video_mode` set as INT 10h
// function 00h sets it (bit 7: the memory is kept; mode 3 if it does not
// exist).
void pc_core_reset(const PcMachine* machine, uint8_t video_mode);

// The core implements these operations of the seam for its machines:
// machine_raise_interrupt, machine_install_handler, machine_restore_vectors,
// machine_elapsed_milliseconds, machine_wait_milliseconds,
// machine_wait_key_within (a timed key wait counts as one keyboard poll),
// machine_wait_input_within (the same, given up at an event of the mouse),
// machine_service_data and machine_service_result.

// A Ctrl-Break: the BIOS's break vector runs, and a key wait of the service
// call in progress gives up.
void pc_deliver_break();

// The processor's divide trap at `location`: the divide-error vector runs as
// INT 0 would, and the process ends with 200 if it returns.
[[noreturn]] void pc_divide_trap(FarAddress location);

// The keyboard ring in the data area. pc_store_key gives false when it is
// full (15 keys), as INT 16h function 05h does.
bool pc_store_key(uint16_t key);
bool pc_ring_empty();
uint8_t pc_ring_count();
uint16_t pc_ring_key(uint8_t index); // 0: the next to be taken
// Whether a poll finds a key: in the ring or outside it.
bool pc_key_waiting();

// An event of the machine's mouse, on the program's thread (at a service
// call or a wait, as keys come): where the pointer is, in virtual pixels
// (kept within the limits), and the buttons held (mouse_left_button...). The
// motion counters (function 0Bh) move by the mickeys the mouse counted where
// the machine knows them, else by the position's change (1 mickey a pixel
// across, 2 down). Nothing until a reset has found the mouse. The pointer
// moves, the counts and the last positions of presses and releases change,
// and the program's handler runs if the event is one of its mask (once the
// handler that runs has returned, if the event came while it ran).
struct PcMouseEvent {
    int32_t x = 0, y = 0;
    uint8_t buttons = 0;
    bool mickeys_known = false;
    int32_t mickeys_x = 0, mickeys_y = 0;
};
void pc_mouse_event(const PcMouseEvent& event);
// The event of a pointer over cell (column, row) (0-based) of the current
// mode, at the cell's top-left virtual pixel: for a machine that knows cells.
PcMouseEvent pc_mouse_at_cell(uint8_t column, uint8_t row, uint8_t buttons);

// Video state as the data area holds it, for a machine that shows it.
uint8_t pc_video_mode(); // bit 7 clear
bool pc_memory_kept();   // by the last mode set
uint8_t pc_columns();
uint8_t pc_rows();

// Sets the text rows (25, 43 or 50) and the cursor, as a machine's own
// setup may find them at load time.
void pc_set_rows(uint8_t rows);
void pc_set_cursor(uint8_t column, uint8_t row, uint8_t start_line, uint8_t end_line);
void pc_fill_screen(uint8_t character, uint8_t attribute);
void pc_set_memory_kept(bool kept);
bool pc_break_checking();
void pc_set_break_checking(bool on);

} // namespace textscreen
