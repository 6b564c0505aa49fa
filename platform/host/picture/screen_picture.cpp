#include "screen_picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cp437_font.h"
#include "terminal/renderer.h"

namespace textscreen::host {
namespace {

constexpr uint32_t mda_normal = 0xAAAAAA;
constexpr uint32_t mda_bright = 0xFFFFFF;
constexpr uint32_t black = 0x000000;
constexpr int mda_underline_line = 15; // the cell's last scan line

struct CellLook {
    uint32_t foreground, background;
    bool underline = false;
};

CellLook look_of(const ScreenImage& screen, uint8_t attribute) {
    if (!screen.monochrome) {
        // Bit 7 blinks; the visible phase shows the foreground.
        return {cga_rgb(attribute & 0x0F), cga_rgb((attribute >> 4) & 0x07)};
    }
    if ((attribute & 0x77) == 0x00) return {black, black}; // invisible
    if ((attribute & 0x77) == 0x70) return {black, mda_normal};
    return {attribute & 0x08 ? mda_bright : mda_normal, black, (attribute & 0x07) == 0x01};
}

void fill_rows(Picture& picture, int x0, int y0, int first, int last, int width, uint32_t rgb) {
    for (int y = y0 + first; y <= y0 + last; ++y)
        for (int x = x0; x < x0 + width; ++x)
            picture.pixels[static_cast<size_t>(y * picture.width + x)] = rgb;
}

// The cursor's pixel rows in a 16-row cell, as [first, last] spans: the
// adapter's scan lines scaled from its own cell height.
int cursor_spans(const ScreenImage& screen, int spans[2][2]) {
    const int lines = screen.monochrome ? 14 : 8;
    const int start = screen.cursor_start & 0x1F;
    const int end = screen.cursor_end & 0x1F;
    auto pixel_row = [&](int line) {
        return (std::min(line, lines) * cell_height + lines / 2) / lines;
    };
    auto top = [&](int line) { return pixel_row(line); };
    auto bottom = [&](int line) { return pixel_row(line + 1) - 1; };
    int count = 0;
    auto add = [&](int first, int last) {
        if (first <= last) {
            spans[count][0] = first;
            spans[count][1] = last;
            ++count;
        }
    };
    if (start <= end) {
        add(top(start), bottom(end));
    } else { // the 6845 wraps: from the first line to the cell's bottom, and from its top
        add(top(start), cell_height - 1);
        add(0, bottom(end));
    }
    return count;
}

} // namespace

ScreenImage screen_of(const PcState& state) {
    ScreenImage screen;
    const uint8_t mode = state.video_mode & 0x7F;
    screen.columns = std::min<uint8_t>(state.columns, max_columns);
    screen.rows = std::min<uint8_t>(state.rows, max_rows);
    screen.monochrome = mode == 7;
    screen.text = mode <= 3 || mode == 7;
    const uint32_t offset = mode == 7 || mode == 15 ? 0x0000 : 0x8000;
    std::memcpy(screen.cells, state.video + offset,
                static_cast<size_t>(screen.columns * screen.rows * 2));
    screen.cursor_column = state.cursor_column;
    screen.cursor_row = state.cursor_row;
    screen.cursor_start = state.cursor_start;
    screen.cursor_end = state.cursor_end;
    screen.bells = state.bells;
    return screen;
}

Picture draw_screen(const ScreenImage& screen) {
    Picture picture;
    const int scale = screen.columns <= 40 ? 2 : 1; // 40 columns fill the same width
    picture.width = screen.columns * cell_width * scale;
    picture.height = screen.rows * cell_height;
    picture.pixels.assign(static_cast<size_t>(picture.width * picture.height), black);
    if (!screen.text) return picture;

    const int pixel_width = scale;
    for (int row = 0; row < screen.rows; ++row)
        for (int column = 0; column < screen.columns; ++column) {
            const int index = row * screen.columns + column;
            const uint8_t character = screen.cells[index * 2];
            const CellLook look = look_of(screen, screen.cells[index * 2 + 1]);
            const uint8_t* glyph = &cp437_font_8x16[character * cell_height];
            const int x0 = column * cell_width * scale;
            const int y0 = row * cell_height;
            for (int y = 0; y < cell_height; ++y) {
                uint8_t bits = glyph[y];
                if (look.underline && y == mda_underline_line) bits = 0xFF;
                for (int x = 0; x < cell_width; ++x) {
                    const uint32_t rgb = bits & (0x80 >> x) ? look.foreground : look.background;
                    for (int dx = 0; dx < pixel_width; ++dx)
                        picture.pixels[static_cast<size_t>((y0 + y) * picture.width + x0 +
                                                           x * pixel_width + dx)] = rgb;
                }
            }
        }

    const bool hidden = (screen.cursor_start & 0x20) != 0 ||
                        screen.cursor_column >= screen.columns || screen.cursor_row >= screen.rows;
    if (!hidden) {
        // The cursor takes the foreground colour of the cell it stands on.
        const int index = screen.cursor_row * screen.columns + screen.cursor_column;
        const uint32_t rgb = look_of(screen, screen.cells[index * 2 + 1]).foreground;
        int spans[2][2];
        const int count = cursor_spans(screen, spans);
        for (int i = 0; i < count; ++i)
            fill_rows(picture, screen.cursor_column * cell_width * scale,
                      screen.cursor_row * cell_height, spans[i][0], spans[i][1], cell_width * scale,
                      rgb);
    }
    return picture;
}

bool write_png(const Picture& picture, const char* path, std::string* error) {
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.width * picture.height * 3));
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(picture.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(picture.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(picture.pixels[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) {
        if (error) *error = std::string(path) + ": " + image.message;
        return false;
    }
    return true;
}

std::optional<Picture> read_png(const char* path, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        if (error) *error = std::string(path) + ": " + image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        if (error) *error = std::string(path) + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width * picture.height));
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] =
            uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    return picture;
}

bool write_screen_png(const ScreenImage& screen, const char* path, std::string* error) {
    return write_png(draw_screen(screen), path, error);
}

bool write_screen_png(const PcState& state, const char* path, std::string* error) {
    return write_screen_png(screen_of(state), path, error);
}

} // namespace textscreen::host
