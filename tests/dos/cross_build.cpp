#include "console.h"
#include "demo.h"
#include "programs.h"
#include "runtime.h"
#include "screen_unit.h"

void cross_build_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    demo_fill_banner();
    uint32_t seed = cross_build_seed;
    for (int i = 0; i < cross_build_recolourings; ++i) seed = recolour_one_cell(seed);
    halt_program(0);
}
