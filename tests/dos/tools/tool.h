// What the small DOS tools of the tests share: their command line, read from
// the PSP, as words, numbers in decimal (decimal.h), and for the resident ones the hook of an
// interrupt vector and the ending that keeps them in memory. They run without the run time, so
// their BIOS and DOS calls (bios.h) go to the machine itself: bios_call and dos_call.
#pragma once

#include "../decimal.h"
#include "bios.h"
#include "dos.h"
#include "machine.h"

using namespace textscreen;

namespace tool {

// The command tail (PSP offset 80h: length, then the text) as a
// zero-terminated string.
inline void read_command_tail(char* text, uint8_t capacity) {
    const uint16_t psp = dos_program_segment();
    uint8_t length = machine_read_byte(psp, 0x80);
    if (length >= capacity) length = static_cast<uint8_t>(capacity - 1);
    for (uint8_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(machine_read_byte(psp, static_cast<uint16_t>(0x81 + i)));
    text[length] = 0;
}

// Moves past blanks and returns the next word, cut off at its end in place;
// an empty string when none is left.
inline char* next_word(char*& cursor) {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    char* word = cursor;
    while (*cursor != 0 && *cursor != ' ' && *cursor != '\t' && *cursor != '\r') ++cursor;
    if (*cursor != 0) *cursor++ = 0;
    return word;
}

inline uint16_t parse_number(const char* word, uint16_t base) {
    uint16_t value = 0;
    for (; *word != 0; ++word) {
        const char c = *word;
        const uint16_t digit = static_cast<uint16_t>(c >= 'a'   ? c - 'a' + 10
                                                     : c >= 'A' ? c - 'A' + 10
                                                                : c - '0');
        value = static_cast<uint16_t>(value * base + digit);
    }
    return value;
}

using ::put_decimal; // decimal.h's

constexpr InterruptCall bios_call = machine_raise_interrupt;
constexpr DosCall dos_call = machine_dos_service;

// Points interrupt `number`'s vector at `handler` (in this program's code
// segment). The vector's old value is stored in `previous` first, so the
// handler can go on to it from its first call.
inline void hook_interrupt(uint8_t number, void (*handler)(), FarAddress* previous) {
    *previous = dos_get_vector<dos_call>(number);
    dos_set_vector<dos_call>(
        number,
        FarAddress{dos_program_segment(), dos_offset(reinterpret_cast<const void*>(handler))});
}

// Ends the program, its image up to the end of .bss (counted in paragraphs
// from the PSP) kept resident.
inline void stay_resident() {
    ServiceRegisters regs{};
    dos_keep_resident<dos_call>(&regs, 0, static_cast<uint16_t>((dos_offset(__bss_end) + 15) / 16));
}

} // namespace tool
