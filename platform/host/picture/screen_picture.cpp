#include "screen_picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cp437_font.h"
#include "look.h"

namespace textscreen::host {
namespace {

constexpr uint32_t black = 0x000000;
static_assert(cell_width == look::cell_width && cell_height == look::cell_height);

} // namespace

void screen_picture_size(const ScreenImage& screen, int* width, int* height) {
    // 40 columns fill the same width
    *width = screen.columns * cell_width * look::pixel_repeat(screen.columns);
    *height = screen.rows * cell_height;
}

void add_screen_colours(const ScreenImage& screen, std::vector<uint32_t>* colours) {
    const auto add = [&](uint32_t rgb) {
        if (std::find(colours->begin(), colours->end(), rgb) == colours->end())
            colours->push_back(rgb);
    };
    if (!screen.text) return add(black);
    bool used[16] = {};
    for (int i = 0; i < screen.columns * screen.rows; ++i) {
        const look::CellLook cell = look::cell_look(screen.cells[i * 2 + 1], screen.monochrome);
        for (const uint8_t entry : {cell.foreground, cell.background})
            if (!used[entry]) {
                used[entry] = true;
                add(look::palette[entry]);
            }
    }
}

Picture draw_screen(const ScreenImage& screen, DisplayPhase phase) {
    Picture picture;
    draw_screen(screen, &picture, phase);
    return picture;
}

void draw_screen(const ScreenImage& screen, Picture* into, DisplayPhase phase) {
    Picture& picture = *into;
    const int scale = look::pixel_repeat(screen.columns);
    screen_picture_size(screen, &picture.width, &picture.height);
    picture.pixels.assign(static_cast<size_t>(picture.width * picture.height), black);
    if (!screen.text) return;

    const int cursor_cell =
        look::cursor_cell(screen.cursor_column, screen.cursor_row, screen.columns, screen.rows);
    const look::CursorLines cursor =
        look::cursor_lines(screen.cursor_start, screen.cursor_end, cell_height);
    for (int row = 0; row < screen.rows; ++row)
        for (int column = 0; column < screen.columns; ++column) {
            const int index = row * screen.columns + column;
            const uint8_t character = screen.cells[index * 2];
            const look::CellLook cell =
                look::cell_look(screen.cells[index * 2 + 1], screen.monochrome);
            const uint32_t foreground = look::palette[cell.foreground],
                           background = look::palette[cell.background];
            // A blinking character's hidden phase shows its background only.
            const bool shown = !cell.blinks || phase.blinking_shown;
            const bool has_cursor = phase.cursor_shown && index == cursor_cell;
            const uint8_t* glyph = &cp437_font_8x16[character * cell_height];
            const int x0 = column * cell_width * scale;
            const int y0 = row * cell_height;
            for (int y = 0; y < cell_height; ++y) {
                uint8_t bits = shown ? glyph[y] : 0;
                if (shown && cell.underline && y == look::underline_line) bits = 0xFF;
                // The cursor takes the foreground colour of the cell it stands on.
                if (has_cursor && look::cursor_covers(cursor, y)) bits = 0xFF;
                uint32_t* out = &picture.pixels[static_cast<size_t>((y0 + y) * picture.width + x0)];
                for (int x = 0; x < cell_width; ++x) {
                    const uint32_t rgb = bits & (0x80 >> x) ? foreground : background;
                    for (int dx = 0; dx < scale; ++dx) *out++ = rgb;
                }
            }
        }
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
