// The screen unit's exit handler runs at every ending of the program. For a
// non-zero exit code it first draws a report box in the middle of the screen:
// bright white on blue " Program Halted " with the exit code after a halt, or
// bright white on red " ERROR " with the error class, the code and the fault
// address after a run-time error (which then waits for a key, and leaves the
// run time no error line of its own to write). Then it writes exit_message,
// if set, puts the DOS Ctrl-Break state back and resets the console window to
// columns 1-80, rows 1-25.
#pragma once

#include <textscreen/version.h>

#include <textscreen/short_string.h>

namespace textscreen {

// Written after the report (or at the program's own cursor when the exit
// code is 0); empty until the program sets it.
extern String255 exit_message;

} // namespace textscreen
