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
    random_seed = cross_build_seed;
    for (int i = 0; i < cross_build_recolourings; ++i) recolour_one_cell();
    halt_program(0);
}
