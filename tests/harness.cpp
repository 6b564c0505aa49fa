#include "harness.h"

#include <gtest/gtest.h>

#include "console.h"
#include "runtime.h"
#include "screen_unit.h"
#include "terminal/cp437.h"

namespace harness {

namespace {

std::string glyph(uint8_t character) {
    std::string text;
    host::append_utf8(text, host::cp437_to_unicode(character));
    return text;
}

uint32_t cell_index(int column, int row, uint16_t segment, int columns = 80) {
    return static_cast<uint32_t>((segment - 0xB000) * 16 + ((row - 1) * columns + column - 1) * 2);
}

} // namespace

HeadlessResult run(void (*program)(), const PcSetup& setup) {
    HeadlessResult result = host::run_headless(program, setup);
    EXPECT_TRUE(result.ended) << "stuck=" << result.stuck << " signal=" << result.signal;
    return result;
}

std::string text_row(const PcState& state, int row, uint16_t segment, int columns) {
    std::string text;
    for (int column = 1; column <= columns; ++column)
        text += glyph(state.video[cell_index(column, row, segment, columns)]);
    return text;
}

std::string cells(const PcState& state, int column, int row, int count, uint16_t segment) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += glyph(state.video[cell_index(column + i, row, segment)]);
    return text;
}

std::string text_rows(const PcState& state, int first, int last, uint16_t segment) {
    std::string text;
    for (int row = first; row <= last; ++row) text += text_row(state, row, segment) + "\n";
    return text;
}

std::string attribute_rows(const PcState& state, int first, int last, const Legend& legend,
                           uint16_t segment) {
    std::string text;
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const auto found = legend.find(attribute_at(state, column, row, segment));
            text += found == legend.end() ? '?' : found->second;
        }
        text += '\n';
    }
    return text;
}

uint8_t character_at(const PcState& state, int column, int row, uint16_t segment) {
    return state.video[cell_index(column, row, segment)];
}

uint8_t attribute_at(const PcState& state, int column, int row, uint16_t segment) {
    return state.video[cell_index(column, row, segment) + 1];
}

std::string dos_output(const PcState& state) {
    return std::string(reinterpret_cast<const char*>(state.dos_output), state.dos_output_length);
}

void start_up() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
}

} // namespace harness
