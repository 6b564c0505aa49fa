// Frames and centred titles (frame.h), drawn through the console's check of
// each operation.
#include <textscreen/frame.h>

#include "console_internal.h"
#include "screen_internal.h"
#include <textscreen/console.h>

namespace textscreen {

using namespace detail;

constinit ShortString<6> frame_chars = short_text("\xC9\xCD\xBB\xC8\xBC\xBA"); // ╔═╗╚╝║

void draw_frame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    console_check("draw_frame");
    const int width = window_bottom_right.column - window_top_left.column + 1;
    const int height = window_bottom_right.row - window_top_left.row + 1;
    if (!(left < right && top < bottom && left != 0 && top != 0 && right <= width &&
          bottom <= height))
        return;
    // Window-relative 1-based positions become absolute 1-based ones.
    left = static_cast<uint8_t>(left + window_top_left.column);
    right = static_cast<uint8_t>(right + window_top_left.column);
    top = static_cast<uint8_t>(top + window_top_left.row);
    bottom = static_cast<uint8_t>(bottom + window_top_left.row);

    const uint8_t* chars = frame_chars.text;
    put_cell(chars[0], left, top);
    for (uint8_t x = static_cast<uint8_t>(left + 1); x < right; ++x) {
        put_cell(chars[1], x, top);
        put_cell(chars[1], x, bottom);
    }
    put_cell(chars[2], right, top);
    for (uint8_t y = static_cast<uint8_t>(top + 1); y < bottom; ++y) {
        put_cell(chars[5], left, y);
        put_cell(chars[5], right, y);
    }
    put_cell(chars[3], left, bottom);
    put_cell(chars[4], right, bottom);
}

void centre_title(Text text, uint8_t row) {
    console_check("centre_title");
    const int width = window_bottom_right.column - window_top_left.column + 1;
    const size_t length =
        text.length > static_cast<size_t>(width) ? static_cast<size_t>(width) : text.length;
    const int d = width - static_cast<int>(length);
    int column = d / 2;
    if (column == 0 || d % 2 != 0) ++column;
    console_move_cursor(static_cast<uint8_t>(column), row);
    console_write(Text(text.bytes, length));
    check_io_result();
}

void centre_title(const uint8_t* text, uint8_t length, uint8_t row) {
    centre_title(Text(text, length), row);
}

void centre_title(const char* text, uint8_t length, uint8_t row) {
    centre_title(Text(text, length), row);
}

} // namespace textscreen
