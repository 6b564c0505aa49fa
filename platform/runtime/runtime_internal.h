// What the run time shares with the console and the screen unit, and not
// with programs: standard input and output as the run time holds them,
// whether runtime_startup has run, and the ending for a library used the
// wrong way, and the reading of a whole number that the console's number
// read shares with the text files'; and between the run time's own files,
// the heap's start-up. Of the layers above the run time, only the console
// and the screen unit add this folder.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen::detail {

// Standard input and output. The console takes them over by installing its
// own close procedures; the ending closes each once (input first), handing
// pending output to its owner.
struct StandardFile {
    void (*close)();
};
extern StandardFile standard_input;
extern StandardFile standard_output;

bool runtime_has_started();

// A whole number in decimal, its word's bytes taken one at a time: a sign
// first (optional), then digits. Zero at the start of a word.
struct NumberWord {
    unsigned long long magnitude;
    bool negative, digits, malformed, started;
};
void number_word_take(NumberWord& word, uint8_t byte);
// The word's magnitude, or false when it is no number or is past `largest`
// (`largest_negative` for a negative one).
bool number_word_value(const NumberWord& word, unsigned long long largest,
                       unsigned long long largest_negative, unsigned long long* magnitude);

// Lays the heap out afresh in the machine's memory: every block free.
void heap_startup();

// The status of a process ended by refuse.
constexpr uint8_t misuse_status = 2;

// Ends the program at once, without its termination chain, after one line
// "textscreen: " followed by the texts, which the machine shows
// (machine_show_refusal). The interrupt vectors the run time took are put
// back first.
[[noreturn]] void refuse(const char* what, const char* more = "", const char* rest = "",
                         const char* tail = "");
// "textscreen: OPERATION before STEP", with the start order that would have run it.
[[noreturn]] void refuse_before(const char* operation, const char* step);

} // namespace textscreen::detail
