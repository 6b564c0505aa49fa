// A program of its own that uses every operation a program has: its body,
// for the program (operations_main.cpp) and for its own test.
#pragma once

// A character map of every byte, a status bar on the last row, numbers in
// fields and in hexadecimal, UTF-8 text converted as it runs, the cursor's
// position, a line cleared to its end, a BIOS video service called
// directly, a text file written to drive C: and read back, a marker that
// the arrow keys move along row 21 and the time that waits take. Esc halts with exit code 3; Enter
// ends it with 0; a key not typed within a second shows "idle".
void operations();
