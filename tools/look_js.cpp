// Build tool: writes look.js, the web page's copy of the look (look.h) as
// plain tables and the cursor's place as a function, so that the canvas
// draws with the very values the host's pictures use and holds no rule of
// its own.
//
//   look_js OUT.js
#include <cstdio>

#include "js_tool.h"
#include "look.h"

namespace look = textscreen::look;

namespace {

void list(FILE* out, const char* name, const char* what, int count, int (*value)(int)) {
    std::fprintf(out, "// %s\nexport const %s = [", what, name);
    for (int i = 0; i < count; ++i)
        std::fprintf(out, "%s%s%d", i ? "," : "", i % 16 ? " " : "\n  ", value(i));
    std::fprintf(out, ",\n];\n\n");
}

// An attribute's look as one number: foreground | background << 4 |
// underline << 8 | blinks << 9.
int packed(int attribute, bool monochrome) {
    const look::CellLook cell = look::cell_look(static_cast<uint8_t>(attribute), monochrome);
    return cell.foreground | cell.background << 4 | cell.underline << 8 | cell.blinks << 9;
}

void write_look(FILE* out) {
    std::fprintf(out, "// The look of the PC's text display, generated at build time from\n"
                      "// platform/look/look.h (which says what each value means); do not edit.\n"
                      "// @ts-check\n\n");
    std::fprintf(out,
                 "export const cellWidth = %d, cellHeight = %d, pictureWidth = %d, "
                 "pictureHeight = %d;\n"
                 "export const narrowColumns = %d, underlineLine = %d;\n"
                 "export const refreshMillihertz = %u, cursorBlinkFrames = %d, "
                 "characterBlinkFrames = %d;\n\n",
                 look::cell_width, look::cell_height, look::picture_width, look::picture_height,
                 look::narrow_columns, look::underline_line, look::refresh_millihertz,
                 look::cursor_blink_frames, look::character_blink_frames);
    std::fprintf(out, "// The 16 colours as 0xRRGGBB.\nexport const palette = [");
    for (int i = 0; i < 16; ++i)
        std::fprintf(out, "%s0x%06x,", i % 8 ? " " : "\n  ",
                     static_cast<unsigned>(look::palette[i]));
    std::fprintf(out, "\n];\n\n");
    list(out, "modeLook", "Each mode 00h-7Fh: 1 when it shows text, | 2 when monochrome.", 128,
         [](int mode) {
             return int(textscreen::text_mode(static_cast<uint8_t>(mode))) |
                    int(textscreen::monochrome_mode(static_cast<uint8_t>(mode))) << 1;
         });
    list(out, "colourLook",
         "Each attribute in a colour mode: foreground | background << 4 | underline << 8 |\n"
         "// blinks << 9.",
         256, [](int attribute) { return packed(attribute, false); });
    list(out, "monoLook", "Each attribute in a monochrome mode, likewise.", 256,
         [](int attribute) { return packed(attribute, true); });
    list(out, "cursorCover",
         "The cursor's lines of the 16-line cell for each BIOS shape, at first line * 64 +\n"
         "// last line (bits 0-5 of each): bit N covers line N, 0 when hidden.",
         64 * 64, [](int shape) {
             const look::CursorLines lines = look::cursor_lines(static_cast<uint8_t>(shape >> 6),
                                                                static_cast<uint8_t>(shape & 63));
             int covered = 0;
             for (int line = 0; line < look::cell_height; ++line)
                 covered |= int(look::cursor_covers(lines, line)) << line;
             return covered;
         });
    // cursor_cell, written out: a table of every position would be large for
    // one product and one bound (the canvas tests hold it to the pictures).
    std::fprintf(out,
                 "// The cell the cursor shows in, row after row from 0, or -1 for none: the CRT\n"
                 "// controller's cursor address.\n"
                 "/** @param {number} column @param {number} row @param {number} columns "
                 "@param {number} rows */\n"
                 "export function cursorCell(column, row, columns, rows) {\n"
                 "  const cell = row * columns + column;\n"
                 "  return cell < columns * rows ? cell : -1;\n"
                 "}\n");
}

} // namespace

int main(int argc, char** argv) {
    return textscreen::js_tool_main(argc, argv, write_look);
}
