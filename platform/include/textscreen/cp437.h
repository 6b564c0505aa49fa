// Code page 437 literals from UTF-8 source: cp437("╔═╗ Menu") is, at
// compile time, the ShortString of the bytes the PC shows as those glyphs
// (C9h CDh BBh 20h 4Dh ...). It is usable in constant data:
//     constexpr auto title = cp437(" Résumé ");
//     console_write(cp437("╚═╝"));  assign(frame_chars, cp437("┌─┐└┘│"));
// A character code page 437 lacks (or text that is not UTF-8) fails to
// compile, pointing at the literal's line: the conversion would call
// no_such_character_in_code_page_437 or text_is_not_utf8.
//
// The length is the literal's character count, at most 255 (more fail to
// compile: text_is_longer_than_255_characters); the capacity is its byte
// count, at most 255, so a title of 250 box-drawing characters (750 bytes of
// UTF-8) fits. Controls (U+0000-U+001F, U+007F) stay themselves, so "\a" and "\r\n"
// keep their meaning in a write; the pictures the PC shows for the control
// bytes (☺ ♥ ♪ ► ...) and ⌂ give those bytes; U+00A0 gives FFh.
#pragma once

#include <textscreen/version.h>

#include <stddef.h>
#include <stdint.h>

#include <textscreen/short_string.h>

namespace textscreen {

namespace detail {

// clang-format off
// The glyphs of bytes 01h-1Fh and 7Fh-FFh, as Unicode code points.
constexpr char16_t cp437_low_glyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t cp437_high_glyphs[129] = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
// clang-format on

// Not constexpr: a constant evaluation that reaches one of them fails, and
// the compiler names it in its message.
void no_such_character_in_code_page_437();
void text_is_not_utf8();
void text_is_longer_than_255_characters();

// The byte whose glyph is `code_point`; -1 if code page 437 has none.
constexpr int cp437_byte_of(char32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F) return static_cast<int>(code_point);
    if (code_point < 0x7F) return static_cast<int>(code_point);
    for (int i = 1; i < 32; ++i)
        if (cp437_low_glyphs[i] == code_point) return i;
    for (int i = 0; i < 129; ++i)
        if (cp437_high_glyphs[i] == code_point) return 0x7F + i;
    return -1;
}

// The character at the front of `text` (`size` bytes, at least 1): its code
// point and its length in bytes. Length 0 where those bytes are not UTF-8:
// a byte that starts no character, a form longer than the shortest (C0 80
// for NUL), a surrogate (U+D800-U+DFFF), a code point past U+10FFFF, or a
// character that `size` cuts short (cut_short then says so: more bytes may
// complete it). The one decoder of UTF-8 in the system.
struct Utf8Character {
    char32_t code_point;
    size_t length;
    bool cut_short;
};
template <typename Unit> constexpr Utf8Character utf8_character(const Unit* text, size_t size) {
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1, false};
    // C0 and C1 could only start overlong forms, F5-FF code points past U+10FFFF.
    const size_t extra = lead < 0xC2 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : 0;
    if (extra == 0) return {0, 0, false};
    // The second byte's range refuses the rest: E0 and F0 overlong, ED
    // surrogates, F4 past U+10FFFF.
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    char32_t code_point = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        if (k >= size) return {0, 0, true};
        const uint8_t next = static_cast<uint8_t>(text[k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {0, 0, false};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, extra + 1, false};
}

// The capacity of a literal of `bytes` bytes: every character takes one.
constexpr uint8_t cp437_capacity(size_t bytes) {
    return static_cast<uint8_t>(bytes < 255 ? bytes : 255);
}

// UTF-8 bytes to code page 437 bytes; stops at the first zero byte.
template <typename Unit, size_t Size>
consteval ShortString<cp437_capacity(Size - 1)> cp437_from_utf8(const Unit (&utf8)[Size]) {
    ShortString<cp437_capacity(Size - 1)> result{};
    size_t i = 0;
    while (i + 1 < Size && utf8[i] != 0) {
        const Utf8Character character = utf8_character(utf8 + i, Size - 1 - i);
        if (character.length == 0) text_is_not_utf8();
        i += character.length;
        const int byte = cp437_byte_of(character.code_point);
        if (byte < 0) no_such_character_in_code_page_437();
        if (result.length == cp437_capacity(Size - 1)) text_is_longer_than_255_characters();
        result.text[result.length++] = static_cast<uint8_t>(byte);
    }
    return result;
}

} // namespace detail

template <size_t Size>
consteval ShortString<detail::cp437_capacity(Size - 1)> cp437(const char (&utf8)[Size]) {
    return detail::cp437_from_utf8(utf8);
}
template <size_t Size>
consteval ShortString<detail::cp437_capacity(Size - 1)> cp437(const char8_t (&utf8)[Size]) {
    return detail::cp437_from_utf8(utf8);
}

// UTF-8 text to code page 437 as the program runs, by the rule of the
// program's arguments: a character code page 437 lacks, and each byte that
// is not UTF-8 (utf8_character's rule, the literals'), becomes '?';
// controls stay themselves. Writes at most `capacity` bytes to `out` and
// gives how many it wrote.
inline size_t utf8_to_cp437(Text utf8, uint8_t* out, size_t capacity) {
    size_t written = 0;
    for (size_t i = 0; i < utf8.length && written < capacity;) {
        const detail::Utf8Character character =
            detail::utf8_character(utf8.bytes + i, utf8.length - i);
        int byte = '?';
        if (character.length == 0) {
            ++i;
        } else {
            i += character.length;
            byte = detail::cp437_byte_of(character.code_point);
            if (byte < 0) byte = '?';
        }
        out[written++] = static_cast<uint8_t>(byte);
    }
    return written;
}

// The same into a short string: the first 255 characters.
inline String255 utf8_to_cp437(Text utf8) {
    String255 result{};
    result.length = static_cast<uint8_t>(utf8_to_cp437(utf8, result.text, sizeof result.text));
    return result;
}

} // namespace textscreen
