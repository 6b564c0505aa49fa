// The reference the demo's loop is measured against: the same generator and
// one attribute store a pass, with no key poll.
#pragma once

#include <stdint.h>

void bare_recolour_loop(uint32_t passes);
