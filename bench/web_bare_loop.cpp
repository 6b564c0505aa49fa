// The bare loop as a web program, for web_loop_bench.mjs: a fixed number of
// passes of bench/bare_loop.cpp's loop, then the end of the program, timed
// by the worker that runs it. In the bursts the machine asks a busy loop to
// run in, as the demo's loop runs.
#include "bare_loop.h"

#include "machine.h"
#include <textscreen/program_main.h>

namespace {

// 2^28 passes, or as many as WEB_BARE_PASSES says (the short run of the
// benchmark's pair, whose difference cancels the start-up and the engine's
// compilation).
#if defined(WEB_BARE_PASSES)
constexpr uint32_t passes = WEB_BARE_PASSES;
#else
constexpr uint32_t passes = uint32_t{1} << 28;
#endif

void web_bare_loop() {
    using textscreen::machine_busy_loop_burst;
    const uint32_t burst = machine_busy_loop_burst != 0 ? machine_busy_loop_burst : passes;
    for (uint32_t done = 0; done < passes; done += burst) bare_recolour_loop(burst);
}

} // namespace

PROGRAM_MAIN(web_bare_loop)
