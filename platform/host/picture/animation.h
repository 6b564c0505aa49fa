// Animated pictures of the emulated screen as GIF files (giflib).
//
// Frames are whole pictures of one size, given all at once or one after the
// other. The file holds each frame as the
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

struct GifFileType; // giflib's

namespace textscreen::host {

struct Animation {
    std::vector<Picture> frames;
    std::vector<int> hundredths; // how long each frame shows
};

// Writes `animation` (frames and hundredths of one count, at least one frame,
// each shown at least a hundredth). On failure returns false with a reason
// in `error`, if given.
bool write_gif(const Animation& animation, const char* path, std::string* error = nullptr);

// A GIF written a frame at a time, as write_gif writes the same frames, for
// animations too long to hold: it keeps the frame written last and the one
// waiting for its time (an equal frame adds its time to it), never more.
// Every call after a failure fails too; a file not finished is removed.
class GifStream {
  public:
    GifStream() = default;
    ~GifStream();
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    // A file of frames of `width` x `height` pixels, of `colours` only (at
    // most 255, each once).
    bool open(const char* path, int width, int height, const std::vector<uint32_t>& colours,
              std::string* error = nullptr);
    // The next frame, of the size opened, shown `hundredths` (at least one).
    bool add(const Picture& frame, int hundredths, std::string* error = nullptr);
    // Writes the frame waiting and closes the file: false, the file removed,
    // if anything failed or no frame came.
    bool finish(std::string* error = nullptr);

  private:
    bool fail(std::string* error, const std::string& why);
    bool write_pending();

    GifFileType* gif_ = nullptr;
    std::string path_, failure_;
    int width_ = 0, height_ = 0, transparent_ = 0;
    std::vector<uint32_t> colours_; // sorted, with each one's index in the palette
    std::vector<uint8_t> indexes_;
    Picture written_, pending_; // empty until there is one
    int pending_hundredths_ = 0;
    std::vector<uint8_t> line_;
};

// Reads a GIF back as whole frames, as a viewer shows them, with their times
// (for the checks of committed pictures). Frames equal to the one before are
// not merged.
std::optional<Animation> read_gif(const char* path, std::string* error = nullptr);

} // namespace textscreen::host
