// Turns the emulated PC's screen into the bytes that show it on a terminal.
//
// render_frame is pure: given what was last drawn (or nothing), the screen to
// show and the terminal's capabilities, it returns the bytes that bring the
// terminal from the one to the other, redrawing only cells whose look changed.
// The screen sits at the terminal's top-left and is clipped to its size; no
// write ever wraps or scrolls, and no byte of video memory reaches the
// terminal other than as its glyph's printable bytes. At the end of a frame
// the terminal cursor is at the emulated cursor, shown or hidden like it.
// The bytes that hand the terminal back and that turn its mouse reports on
// and off are made here too.
#pragma once

#include "pc_requests.h"

#include <optional>
#include <string>
#include <vector>

namespace textscreen::host {

enum class ColorMode {
    none,      // no colours: attributes as bold and reverse only
    ansi8,     // 8 colours, bright foregrounds as bold
    ansi16,    // 16 colours
    xterm256,  // nearest colour of the xterm 256-colour palette
    truecolor, // exact 24-bit colours
};

// What the renderer needs to know of a terminal. Sequences with parameters
// are expanded in advance so that rendering needs no terminfo state.
struct TerminalCaps {
    int columns = 80; // the terminal's actual size
    int rows = 25;
    bool utf8 = true; // glyphs as UTF-8, else as ASCII stand-ins
    ColorMode colors = ColorMode::ansi16;
    bool auto_margins = true;           // am: writing the last column wraps
    bool eat_newline_glitch = false;    // xenl: ...but only at the next character
    std::vector<std::string> cursor_to; // cup, [row * max_columns + column]
    std::string clear;                  // clear: erase the screen
    std::string hide_cursor;            // civis
    std::string show_cursor;            // cnorm
    std::string bell;                   // bel
    std::string scroll_forward = "\n";  // ind: at the last row, scrolls up a line
    std::string block_cursor;           // Ss(1), empty when the terminal has no Ss
    std::string underline_cursor;       // Ss(3)
    std::string reset_cursor_shape;     // Se
    std::string sync_begin;             // Sync(1), empty when the terminal has no Sync
    std::string sync_end;               // Sync(0)
    bool reports_mouse = false;         // in xterm's SGR form (terminfo_caps.h says when)

    const std::string& move(int row, int column) const {
        return cursor_to[static_cast<size_t>(row * max_columns + column)];
    }
};

// Capabilities of an ANSI terminal (xterm-like sequences), for tests and as
// the base that terminfo refines.
TerminalCaps ansi_caps(int columns, int rows, ColorMode colors);

// The bytes that bring the terminal from `previous` (what was drawn, or
// nullptr for nothing known) to `next`. With `full_redraw`, or when the mode
// changed, the screen is cleared and every cell drawn; `previous` still
// counts for the bells.
std::string render_frame(const ScreenImage* previous, const ScreenImage& next,
                         const TerminalCaps& caps, bool full_redraw = false);

// The first terminal row below everything `image` leaves visible on the
// terminal: below the last row holding a glyph, or a background other than
// black (a blank that shows nothing does not count). Only the part that fits
// the terminal counts; caps.rows when that part reaches the terminal's last
// row, 0 when nothing shows.
int first_free_row(const ScreenImage& image, const TerminalCaps& caps);

// Where a program that ends, or stops, leaves the terminal's cursor, so that
// what the shell writes next covers nothing of the picture: column 1 of the
// first free row, or of the row above it followed by a line feed, which
// scrolls the terminal when the picture reaches its last row.
struct HandBack {
    int row;        // 0-based, below max_rows
    bool line_feed; // after moving to column 1 of `row`
};
HandBack hand_back_at(const ScreenImage& image, const TerminalCaps& caps);

// The bytes of hand_back_at, after an SGR reset: the row a line feed brings
// in has the terminal's own colours.
std::string render_hand_back(const ScreenImage& image, const TerminalCaps& caps);

// SGR 0, the cursor shown with the terminal's own shape: what a program that
// ends leaves behind.
std::string render_restore(const TerminalCaps& caps);

// What the terminal reports of its mouse, always in xterm's SGR encoding
// (mode 1006): nothing, presses and releases with motion while a button is
// held (modes 1000 and 1002), or any motion too (1003).
enum class MouseReporting { off, buttons, motion };
// The bytes that take the terminal from reporting `from` to reporting `to`.
// Modes 1000, 1002 and 1003 are one setting in xterm and tmux, which any of
// them turning off turns off whole: the way down sets what stays again. The
// way off turns every one off, whatever `from` says.
std::string render_mouse_reporting(MouseReporting from, MouseReporting to);

// The colour of PC attribute colour `index` (0-15) as 0xRRGGBB.
uint32_t cga_rgb(int index);

// The xterm 256-colour palette entry (16-255) nearest to `rgb`.
int nearest_xterm256(uint32_t rgb);

} // namespace textscreen::host
