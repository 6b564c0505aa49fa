// What the web machine shares with its JavaScript half, beyond the PC's
// memory: the link record the page and the worker signal each other through,
// and the call record of drive C: (drive.cpp), which the drive's own worker
// (drive.js) answers. The page finds them by calling web_memory_base,
// web_link_record and web_drive_record.
//
// The page, besides the record:
// - types keys into the keyboard ring of the data area (bios_data.h; the
//   build writes its offsets as bios_data.js), under keyboard_lock, then
//   bumps keyboard_events and notifies it;
// - sets the byte bda_page_hidden of the data area (0040:003Eh) to 1 while
//   the page is hidden and back to 0 when it is shown, then bumps and
//   notifies keyboard_events: while it is 1, the program's next keyboard
//   poll sleeps until the page is shown again. It lives in the data area
//   because the poll reads the ring's head and tail there, in the same
//   cache line;
// - hands over the program's arguments before web_main: for each, its
//   UTF-8 (at most web_argument_capacity bytes) stored at
//   web_argument_buffer(), then web_add_argument(length);
// - waits on mouse_reported, which the worker sets to 1 and notifies at a
//   reset of the mouse driver (the page's mouse found), and from then on
//   (its pointer code loaded) writes each pointer event over the screen into the ring
//   pointer_events (a word as below, at pointer_tail modulo
//   web_pointer_ring, then pointer_tail one on), then bumps and notifies
//   keyboard_events; the program takes them at its next service call or
//   wait (pointer_head follows). Motion with no button held only while
//   pointer_shown is 1, when the page hides the browser's own pointer over
//   the screen.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen {

struct WebLink {
    int32_t keyboard_events; // bumped by the page at every key, break, show and pointer event; the
                             // worker waits on it
    int32_t break_requested; // 1: Ctrl-Break typed, taken at the next service call
    int32_t keyboard_lock;   // held while a key is stored into the buffer
    int32_t waiting_for_key; // 1 while the worker sleeps in a key wait
    int32_t display_changes; // bumped when mode, cursor or shape change
    int32_t bells;
    int32_t paused;         // 1 while the worker sleeps in a poll because the page is hidden
    int32_t mouse_reported; // 1 once a reset of the mouse driver has found the mouse; notified
    int32_t pointer_shown;  // 1 while the driver's pointer shows
    int32_t pointer_head;   // the events taken, counted by the worker (wrapping)
    int32_t pointer_tail;   // the events written, counted by the page (wrapping)
    int32_t pointer_events[16];
};
extern WebLink web_link;

// The layout the JavaScript half reads (keyboard.js names the words).
static_assert(offsetof(WebLink, keyboard_events) == 0 && offsetof(WebLink, break_requested) == 4 &&
              offsetof(WebLink, keyboard_lock) == 8 && offsetof(WebLink, waiting_for_key) == 12 &&
              offsetof(WebLink, display_changes) == 16 && offsetof(WebLink, bells) == 20 &&
              offsetof(WebLink, paused) == 24 && offsetof(WebLink, mouse_reported) == 28 &&
              offsetof(WebLink, pointer_shown) == 32 && offsetof(WebLink, pointer_head) == 36 &&
              offsetof(WebLink, pointer_tail) == 40 && offsetof(WebLink, pointer_events) == 44 &&
              sizeof(WebLink) == 108);

constexpr uint32_t web_argument_capacity = 1024; // UTF-8 bytes of one argument

// A pointer event in one word of the ring: where it is on the VGA's picture
// of 640 x 400 pixels (x in the low bits, y from web_pointer_y_shift) and
// the buttons held from web_pointer_buttons_shift (bits 0-2: left, right,
// middle, as the PC's mouse has them). link.js names both shifts.
constexpr uint32_t web_pointer_y_shift = 10;
constexpr uint32_t web_pointer_buttons_shift = 19;
constexpr uint32_t web_pointer_ring = sizeof WebLink::pointer_events / sizeof(int32_t);
static_assert((web_pointer_ring & (web_pointer_ring - 1)) == 0, "a ring indexed by a mask");

// What a call of the drive asks: the PcDrive callbacks, in this order.
enum class WebDriveOperation : int32_t {
    list,
    open,
    read,
    write,
    file_information,
    set_size,
    set_time,
    close,
    remove_file,
    rename,
    make_directory,
    remove_directory,
    set_read_only,
    free_space,
};

// One call of the drive at a time: the program's worker fills in what the
// call takes, stores the call's number in `asked` and notifies it, then
// sleeps on `answered` until the drive's worker, which waits on `asked`,
// has filled in the answer and stored the same number there. Addresses are
// of the program's memory (the core's buffers and drive.cpp's, never
// pc_memory); the drive's worker writes only the words from `result` on
// (size, time and date carry what set_size and set_time ask, too) and the
// bytes at `bytes` of a read or a listing. A 32-bit value (an offset, a
// size) travels as its bits.
struct WebDriveCall {
    int32_t asked;     // the number of the last call asked (wrapping)
    int32_t answered;  // of the last call answered
    int32_t present;   // 1 once the page gives a drive (web_give_drive); 0: never ready
    int32_t operation; // a WebDriveOperation
    int32_t handle;    // the drive's own, of an open file
    int32_t offset;    // of a read or a write
    int32_t count;     // bytes to read or write; list: the entries wanted
    int32_t how;       // open's (pc_drive.h); list's first index; set_read_only's 1 or 0
    int32_t path;      // the address of a path's bytes
    int32_t path_length;
    int32_t to; // rename's new path
    int32_t to_length;
    int32_t bytes;  // the address of the bytes read or written; list: of WebDriveEntry records
    int32_t result; // the PcDrive answer: pc_drive_ok, an error...
    int32_t done;   // bytes read or written; list: entries given; open's handle
    int32_t size;   // a file's (set_size: the size asked); free_space: free KiB
    int32_t total;  // free_space: the drive's size in KiB
    int32_t time;   // a file's (set_time: the time asked)
    int32_t date;
};
static_assert(offsetof(WebDriveCall, result) == 52 && sizeof(WebDriveCall) == 76);

// An entry of a listing as the drive's worker gives it: a list call asks for
// up to `count` entries from index `how`, one record after the other.
struct WebDriveEntry {
    int32_t size;
    int32_t time;
    int32_t date;
    int32_t directory; // 1 for a directory
    int32_t read_only; // 1 when read-only
    int32_t name_length;
    int32_t name[64]; // the real name's bytes, pc_drive_name_bytes at most
};
static_assert(offsetof(WebDriveEntry, name) == 24 && sizeof(WebDriveEntry) == 280);

struct PcDrive;
extern const PcDrive web_drive; // drive.cpp's, over the call record
void web_drive_reset();

} // namespace textscreen

// Puts the PC into its load-time state; the worker calls it before web_main,
// then web_type_ahead for each key the page typed ahead and web_give_drive
// when the page gives a drive.
extern "C" void web_reset();
extern "C" void web_type_ahead(uint32_t key);
extern "C" textscreen::WebDriveCall* web_drive_record();
extern "C" void web_give_drive();
