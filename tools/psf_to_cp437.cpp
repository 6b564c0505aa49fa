// Build tool: turns a console font (PSF 1 or 2, optionally gzipped, with a
// Unicode table) into the PC's 8x16 font in code page 437 order. Each of the
// 256 bytes takes the glyph the font's table gives its code point, so the
// font's own glyph order does not matter; a font lacking any of them, or not
// 8x16, is refused. Four glyphs are then set to the VGA's own drawing (see
// vga_glyphs).
//
//   psf_to_cp437 FONT.psf[.gz] OUT.h OUT.bin
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "glyphs.h"
#include <textscreen/cp437.h>

namespace {

constexpr int kRows = 16;

// The glyphs where the VGA's font differs from the console font's drawing of
// the same character, as an emulated VGA (DOSBox 0.74, machine=svga_s3) shows
// them in mode 3, read pixel by pixel off its own screenshot of all 256 bytes:
// the hyphen one pixel longer, the zero round with a dot where the console
// font has a slashed oval, the at sign a row shorter, and the top of the
// integral sign without its last row.
struct VgaGlyph {
    uint8_t byte;
    uint8_t rows[kRows];
};
constexpr VgaGlyph vga_glyphs[] = {
    {0x2D,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {0x30,
     {0x00, 0x00, 0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3, 0xC3, 0x66, 0x3C, 0x00, 0x00, 0x00,
      0x00}},
    {0x40,
     {0x00, 0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0x00, 0x00, 0x00,
      0x00}},
    {0xF4,
     {0x00, 0x00, 0x0E, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
      0x18}},
};

struct Font {
    unsigned width = 0, height = 0;
    std::vector<std::vector<uint8_t>> glyphs; // rows, one byte per row for 8 wide
    std::map<char32_t, size_t> glyph_of;      // first glyph listed for a code point
};

bool read_all(const char* path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path, "rb"); // reads plain files as they are
    if (!f) return false;
    uint8_t buf[16384];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 character at `at` by the system's one decoder; false
// on a malformed one.
bool utf8(const std::vector<uint8_t>& d, size_t& at, size_t end, char32_t& cp) {
    const textscreen::detail::Utf8Character character =
        textscreen::detail::utf8_character(d.data() + at, end - at);
    if (character.length == 0) return false;
    cp = character.code_point;
    at += character.length;
    return true;
}

bool parse(const std::vector<uint8_t>& d, Font& font, std::string& why) {
    size_t count, bytes_per_glyph, table;
    bool psf2 = d.size() >= 32 && le32(d, 0) == 0x864AB572;
    bool has_table;
    if (psf2) {
        size_t header = le32(d, 8);
        has_table = le32(d, 12) & 1;
        count = le32(d, 16);
        bytes_per_glyph = le32(d, 20);
        font.height = le32(d, 24);
        font.width = le32(d, 28);
        table = header + count * bytes_per_glyph;
        font.glyphs.resize(count);
        if (table > d.size()) return why = "truncated", false;
        for (size_t i = 0; i < count; ++i)
            font.glyphs[i].assign(d.begin() + header + i * bytes_per_glyph,
                                  d.begin() + header + (i + 1) * bytes_per_glyph);
    } else if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        count = d[2] & 1 ? 512 : 256;
        has_table = d[2] & 6;
        font.height = d[3];
        font.width = 8;
        bytes_per_glyph = font.height;
        table = 4 + count * bytes_per_glyph;
        if (table > d.size()) return why = "truncated", false;
        font.glyphs.resize(count);
        for (size_t i = 0; i < count; ++i)
            font.glyphs[i].assign(d.begin() + 4 + i * bytes_per_glyph,
                                  d.begin() + 4 + (i + 1) * bytes_per_glyph);
    } else {
        return why = "not a PSF font", false;
    }
    if (font.width != 8 || font.height != kRows) return why = "not an 8x16 font", false;
    if (!has_table) return why = "the font has no Unicode table", false;

    // Each glyph's entry: code points, then sequences (skipped), then an end mark.
    size_t at = table;
    for (size_t g = 0; g < count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at >= d.size()) return why = "truncated Unicode table", false;
            char32_t cp;
            if (psf2) {
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    ++at;
                    in_sequence = true;
                    continue;
                }
                if (!utf8(d, at, d.size(), cp)) return why = "bad UTF-8 in the table", false;
            } else {
                if (at + 1 >= d.size()) return why = "truncated Unicode table", false;
                cp = d[at] | d[at + 1] << 8;
                at += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) {
                    in_sequence = true;
                    continue;
                }
            }
            if (!in_sequence) font.glyph_of.emplace(cp, g);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FONT.psf[.gz] OUT.h OUT.bin\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> data;
    if (!read_all(argv[1], data)) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    Font font;
    std::string why;
    if (!parse(data, font, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::vector<uint8_t> out(256 * kRows);
    for (int byte = 0; byte < 256; ++byte) {
        char32_t cp = textscreen::host::cp437_to_unicode(uint8_t(byte));
        auto found = font.glyph_of.find(cp);
        if (found == font.glyph_of.end()) {
            std::fprintf(stderr, "%s: no glyph for %02Xh (U+%04X)\n", argv[1], byte, unsigned(cp));
            return 1;
        }
        for (int r = 0; r < kRows; ++r) out[byte * kRows + r] = font.glyphs[found->second][r];
    }
    for (const VgaGlyph& glyph : vga_glyphs)
        for (int r = 0; r < kRows; ++r) out[glyph.byte * kRows + r] = glyph.rows[r];

    std::ofstream bin(argv[3], std::ios::binary);
    bin.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    std::ofstream h(argv[2]);
    h << "// The PC's 8x16 text-mode font in code page 437 order, generated at build time\n"
         "// from a console font, with the VGA's own drawing of 2Dh, 30h, 40h and F4h;\n"
         "// do not edit.\n"
         "//\n"
         "// Layout (the same 4096 bytes as the raw cp437_8x16.bin beside this header):\n"
         "// glyph of byte B = 16 bytes at B * 16, one per scan line from the top;\n"
         "// in each byte bit 7 is the leftmost pixel and bit 0 the rightmost, a set bit\n"
         "// is foreground.\n"
         "#pragma once\n\n"
         "#include <stdint.h>\n\n"
         "constexpr int cp437_font_width = 8;\n"
         "constexpr int cp437_font_height = 16;\n\n"
         "inline constexpr uint8_t cp437_font_8x16[256 * 16] = {\n";
    char line[128];
    for (int byte = 0; byte < 256; ++byte) {
        std::snprintf(line, sizeof line, "    /* %02Xh */", byte);
        h << line;
        for (int r = 0; r < kRows; ++r) {
            std::snprintf(line, sizeof line, " 0x%02X,", out[byte * kRows + r]);
            h << line;
        }
        h << "\n";
    }
    h << "};\n";
    if (!bin || !h) {
        std::fprintf(stderr, "cannot write the outputs\n");
        return 1;
    }
    return 0;
}
