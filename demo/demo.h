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

// The body's working values, module-level. Through the loop the generator's
// state and the pass's values ride in locals; these hold the last pass's
// values once the loop ends (cell_row: the banner's count, 24, if none ran).
extern int16_t cell_column;
extern int16_t cell_row;
extern uint8_t cell_foreground;
extern uint8_t cell_background;
extern uint8_t cell_attribute;

// The banner fill: cyan on black, the screen cleared, the line written 24 times.
void demo_fill_banner();

// The body's steps before its loop: the banner, the generator seeded from
// the clock, the cursor hidden. Where programs that time or picture the loop
// begin, after the start order.
void demo_before_loop();

// One pass of the recolouring loop on the generator's state `seed`: three
// draws, one attribute store; returns the state after the draws.
uint32_t recolour_one_cell(uint32_t seed);

// The loop: passes from random_seed until a key waits, the state stored back
// into random_seed at the end (the poll neither reads nor writes it).
void recolour_until_key();
