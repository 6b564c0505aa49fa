// The bare loop as a web program, for web_loop_bench.mjs: 2^29 passes of
// bench/bare_loop.cpp's loop (two seconds or so), then the end of the
// program; the benchmark reads its passes from the screen while it runs. In
// the bursts the machine asks a busy loop to run in, as the demo's loop runs.
#include "bare_loop.h"

#include "machine.h"
#include <textscreen/program_main.h>

namespace {

constexpr uint32_t passes = uint32_t{1} << 29;

void web_bare_loop() {
    using textscreen::machine_busy_loop_burst;
    const uint32_t burst = machine_busy_loop_burst != 0 ? machine_busy_loop_burst : passes;
    for (uint32_t done = 0; done < passes; done += burst) bare_recolour_loop(burst);
}

} // namespace

PROGRAM_MAIN(web_bare_loop)
