// Where a stream of output to a terminal stands: between two of its units
// (an escape sequence, a control string, a UTF-8 character, a plain byte) or
// inside one.
//
// The front writes frames to a terminal that may take only part of a write.
// It scans what the terminal took, so that when it must give up the rest of
// a frame it still sends the bytes that finish the unit in flight: a
// terminal never receives part of a sequence followed by something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textscreen::host {

struct SequenceScan {
    enum class State : uint8_t {
        ground,
        escape,                // after Esc
        escape_intermediate,   // Esc and bytes 20h-2Fh, until a final byte
        csi,                   // Esc [ and its parameters, until a final byte
        control_string,        // OSC, DCS, APC, PM, SOS: until BEL or Esc backslash
        control_string_escape, // an Esc inside a control string
        utf8,                  // inside a multi-byte character
    };
    State state = State::ground;
    uint8_t utf8_left = 0; // continuation bytes still to come
};

// Moves the scan over `bytes`.
void scan_output(SequenceScan* scan, std::string_view bytes);

// Whether the bytes scanned so far end between two units.
bool between_units(const SequenceScan& scan);

// How many bytes at the front of `rest` finish the unit the scan is inside
// (0 when it is between units). All of `rest` when it does not finish it.
size_t rest_of_unit(SequenceScan scan, std::string_view rest);

} // namespace textscreen::host
