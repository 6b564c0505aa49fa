// The glyphs of code page 437, the PC's character set, as the terminal and
// the headless screens show them; the code page's table itself is the one
// of the cp437() literals (<textscreen/cp437.h>).
//
// Every one of the 256 bytes has a visible glyph: the control range shows the
// PC's pictures, 00h and FFh show as a space. unicode_to_cp437 maps a typed
// character back to its byte. For terminals without UTF-8 each byte also has
// a printable ASCII stand-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace textscreen::host {

// The glyph of `byte` as a Unicode code point; never a control character.
char32_t cp437_to_unicode(uint8_t byte);

// The byte whose glyph is `code_point`, if code page 437 has one. U+00A0
// maps to FFh, the PC's non-breaking space.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// A printable ASCII character (20h-7Eh) that looks like `byte`'s glyph.
char cp437_to_ascii(uint8_t byte);

// Appends `code_point` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

} // namespace textscreen::host
