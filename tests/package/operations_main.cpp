#include <textscreen/screen_program.h>

#include "operations.h"

SCREEN_PROGRAM_MAIN(operations)
