// The entry point of one look screen as a program; TEST_PROGRAM names it.
#include "look_screens.h"
#include "program_main.h"

PROGRAM_MAIN(TEST_PROGRAM)
