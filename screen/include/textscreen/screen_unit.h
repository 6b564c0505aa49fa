// The screen unit: direct cell writes into text video memory, colours and the
// cursor shape, for programs on the PC text screen.
//
// Cells are addressed by absolute screen position (column 1-80, row from 1),
// past the console's window and cursor; a cell is a character byte and then
// its attribute byte, 160 bytes a row, from the video memory chosen at
// start-up (B000h:0000h in the monochrome modes 7 and 15, else B800h:0000h).
// Positions outside the screen are ignored.
#pragma once

#include <textscreen/version.h>

#include <stdbool.h>
#include <stdint.h>

#include <textscreen/short_string.h>

namespace textscreen {

// Records the DOS Ctrl-Break state, picks the video memory, installs the
// unit's heap-failure answer and chains the unit's exit handler. Runs once,
// after runtime_startup and console_startup.
void screen_unit_startup();

// True unless the current video mode is monochrome (7 or 15).
bool probe_colour_adapter();

// Replaces the attribute byte of one cell; its character stays.
void set_cell_attribute(uint8_t column, uint8_t row, uint8_t attribute);

// Stores `character` with `attribute` at a cell. Every byte 00h-FFh is
// stored as itself and shows its code page 437 glyph (07h is the dot, 0Ah
// the ringed circle): no control meaning, no cursor move, no scroll.
void put_character(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute);

// Stores `text` (a literal, a ShortString, a Text, any char range with
// data() and size()) from (column, row) rightwards on that row, each byte as
// put_character does. The cells past column 80 are dropped: a run never
// wraps onto the next row. A start off the screen stores nothing.
void put_characters(uint8_t column, uint8_t row, Text text, uint8_t attribute);

// text_attribute := background * 16 + (foreground AND 0Fh), blink added for a
// foreground above 15. Nothing of the previous attribute survives.
void set_colours(uint8_t foreground, uint8_t background);

// Hardware cursor off, or on with scan lines 6-7. Neither moves it.
void hide_cursor();
void show_cursor();

} // namespace textscreen
