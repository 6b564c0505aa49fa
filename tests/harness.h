// Test harness: runs a program on a fresh headless PC in a child process and
// shows what it left as text pictures, one line per screen row.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "machine.h"
#include "runs.h"

// Tests reach the library's public and internal names without qualifying them.
namespace textscreen::detail {}
using namespace textscreen;
using namespace textscreen::detail;

namespace harness {

using host::headless_checkpoint;
using host::headless_note;
using host::HeadlessResult;
using host::PcSetup;
using host::PcState;
using host::ScriptedKey;

// Runs `program`; fails the current test if it did not end normally.
HeadlessResult run(void (*program)(), const PcSetup& setup = {});

// Row `row` (1-based) of an 80-column screen as text, characters as their
// glyphs (box drawing included), from the segment's video memory.
std::string text_row(const PcState& state, int row, uint16_t segment = 0xB800, int columns = 80);

// `count` cells of a row from `column` on, as glyphs.
std::string cells(const PcState& state, int column, int row, int count, uint16_t segment = 0xB800);

// Rows first..last, each followed by a line end.
std::string text_rows(const PcState& state, int first, int last, uint16_t segment = 0xB800);

// Rows first..last of attributes, each cell drawn as the legend's character
// for its attribute, '?' for any other.
using Legend = std::map<uint8_t, char>;
std::string attribute_rows(const PcState& state, int first, int last, const Legend& legend,
                           uint16_t segment = 0xB800);

uint8_t character_at(const PcState& state, int column, int row, uint16_t segment = 0xB800);
uint8_t attribute_at(const PcState& state, int column, int row, uint16_t segment = 0xB800);

std::string dos_output(const PcState& state);

// The BIOS word of an ordinary key, and of an extended one.
constexpr uint16_t key(char character, uint8_t scan = 0) {
    return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(character));
}
constexpr uint16_t extended_key(uint8_t scan) {
    return static_cast<uint16_t>(scan << 8);
}

inline ScriptedKey typed(uint16_t bios_key, uint32_t at_poll = 0) {
    return ScriptedKey{at_poll, bios_key, false};
}
inline ScriptedKey ctrl_break(uint32_t at_poll = 0) {
    return ScriptedKey{at_poll, 0, true};
}

// The usual start order of a program on the screen unit.
void start_up();

} // namespace harness
