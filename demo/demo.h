// The demonstration program: fills rows 1-24 with a cyan banner, then
// recolours random cells straight in video memory until a key is waiting,
// puts the start-up attribute and the cursor back and halts with 0. The key
// that stopped it stays in the keyboard buffer.
#pragma once

#include <stdint.h>

// The whole program: the start order, then the body.
void demo_program();

// The body alone (steps after the start-ups), for programs that start up
// their own way.
void demo_body();

// The body's working values: module-level, as the body keeps no locals.
extern int16_t cell_column;
extern int16_t cell_row;
extern uint8_t cell_foreground;
extern uint8_t cell_background;
extern uint8_t cell_attribute;

// The banner fill: cyan on black, the screen cleared, the line written 24 times.
void demo_fill_banner();

// One pass of the recolouring loop: three draws, one attribute store.
void recolour_one_cell();
