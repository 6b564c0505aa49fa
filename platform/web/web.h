// What the web machine shares with its JavaScript half, beyond the PC's
// memory: the link record the page and the worker signal each other through.
// The page finds both by calling web_memory_base and web_link_record.
#pragma once

#include <stdint.h>

namespace textscreen {

struct WebLink {
    int32_t keyboard_events; // bumped by the page at every key and break; the worker waits on it
    int32_t break_requested; // 1: Ctrl-Break typed, taken at the next service call
    int32_t keyboard_lock;   // held while a key is stored into the buffer
    int32_t waiting_for_key; // 1 while the worker sleeps in a key wait
    int32_t display_changes; // bumped when mode, cursor or shape change
    int32_t bells;
};
extern WebLink web_link;

} // namespace textscreen

// Puts the PC into its load-time state; the worker calls it before web_main.
extern "C" void web_reset();
