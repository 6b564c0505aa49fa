// Animated pictures of the emulated screen as GIF files (giflib).
//
// Frames are whole pictures of one size. The file holds each frame as the
// rectangle that changed since the one before, its unchanged pixels
// transparent, so a screen that changes in a few cells costs a few cells;
// frames equal to the one before add their time to it. Up to 255 colours
// (the screen draws 16), exactly, through one global palette. It plays in a
// loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "screen_picture.h"

namespace textscreen::host {

struct Animation {
    std::vector<Picture> frames;
    std::vector<int> hundredths; // how long each frame shows
};

// Writes `animation` (frames and hundredths of one count, at least one frame,
// each shown at least a hundredth). On failure returns false with a reason
// in `error`, if given.
bool write_gif(const Animation& animation, const char* path, std::string* error = nullptr);

// Reads a GIF back as whole frames, as a viewer shows them, with their times
// (for the checks of committed pictures). Frames equal to the one before are
// not merged.
std::optional<Animation> read_gif(const char* path, std::string* error = nullptr);

} // namespace textscreen::host
