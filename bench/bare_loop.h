// The reference the web build's demo loop is measured against
// (web_loop_bench.mjs): the same generator and one attribute store a pass,
// with no key poll, built as the system's code for the web.
#pragma once

#include <stdint.h>

void bare_recolour_loop(uint32_t passes);
