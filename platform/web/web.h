// What the web machine shares with its JavaScript half, beyond the PC's
// memory: the link record the page and the worker signal each other through.
// The page finds both by calling web_memory_base and web_link_record.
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
//   web_argument_buffer(), then web_add_argument(length).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen {

struct WebLink {
    int32_t
        keyboard_events; // bumped by the page at every key, break and show; the worker waits on it
    int32_t break_requested; // 1: Ctrl-Break typed, taken at the next service call
    int32_t keyboard_lock;   // held while a key is stored into the buffer
    int32_t waiting_for_key; // 1 while the worker sleeps in a key wait
    int32_t display_changes; // bumped when mode, cursor or shape change
    int32_t bells;
    int32_t paused; // 1 while the worker sleeps in a poll because the page is hidden
};
extern WebLink web_link;

// The layout the JavaScript half reads (keyboard.js names the words).
static_assert(offsetof(WebLink, keyboard_events) == 0 && offsetof(WebLink, break_requested) == 4 &&
              offsetof(WebLink, keyboard_lock) == 8 && offsetof(WebLink, waiting_for_key) == 12 &&
              offsetof(WebLink, display_changes) == 16 && offsetof(WebLink, bells) == 20 &&
              offsetof(WebLink, paused) == 24 && sizeof(WebLink) == 28);

constexpr uint32_t web_argument_capacity = 1024; // UTF-8 bytes of one argument

} // namespace textscreen

// Puts the PC into its load-time state; the worker calls it before web_main.
extern "C" void web_reset();
