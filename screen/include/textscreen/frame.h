// Frames and centred titles inside the console window.
//
// Both take 1-based positions relative to the current console window and
// draw in the current text_attribute. A frame goes straight into video
// memory, all or nothing; a title is written through the console.
#pragma once

#include <textscreen/version.h>

#include <textscreen/short_string.h>

namespace textscreen {

// The frame's characters by position: 1 top-left, 2 horizontal edges,
// 3 top-right, 4 bottom-left, 5 bottom-right, 6 vertical edges. Drawing reads
// all six positions whatever the length; assigning a shorter text leaves the
// positions past it as they were.
extern ShortString<6> frame_chars;

// Draws the frame with corners (left, top) and (right, bottom), inclusive,
// if 0 < left < right <= window width and 0 < top < bottom <= window height;
// otherwise nothing. The cells inside and the cursor are left alone.
void draw_frame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);

// Writes `text` (a literal, a ShortString or a Text; or a pointer with a
// length), cut to the window's width, on window row `row`, starting at
// column ceil((width - length) / 2), at least 1. A row outside the window
// leaves the text at the cursor.
void centre_title(Text text, uint8_t row);
void centre_title(const uint8_t* text, uint8_t length, uint8_t row);
void centre_title(const char* text, uint8_t length, uint8_t row);

} // namespace textscreen
