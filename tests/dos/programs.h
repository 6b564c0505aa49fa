// The small programs the DOSBox tests run, over the system's public
// interface only. Each is built as a .COM of its own and, on the host, into
// the tests that compare both builds.
#pragma once

namespace textscreen {}
using namespace textscreen;

// The start order, then halt_program(42): the blue report.
void halt_with_code_program();

// The start order, then a real division by zero: the red report, a key.
void divide_by_zero_program();

// The demo's start order and banner, a fixed seed, 5000 recolourings, then
// halt_program(0): the same screen on every machine.
void cross_build_program();
constexpr unsigned cross_build_seed = 0x2468ACE1u;
constexpr int cross_build_recolourings = 5000;

// The start order, then every byte 00h-FFh through put_character,
// put_characters and INT 10h functions 09h, 0Ah and 13h (its four modes),
// windows scrolled over them by functions 06h and 07h; halts with 0.
void glyphs_program();

// The start order, a BIOS Ctrl-Break (INT 1Bh, raised in software as DOSBox
// never raises it), then a write: "^C" and the end with exit code 255.
void ctrl_break_program();

// The start order, a DOS critical error (INT 24h, raised in software) on
// drive-not-ready, then the I/O check: run-time error 152. Halts with 1
// instead if the handler did not answer "fail" (AL = 3).
void critical_error_program();

// The start order, then the argument count, each argument and one past the
// count in brackets on rows of their own, then argument 0; halts with 0.
void arguments_program();

// The BIOS video services (INT 10h functions 06h, 07h, 09h, 0Ah, 0Eh and
// 13h) with their edge cases, each in a corner of the screen; halts with 0.
void video_services_program();

// Which modes INT 10h function 00h sets, a mark for each of 00h-7Fh on
// rows 1-4, and what a mode that does not exist leaves; halts with 0.
void video_modes_program();

// DOS's buffered input (INT 21h function 0Ah), five calls with the keys
// a b x Backspace c Enter, x y z Enter, Enter, n e w Enter typed ahead, each
// echoed on its row and what it read below; halts with 0.
void buffered_input_program();

// The clock and the waits on a real clock, with the key 'k' typed ahead:
// three lines of what was seen; halts with 0.
void time_services_program();

// runtime_startup, then a write without console_startup: one line on the DOS
// console naming the missing step, the vectors put back, exit code 2.
void misuse_program();
// console_startup first, before the run time: the same, naming runtime_startup.
void misuse_before_start_program();

// DOS's file services through INT 21h with their error cases and a table of
// hostile names, each call's outcome a line of C:\LOG.TXT; halts with 0 (1
// if the log cannot be created). Standard input is to hold "hi" and Enter.
void dos_files_program();

// The run time's files: a text file written with items, appended to and read
// back by lines and numbers, a file of bytes read, sought and cut, a
// directory made, listed and removed; what it read on the screen, halts
// with 0. The drive is to be empty but for the programs.
void text_files_program();

// The run time's file errors met for real, as argument 1 names them:
// MISSING (a file not there: DOS Error 2), PAST (a read past the end: 100),
// FULL (a disk with no room left: 101), READONLY (a write-protected drive:
// 150); each ends in the error report at the check.
void file_errors_program();

// The start order, then the heap's patterns (heap.h), a line each of what
// they left in offsets and sizes that are the same on every machine; halts
// with 0.
void heap_program();
// The start order, then new and delete where they are the heap's (DOS, the
// web): a list, an array, an over-aligned object, a delete through a base;
// halts with 0.
void new_delete_program();
// The start order, then the error the first argument names: "full" (203),
// "twice" (204), "new" (203), "delete" (204), "stack" (202 on DOS): the red
// report, a key.
void heap_errors_program();
// The start order, a key, a reset of the mouse (INT 33h) and its AX,
// then a numbered line each time the pointer moves to another cell or the
// buttons change, of what functions 03h, 05h and 06h report and how often
// its handler (function 0Ch, on the buttons' presses and releases) was
// called, until 'q' ends it ('h' halts it with 3). Without a mouse: "no
// mouse", and a key ends it.
void mouse_report_program();
