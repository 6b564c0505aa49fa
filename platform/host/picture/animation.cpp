// animation.h: GIF files written whole or a frame at a time, and read back.
#include "animation.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

namespace textscreen::host {
namespace {

constexpr int max_side = 65535; // a GIF's sizes are 16-bit

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

struct Rectangle {
    int left, top, width, height;
};

// The smallest rectangle holding every pixel that differs; empty if none.
Rectangle changed(const Picture& before, const Picture& now) {
    int left = now.width, top = now.height, right = -1, bottom = -1;
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x)
            if (before.at(x, y) != now.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

GifStream::~GifStream() {
    if (gif_) {
        int ignored;
        EGifCloseFile(gif_, &ignored);
        std::remove(path_.c_str());
    }
}

bool GifStream::fail(std::string* error, const std::string& why) {
    if (failure_.empty()) failure_ = why;
    if (gif_) {
        int ignored;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
        std::remove(path_.c_str());
    }
    return host::fail(error, failure_);
}

bool GifStream::open(const char* path, int width, int height, const std::vector<uint32_t>& colours,
                     std::string* error) {
    if (gif_ || !failure_.empty()) return fail(error, "a GIF stream is opened once");
    path_ = path;
    if (width <= 0 || height <= 0 || width > max_side || height > max_side)
        return fail(error, "a GIF is 1 to 65535 pixels a side");
    if (colours.size() > 255) return fail(error, "a GIF holds at most 255 colours");
    width_ = width;
    height_ = height;
    // Looked up sorted; each keeps its place in the palette.
    std::vector<std::pair<uint32_t, uint8_t>> sorted;
    for (size_t i = 0; i < colours.size(); ++i)
        sorted.emplace_back(colours[i], static_cast<uint8_t>(i));
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [rgb, i] : sorted) {
        if (!colours_.empty() && colours_.back() == rgb)
            return fail(error, "a colour given twice for a GIF");
        colours_.push_back(rgb);
        indexes_.push_back(i);
    }
    transparent_ = static_cast<int>(colours.size());
    int map_size = 2;
    while (map_size < transparent_ + 1) map_size *= 2;
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(map_size, nullptr), GifFreeMapObject);
    if (!map) return fail(error, "no memory for a palette");
    for (int i = 0; i < map_size; ++i) map->Colors[i] = GifColorType{0, 0, 0};
    for (size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = GifColorType{static_cast<GifByteType>(colours[i] >> 16),
                                      static_cast<GifByteType>(colours[i] >> 8),
                                      static_cast<GifByteType>(colours[i])};

    // Opened here: giflib's own open makes the file readable by its owner only.
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return fail(error, std::string(path) + ": " + std::strerror(errno));
    int code = 0;
    gif_ = EGifOpenFileHandle(file, &code);
    if (!gif_) {
        close(file);
        std::remove(path);
        return fail(error, std::string(path) + ": " + gif_error(code));
    }
    EGifSetGifVersion(gif_, true);
    bool written = EGifPutScreenDesc(gif_, width, height, 8, 0, map.get()) == GIF_OK;
    // Played in a loop, for ever.
    static const char application[] = "NETSCAPE2.0";
    static const unsigned char loop[3] = {1, 0, 0};
    written = written && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 11, application) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK &&
              EGifPutExtensionTrailer(gif_) == GIF_OK;
    if (!written) return fail(error, path_ + ": " + gif_error(gif_->Error));
    line_.assign(static_cast<size_t>(width), 0);
    return true;
}

// The pending frame, as the rectangle that changed since the one written
// before it, its unchanged pixels transparent.
bool GifStream::write_pending() {
    const Picture& frame = pending_;
    const Picture* before = written_.pixels.empty() ? nullptr : &written_;
    const Rectangle area = before ? changed(*before, frame) : Rectangle{0, 0, width_, height_};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = pending_hundredths_;
    control.TransparentColor = before ? transparent_ : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool written = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                   EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false,
                                    nullptr) == GIF_OK;
    if (!written) return fail(nullptr, path_ + ": " + gif_error(gif_->Error));
    uint32_t last_rgb = 0;
    uint8_t last_index = 0;
    bool known = false;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const uint32_t rgb = frame.at(x, y);
            uint8_t& out = line_[static_cast<size_t>(x - area.left)];
            if (before && before->at(x, y) == rgb) {
                out = static_cast<uint8_t>(transparent_);
                continue;
            }
            if (!known || rgb != last_rgb) {
                const auto found = std::lower_bound(colours_.begin(), colours_.end(), rgb);
                if (found == colours_.end() || *found != rgb)
                    return fail(nullptr, "a frame has a colour outside the GIF's palette");
                last_rgb = rgb;
                last_index = indexes_[static_cast<size_t>(found - colours_.begin())];
                known = true;
            }
            out = last_index;
        }
        if (EGifPutLine(gif_, line_.data(), area.width) != GIF_OK)
            return fail(nullptr, path_ + ": " + gif_error(gif_->Error));
    }
    // The frame written becomes the one before; its storage is the next's.
    std::swap(written_, pending_);
    return true;
}

bool GifStream::add(const Picture& frame, int hundredths, std::string* error) {
    if (!gif_) return fail(error, failure_.empty() ? "a GIF stream not open" : failure_);
    if (frame.width != width_ || frame.height != height_ ||
        frame.pixels.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_))
        return fail(error, "the frames of an animation are of one size");
    const int time = std::clamp(hundredths, 1, 65535);
    // Runs of equal frames become one, shown for all of their times.
    if (!pending_.pixels.empty() && frame.pixels == pending_.pixels) {
        pending_hundredths_ = std::min(pending_hundredths_ + time, 65535);
        return true;
    }
    if (!pending_.pixels.empty() && !write_pending()) return fail(error, failure_);
    pending_.width = frame.width;
    pending_.height = frame.height;
    pending_.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    pending_hundredths_ = time;
    return true;
}

bool GifStream::finish(std::string* error) {
    if (!gif_) return fail(error, failure_.empty() ? "a GIF stream not open" : failure_);
    if (pending_.pixels.empty())
        return fail(error, "an animation needs frames, each with its time");
    if (!write_pending()) return fail(error, failure_);
    int code = 0;
    const bool closed = EGifCloseFile(gif_, &code) == GIF_OK;
    gif_ = nullptr;
    if (!closed) {
        std::remove(path_.c_str());
        return fail(error, path_ + ": " + gif_error(code));
    }
    return true;
}

bool write_gif(const Animation& animation, const char* path, std::string* error) {
    const std::vector<Picture>& frames = animation.frames;
    if (frames.empty() || frames.size() != animation.hundredths.size())
        return fail(error, "an animation needs frames, each with its time");
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0 || width > max_side || height > max_side)
        return fail(error, "a GIF is 1 to 65535 pixels a side");
    for (const Picture& frame : frames)
        if (frame.width != width || frame.height != height ||
            frame.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
            return fail(error, "the frames of an animation are of one size");
    // The palette in the order the colours first appear.
    std::vector<uint32_t> colours;
    std::unordered_set<uint32_t> seen;
    for (const Picture& frame : frames)
        for (const uint32_t rgb : frame.pixels)
            if (seen.insert(rgb).second) {
                if (colours.size() == 255) return fail(error, "a GIF holds at most 255 colours");
                colours.push_back(rgb);
            }
    GifStream gif;
    if (!gif.open(path, width, height, colours, error)) return false;
    for (size_t i = 0; i < frames.size(); ++i)
        if (!gif.add(frames[i], animation.hundredths[i], error)) return false;
    return gif.finish(error);
}

std::optional<Animation> read_gif(const char* path, std::string* error) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (!gif) {
        fail(error, std::string(path) + ": " + gif_error(code));
        return std::nullopt;
    }
    const std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* file) {
        int ignored;
        DGifCloseFile(file, &ignored);
    });
    if (DGifSlurp(gif) != GIF_OK) {
        fail(error, std::string(path) + ": " + gif_error(gif->Error));
        return std::nullopt;
    }
    const int width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0 || gif->ImageCount <= 0) {
        fail(error, std::string(path) + ": no picture");
        return std::nullopt;
    }
    auto rgb_of = [](const ColorMapObject* map, int i) {
        const GifColorType c = map->Colors[i];
        return uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
    };
    const uint32_t background = gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount
                                    ? rgb_of(gif->SColorMap, gif->SBackGroundColor)
                                    : 0;
    Picture canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), background);
    Animation animation;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& area = image.ImageDesc;
        const ColorMapObject* map = area.ColorMap ? area.ColorMap : gif->SColorMap;
        const char* fault = nullptr;
        if (area.Left < 0 || area.Top < 0 || area.Width < 0 || area.Height < 0 ||
            area.Left + area.Width > width || area.Top + area.Height > height)
            fault = "a frame lies outside the picture";
        else if (area.Interlace)
            fault = "an interlaced frame";
        else if (!map)
            fault = "a frame without colours";
        else if (!image.RasterBits && area.Width * area.Height > 0)
            fault = "a frame without pixels";
        if (fault) {
            fail(error, std::string(path) + ": " + fault);
            return std::nullopt;
        }
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &control); // none: the defaults
        const Picture before = canvas;
        for (int y = 0; y < area.Height; ++y)
            for (int x = 0; x < area.Width; ++x) {
                const int pixel = image.RasterBits[y * area.Width + x];
                if (pixel == control.TransparentColor) continue;
                if (pixel >= map->ColorCount) {
                    fail(error, std::string(path) + ": a pixel of no colour");
                    return std::nullopt;
                }
                canvas.pixels[static_cast<size_t>((area.Top + y) * width + area.Left + x)] =
                    rgb_of(map, pixel);
            }
        animation.frames.push_back(canvas);
        animation.hundredths.push_back(control.DelayTime);
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = area.Top; y < area.Top + area.Height; ++y)
                for (int x = area.Left; x < area.Left + area.Width; ++x)
                    canvas.pixels[static_cast<size_t>(y * width + x)] = background;
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    return animation;
}

} // namespace textscreen::host
