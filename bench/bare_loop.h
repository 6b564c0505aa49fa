// The reference the demo's loop is measured against: the same generator and
// one attribute store a pass, with no key poll.
#pragma once

#include <stdint.h>

void bare_recolour_loop(uint32_t passes);

// The physical floor: the generator's three dependent steps a pass and
// nothing else (kept apart, so the compiler cannot fold them into one).
uint32_t multiply_chain(uint32_t seed, uint32_t passes);
