// The emulated PC's screen as a picture, and PNG files of it.
//
// Each text cell is drawn 8x16 pixels with the PC's code page 437 font, as a
// VGA shows it (look.h): its colours, the monochrome modes' palette and
// underline, 40-column modes at the width of an 80-column one with each pixel
// doubled, and the cursor on the lines the VGA's BIOS makes of the shape the
// BIOS data area holds (bit 5 of the first line, or a cursor off the screen,
// hides it). Blinking text and the cursor are drawn in the phase asked for,
// by default the one that shows both. A graphics mode, which the PC does not
// show, draws black.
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

constexpr int cell_width = 8;   // pixels of a cell in an 80-column mode (look.h)
constexpr int cell_height = 16; // and in any mode

// Which of the display's blink phases a picture shows (look.h).
struct DisplayPhase {
    bool cursor_shown = true;
    bool blinking_shown = true; // characters with attribute bit 7
};

// The screen as pixels: 640 wide, 16 rows of pixels a text row. The second
// form draws into `picture`, its storage kept for the next.
Picture draw_screen(const ScreenImage& screen, DisplayPhase phase = {});
void draw_screen(const ScreenImage& screen, Picture* picture, DisplayPhase phase = {});

// The size draw_screen gives `screen`, and the colours it may use (each cell's
// foreground and background, black for a graphics mode), added to `colours`
// in the order they first come, each once.
void screen_picture_size(const ScreenImage& screen, int* width, int* height);
void add_screen_colours(const ScreenImage& screen, std::vector<uint32_t>* colours);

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
