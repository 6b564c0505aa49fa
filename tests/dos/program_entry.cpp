// The entry point of one test program as a .COM; TEST_PROGRAM names it.
#include "program_main.h"
#include "programs.h"

PROGRAM_MAIN(TEST_PROGRAM)
