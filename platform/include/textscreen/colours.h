// The PC's 16 text colours and the blink bit, by name, in their own
// namespace so that a program's own `red` or `white` never meets them:
//     set_colours(colours::yellow, colours::blue);
//     put_character(1, 1, 'A', colour_attribute(colours::white, colours::red));
// or `using namespace textscreen::colours;` and the bare names. Backgrounds
// take black to light_grey (0-7). blink added to a foreground (yellow +
// blink) makes set_colours and console_set_foreground set the blink bit; in
// an attribute byte it is bit 7.
#pragma once

#include <textscreen/version.h>

#include <stdint.h>

namespace textscreen {

namespace colours {
constexpr uint8_t black = 0;
constexpr uint8_t blue = 1;
constexpr uint8_t green = 2;
constexpr uint8_t cyan = 3;
constexpr uint8_t red = 4;
constexpr uint8_t magenta = 5;
constexpr uint8_t brown = 6;
constexpr uint8_t light_grey = 7;
constexpr uint8_t dark_grey = 8;
constexpr uint8_t light_blue = 9;
constexpr uint8_t light_green = 10;
constexpr uint8_t light_cyan = 11;
constexpr uint8_t light_red = 12;
constexpr uint8_t light_magenta = 13;
constexpr uint8_t yellow = 14;
constexpr uint8_t white = 15;
constexpr uint8_t blink = 0x80;
} // namespace colours

// The attribute byte that set_colours(foreground, background) makes:
// background * 16 + (foreground AND 0Fh), bit 7 for a foreground above 15.
constexpr uint8_t colour_attribute(uint8_t foreground, uint8_t background) {
    return static_cast<uint8_t>((background * 16 + (foreground & 0x0F)) |
                                (foreground > 15 ? 0x80 : 0));
}

} // namespace textscreen
