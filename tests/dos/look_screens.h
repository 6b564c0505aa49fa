// The screens the look's comparison with a VGA shows: each is built as a
// .COM, as a web page's program and on the host, draws straight into video
// memory through the BIOS's modes and cursor, and then waits for a key so
// that the screen stays while it is pictured. They take no start order: the
// BIOS alone sets the mode, the cursor and the cells.
#pragma once

#include <stdint.h>

// Every byte 00h-FFh in each of the glyph attributes, 256 cells a group
// from the starts of rows 1, 5, 9, ...; the cursor in the mode's own shape
// at the start of row 25.
void look_glyphs_program();
constexpr uint8_t look_glyph_attributes[6] = {0x07, 0x1F, 0x2E, 0x4C, 0x70, 0x08};

// All 256 attributes: row 1 + H holds attributes H0h-HFh, five cells each
// (the two hex digits, a shade, a letter with a descender, a blank); the
// cursor as a block at column 61 of row 20.
void look_attributes_program();

// Mode 7: the attribute table, then every byte in 07h from row 18; the
// cursor in the mode's shape at the start of row 25.
void look_mode7_program();

// Mode 1 (40 columns of colour): every byte in 07h from row 1, then two
// cells (a shade, a letter) of each attribute 00h-FFh from row 8, 16 rows of
// 16; the cursor in the mode's shape at the start of row 25.
void look_forty_program();

// Two cursors a VGA draws unlike the CGA's rules: over every byte in 07h
// from row 1, (1) a shape whose last line is 0 with its first above it
// (INT 10h function 01h, CX = 0700h), which the VGA does not draw, at column
// 11 of row 6; (2) the mode's shape set past the row's end (column 85 of row
// 3, 0-based), which the VGA draws at its CRT controller's address: column 5
// of row 4.
void look_cursor_wrapped_program();
void look_cursor_past_row_program();
