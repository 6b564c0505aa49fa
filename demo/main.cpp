#include "demo.h"
#include <textscreen/program_main.h>

PROGRAM_MAIN(demo_program)
