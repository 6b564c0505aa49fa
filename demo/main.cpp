#include "demo.h"
#include "program_main.h"

PROGRAM_MAIN(demo_program)
