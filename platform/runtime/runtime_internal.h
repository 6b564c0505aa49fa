// What the run time shares with the console and the screen unit, and not
// with programs: standard input and output as the run time holds them,
// whether runtime_startup has run, and the ending for a library used the
// wrong way. Of the layers above the run time, only the console and the
// screen unit add this folder.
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
