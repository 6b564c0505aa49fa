// The emulated PC's screen as a picture, and PNG files of it.
//
// Each text cell is drawn 8x16 pixels with the PC's code page 437 font in the
// exact CGA colours (attribute bits 0-3 foreground, 4-6 background, bit 7
// blink). Blinking text is shown in its visible phase, and so is the cursor.
// Mode 7 draws the MDA's attributes: normal, bright, underline, reverse and
// invisible, in grey and white on black. A 40-column mode is drawn at the
// width of an 80-column one, each pixel doubled, as a monitor shows it. The
// cursor covers the scan lines set for it, counted in the adapter's own cell
// (8 lines in colour modes, 14 in mode 7) and scaled to the 16-pixel cell; a
// first line after the last one draws the 6845's two-part cursor; bit 5 of the
// first line, or a cursor off the screen, hides it. A graphics mode, which the
// PC does not show, draws black.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front.h"
#include "pc.h"

namespace textscreen::host {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row after row from the top-left
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

constexpr int cell_width = 8;   // pixels of a cell in an 80-column mode
constexpr int cell_height = 16; // and in any mode

// What the display showed in `state`: its mode's page 0, size and cursor.
ScreenImage screen_of(const PcState& state);

// The screen as pixels: 640 wide, 16 rows of pixels a text row.
Picture draw_screen(const ScreenImage& screen);

// Writes `picture` as an 8-bit RGB PNG (libpng). On failure returns false
// with a reason in `error`, if given.
bool write_png(const Picture& picture, const char* path, std::string* error = nullptr);

// Reads any PNG back as RGB pixels (for the checks of committed pictures).
std::optional<Picture> read_png(const char* path, std::string* error = nullptr);

// The picture of the screen in `state`, written to `path` as a PNG: what a
// test writes next to its output when a screen expectation fails.
bool write_screen_png(const PcState& state, const char* path, std::string* error = nullptr);
bool write_screen_png(const ScreenImage& screen, const char* path, std::string* error = nullptr);

} // namespace textscreen::host
