// The look of the PC's text display, as a VGA shows it: the one description
// the terminal renderer, the PNG pictures and the web page's canvas take (the
// canvas through look.js, which is generated from this header at build time).
//
// Geometry. Every text mode is shown as 25 rows of cells 16 pixels high, 640
// pixels wide: 8 pixels a cell in the 80-column modes, each pixel doubled in
// the 40-column modes (0 and 1), as the VGA scans them. Mode 7 uses the same
// 8x16 cells and font: the VGA shows it in its 16-line cells, not the MDA's 14.
// A real VGA clocks 9 pixels a cell in modes 0-3 and 7 (the ninth blank, or a
// copy of the eighth for C0h-DFh); the ninth column is left out, as the
// emulated VGA the pictures are compared with leaves it out.
//
// Colours. Attribute bits 0-3 are the foreground, 4-6 the background and bit 7
// blinks, in the VGA's default palette of 16 colours. In the monochrome modes
// (7 and 0Fh, monochrome_mode of video_modes.h) the VGA maps the same bits through its monochrome
// palette: foreground 0 black, 1-8 normal (grey), 9-15 bright (white); background 0 black, 1-7
// normal; a foreground of 1 on background 0 is underlined, on the cell's last line. The monochrome
// colours are palette entries 0, 7 and 15.
//
// Cursor. The BIOS keeps the cursor's first and last line in the CGA's 8-line
// terms; a VGA, whose cells are 16 lines high, draws what its BIOS makes of
// them (cursor_lines). Bit 5 of the first line hides it. Where it shows is
// the CRT controller's cursor address, row x columns + column (cursor_cell).
//
// Time. The VGA refreshes 400-line text at 70.086 Hz. One frame counter drives
// both blinks: the cursor shows in frames 0-7 of every 16, blinking characters
// in frames 0-15 of every 32, so the four phases follow in the order
// (cursor, text) shown-shown, hidden-shown, shown-hidden, hidden-hidden.
#pragma once

#include <stdint.h>

#include <textscreen/video_modes.h> // which modes show text, which are monochrome

namespace textscreen::look {

constexpr int cell_width = 8;       // pixels of a cell in an 80-column mode
constexpr int cell_height = 16;     // pixels, and the VGA's font lines, in every text mode
constexpr int picture_width = 640;  // pixels of every text mode
constexpr int picture_height = 400; // 25 rows
constexpr int narrow_columns = 40;  // a mode this narrow doubles every pixel

constexpr int pixel_repeat(int columns) {
    return columns <= narrow_columns ? 2 : 1;
}

// The VGA's default text palette as 0xRRGGBB: the CGA's colours.
constexpr uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr uint8_t mono_black = 0, mono_normal = 7, mono_bright = 15; // palette entries

// The line of a cell the monochrome underline covers.
constexpr int underline_line = 15;

// How a cell's attribute shows: palette entries, underline, and whether the
// foreground blinks (the background then has only bits 4-6).
struct CellLook {
    uint8_t foreground, background;
    bool underline, blinks;
};

constexpr CellLook cell_look(uint8_t attribute, bool monochrome) {
    const bool blinks = (attribute & 0x80) != 0;
    const uint8_t foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
    if (!monochrome) return {foreground, background, false, blinks};
    const uint8_t mono_foreground = foreground == 0   ? mono_black
                                    : foreground <= 8 ? mono_normal
                                                      : mono_bright;
    return {mono_foreground, background == 0 ? mono_black : mono_normal, (attribute & 0x77) == 0x01,
            blinks};
}

// The lines of a `height`-line cell that the cursor covers, from the BIOS's
// first and last line (bits 0-4; bit 5 of the first hides it). `first` after
// `last` wraps round the cell's bottom, as the CGA's 6845 draws it; past the
// cell's bottom nothing is drawn. Cells of more than 8 lines get what the
// VGA's BIOS makes of the CGA's values (measured on an emulated VGA, every
// shape of lines 0-15): a shape that ends in the cell's top four lines is
// kept; one that starts there runs to the bottom; a wrapped one becomes its
// last line down to the bottom, but one that ends on line 0 is left as it
// is, and the VGA, which does not wrap, draws none; one of four lines or more
// is the bottom half; any other keeps its length and ends on the last line
// but one.
struct CursorLines {
    bool shown;
    uint8_t first, last;  // first part: lines first..last
    bool wraps;           // and a second part, from line 0 ...
    uint8_t wrapped_last; // ... to this one
};

constexpr CursorLines cursor_lines(uint8_t start, uint8_t end, int height = cell_height) {
    if (start & 0x20) return {false, 0, 0, false, 0};
    start &= 0x1F;
    end &= 0x1F;
    const auto bottom = static_cast<uint8_t>(height - 1);
    if (height > 8) {
        if (start > end) {
            if (end == 0) return {false, 0, 0, false, 0};
            start = end;
            end = bottom;
        } else if (end <= 3) {
        } else if (start <= 2) {
            end = bottom;
        } else if (end - start >= 3) {
            start = static_cast<uint8_t>(height / 2);
            end = bottom;
        } else {
            const int length = end - start;
            end = static_cast<uint8_t>(height - 2);
            start = static_cast<uint8_t>(end - length);
        }
    }
    if (start > end) return {true, start, bottom, true, end < bottom ? end : bottom};
    if (start > bottom) return {false, 0, 0, false, 0};
    return {true, start, end < bottom ? end : bottom, false, 0};
}

// The cell the cursor shows in, counted row after row from 0, for the
// BIOS's position `column`, `row` (0-based) on a screen of `columns` x `rows`;
// -1 for none. The CRT controller's cursor address is row x columns +
// column: a column past the row's end shows on a later row (column 85 of row
// 3 in 80 columns is column 5 of row 4), and an address past the screen's
// last cell shows nowhere.
constexpr int cursor_cell(int column, int row, int columns, int rows) {
    const int cell = row * columns + column;
    return cell < columns * rows ? cell : -1;
}

// Whether line `line` of a cell is covered by the cursor.
constexpr bool cursor_covers(const CursorLines& lines, int line) {
    return lines.shown && ((line >= lines.first && line <= lines.last) ||
                           (lines.wraps && line <= lines.wrapped_last));
}

// The display's time: frames of the VGA's refresh, and which of them show the
// cursor and the blinking characters.
constexpr uint32_t refresh_millihertz = 70086;
constexpr int cursor_blink_frames = 16;    // a period: shown, then hidden, half each
constexpr int character_blink_frames = 32; // likewise

constexpr bool cursor_shown_in(uint32_t frame) {
    return frame % cursor_blink_frames < cursor_blink_frames / 2;
}
constexpr bool blinking_shown_in(uint32_t frame) {
    return frame % character_blink_frames < character_blink_frames / 2;
}

} // namespace textscreen::look
