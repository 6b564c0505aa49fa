// The screen unit's own state and operations, shared by its parts and not
// offered to programs.
#pragma once

#include "machine.h"
#include <textscreen/runtime.h>
#include <textscreen/short_string.h>

namespace textscreen::detail {

extern ServiceRegisters service_regs; // every BIOS and DOS call of the unit goes through it
extern uint8_t saved_break_state;     // DOS Ctrl-Break checking at start-up: 0 off, 1 on
extern FarAddress video_base;
extern ExitHook saved_exit_hook; // the hook that stood in exit_hook before the unit's

// Stores a character with the console's text_attribute at an absolute cell.
void put_cell(uint8_t character, uint8_t column, uint8_t row);

// The unit's answer to a failed heap allocation: 1 for every size.
int16_t heap_failure_answer(uint32_t size);

// The termination hook, and the report it draws for a non-zero exit code.
void on_program_exit();
void show_exit_report();

// Four uppercase hexadecimal digits, most significant first.
ShortString<4> hex_word(uint16_t value);

} // namespace textscreen::detail
