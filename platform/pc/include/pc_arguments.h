// The program's command line on the machines that emulate a PC: the
// machine hands over each argument as UTF-8 (argument 0 first: the program's
// name, empty if unknown), and machine_argument_count and machine_argument
// of the seam give them in code page 437, '?' for a character it lacks and
// for each byte that is not UTF-8. At most 256 arguments (0 to 255) are
// kept, each cut at 255 characters.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen {

void pc_clear_arguments();
void pc_add_argument(const uint8_t* utf8, size_t size);

} // namespace textscreen
