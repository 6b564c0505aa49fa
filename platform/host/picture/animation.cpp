#include "animation.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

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

    // Runs of equal frames become one, shown for all of their times.
    std::vector<size_t> kept;
    std::vector<int> hundredths;
    for (size_t i = 0; i < frames.size(); ++i) {
        const int time = std::clamp(animation.hundredths[i], 1, 65535);
        if (!kept.empty() && frames[i].pixels == frames[kept.back()].pixels) {
            hundredths.back() = std::min(hundredths.back() + time, 65535);
            continue;
        }
        kept.push_back(i);
        hundredths.push_back(time);
    }

    std::map<uint32_t, GifPixelType> index;
    for (const size_t i : kept)
        for (const uint32_t rgb : frames[i].pixels)
            if (index.emplace(rgb, static_cast<GifPixelType>(index.size() & 0xFF)).second &&
                index.size() > 255)
                return fail(error, "a GIF holds at most 255 colours");
    const int transparent = static_cast<int>(index.size());
    int map_size = 2;
    while (map_size < transparent + 1) map_size *= 2;
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(map_size, nullptr), GifFreeMapObject);
    if (!map) return fail(error, "no memory for a palette");
    for (int i = 0; i < map_size; ++i) map->Colors[i] = GifColorType{0, 0, 0};
    for (const auto& [rgb, i] : index)
        map->Colors[i] =
            GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                         static_cast<GifByteType>(rgb)};

    // Opened here: giflib's own open makes the file readable by its owner only.
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return fail(error, std::string(path) + ": " + std::strerror(errno));
    int code = 0;
    GifFileType* gif = EGifOpenFileHandle(file, &code);
    if (!gif) {
        close(file);
        std::remove(path);
        return fail(error, std::string(path) + ": " + gif_error(code));
    }
    EGifSetGifVersion(gif, true);
    bool written = EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) == GIF_OK;
    // Played in a loop, for ever.
    static const char application[] = "NETSCAPE2.0";
    static const unsigned char loop[3] = {1, 0, 0};
    written = written && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif, 11, application) == GIF_OK &&
              EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
              EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (size_t k = 0; written && k < kept.size(); ++k) {
        const Picture& frame = frames[kept[k]];
        const Picture* before = k == 0 ? nullptr : &frames[kept[k - 1]];
        const Rectangle area = before ? changed(*before, frame) : Rectangle{0, 0, width, height};
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = hundredths[k];
        control.TransparentColor = before ? transparent : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                  EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false,
                                   nullptr) == GIF_OK;
        for (int y = area.top; written && y < area.top + area.height; ++y) {
            for (int x = area.left; x < area.left + area.width; ++x) {
                const uint32_t rgb = frame.at(x, y);
                line[static_cast<size_t>(x - area.left)] =
                    before && before->at(x, y) == rgb ? static_cast<GifPixelType>(transparent)
                                                      : index[rgb];
            }
            written = EGifPutLine(gif, line.data(), area.width) == GIF_OK;
        }
    }
    const int write_error = gif->Error;
    const bool closed = EGifCloseFile(gif, &code) == GIF_OK;
    if (!written || !closed) {
        std::remove(path);
        return fail(error, std::string(path) + ": " + gif_error(written ? code : write_error));
    }
    return true;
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
