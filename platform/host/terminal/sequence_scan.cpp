#include "sequence_scan.h"

namespace textscreen::host {
namespace {

using State = SequenceScan::State;

constexpr unsigned char esc = 0x1B;

bool is_final(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

bool is_intermediate(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}

void step(SequenceScan& s, unsigned char c) {
    switch (s.state) {
    case State::ground:
        if (c == esc) {
            s.state = State::escape;
        } else if (c >= 0xC2 && c <= 0xF4) {
            s.state = State::utf8;
            s.utf8_left = c <= 0xDF ? 1 : c <= 0xEF ? 2 : 3;
        }
        return;
    case State::escape:
        if (c == '[')
            s.state = State::csi;
        else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X')
            s.state = State::control_string;
        else if (is_intermediate(c))
            s.state = State::escape_intermediate;
        else if (c != esc)
            s.state = State::ground; // a final byte, or anything that ends it
        return;
    case State::escape_intermediate:
        if (!is_intermediate(c)) s.state = c == esc ? State::escape : State::ground;
        return;
    case State::csi:
        // Parameters and intermediates until the final byte; a control byte
        // or an Esc cancels the sequence, as a terminal takes it.
        if (is_final(c))
            s.state = State::ground;
        else if (c == esc)
            s.state = State::escape;
        else if (c < 0x20 || c > 0x7E)
            s.state = State::ground;
        return;
    case State::control_string:
        if (c == 0x07)
            s.state = State::ground;
        else if (c == esc)
            s.state = State::control_string_escape;
        return;
    case State::control_string_escape:
        s.state = c == '\\'  ? State::ground
                  : c == esc ? State::control_string_escape
                             : State::control_string;
        return;
    case State::utf8:
        if ((c & 0xC0) != 0x80) {
            s.state = State::ground; // a character cut short: this byte starts anew
            step(s, c);
        } else if (--s.utf8_left == 0) {
            s.state = State::ground;
        }
        return;
    }
}

} // namespace

void scan_output(SequenceScan* scan, std::string_view bytes) {
    for (const char c : bytes) step(*scan, static_cast<unsigned char>(c));
}

bool between_units(const SequenceScan& scan) {
    return scan.state == State::ground;
}

size_t rest_of_unit(SequenceScan scan, std::string_view rest) {
    size_t n = 0;
    while (!between_units(scan) && n < rest.size())
        step(scan, static_cast<unsigned char>(rest[n++]));
    return n;
}

} // namespace textscreen::host
