// glyphs.h, from the table of <textscreen/cp437.h>.
#include "glyphs.h"

#include <array>

#include <textscreen/cp437.h>

namespace textscreen::host {
namespace {

// The glyphs of the literal conversion's table, but 00h and FFh (the
// non-breaking space) show as a space.
constexpr std::array<char32_t, 256> make_glyphs() {
    std::array<char32_t, 256> glyphs{};
    for (int i = 0; i < 256; ++i)
        glyphs[i] = i < 0x20   ? detail::cp437_low_glyphs[i]
                    : i < 0x7F ? static_cast<char32_t>(i)
                               : detail::cp437_high_glyphs[i - 0x7F];
    glyphs[0x00] = 0x20;
    glyphs[0xFF] = 0x20;
    return glyphs;
}

constexpr std::array<char32_t, 256> glyphs = make_glyphs();

// clang-format off
// 00h-1Fh, 7Fh and 80h-FFh as ASCII; 20h-7Eh are themselves.
constexpr char ascii_low[] = " @@vo+*.o0oMFdd*><|!PS_|^v><L-^v^";
constexpr char ascii_high[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80h-9Fh
    "aiounNao?--%%!<>"                   // A0h-AFh
    "###|++++++|+++++"                   // B0h-BFh
    "++++-++++++++-++"                   // C0h-CFh
    "+++++++++++#####"                   // D0h-DFh
    "aBGpSsutFTOd8pen"                   // E0h-EFh
    "=+><()/~o..vn2# ";                  // F0h-FFh
// clang-format on
static_assert(sizeof ascii_low == 33 + 1 && sizeof ascii_high == 128 + 1);

} // namespace

char32_t cp437_to_unicode(uint8_t byte) {
    return glyphs[byte];
}

std::optional<uint8_t> unicode_to_cp437(char32_t code_point) {
    // The controls are no glyph here: their bytes show pictures.
    if (code_point < 0x20 || code_point == 0x7F) return std::nullopt;
    const int byte = detail::cp437_byte_of(code_point);
    if (byte < 0) return std::nullopt;
    return static_cast<uint8_t>(byte);
}

char cp437_to_ascii(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
    if (byte < 0x20) return ascii_low[byte];
    if (byte == 0x7F) return ascii_low[32];
    return ascii_high[byte - 0x80];
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace textscreen::host
