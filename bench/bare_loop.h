// The reference the demo's loop is measured against: the same generator and
// one attribute store a pass, with no key poll.
#pragma once

#include <stdint.h>

void bare_recolour_loop(uint32_t passes);

// The demo's own pass (recolour_one_cell) in a counted loop with no key
// poll: what the pass costs without the keyboard.
void counted_recolour_loop(uint32_t passes);
