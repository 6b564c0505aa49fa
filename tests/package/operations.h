// A program of its own that uses every operation a program has: its body,
// for the program (operations_main.cpp) and for its own test.
#pragma once

// A character map of every byte, a status bar on the last row, numbers in
// fields and in hexadecimal, UTF-8 text converted as it runs, the cursor's
// position, a line cleared to its end, a BIOS video service called
// directly, a text file written to drive C: and read back (shown on row
// 13), a marker that the arrow keys move along row 21, the time that waits
// take, a line edited (F2: at row 14, from "edit me", shown on row 15), a
// number read (F3: at row 16, shown on row 17) and a line read by DOS (F4:
// at row 18, shown on row 19). Esc halts with exit code 3; Enter
// ends it with 0; a key not typed within a second shows "idle".
void operations();
