// The BIOS data area (segment 0040h) by name: where a PC's BIOS keeps the
// video mode, the cursor, the keyboard buffer and the timer's count, which
// a DOS program may read there itself (the emulated PC keeps them there too).
// Offsets are from 0040:0000. The web build turns every `bda_` constant into
// JavaScript (bios_data.js, platform/web/web_js.cmake), so keep each on one
// line as `name = 0xNN;`.
//     const FarAddress rows_byte{bda_segment, bda_last_row}; // 0040:0084h, rows - 1
#pragma once

#include <textscreen/version.h>

#include <stdint.h>

namespace textscreen {

constexpr uint16_t bda_segment = 0x0040;

// The keyboard buffer: a ring of 16 words, of which 15 hold keys, from
// keyboard_first up to keyboard_past. A key waits while the head word differs
// from the tail word; both hold offsets into the ring. keyboard_start and
// keyboard_end hold the ring's bounds.
constexpr uint16_t bda_keyboard_head = 0x1A;
constexpr uint16_t bda_keyboard_tail = 0x1C;
constexpr uint16_t bda_keyboard_first = 0x1E;
constexpr uint16_t bda_keyboard_past = 0x3E;
// Video: mode (bit 7 clear), columns (a word), page 0's cursor (column, then
// row), the cursor's last and first scan lines, the last row's number (0 on
// adapters that keep none), and the video control byte (bit 7: the last mode
// set kept video memory).
constexpr uint16_t bda_video_mode = 0x49;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_cursor_column = 0x50;
constexpr uint16_t bda_cursor_row = 0x51;
constexpr uint16_t bda_cursor_end = 0x60;
constexpr uint16_t bda_cursor_start = 0x61;
// The timer's ticks since midnight (a double word), about 18.2 a second.
constexpr uint16_t bda_timer_ticks = 0x6C;
constexpr uint16_t bda_keyboard_start = 0x80;
constexpr uint16_t bda_keyboard_end = 0x82;
constexpr uint16_t bda_last_row = 0x84;
constexpr uint16_t bda_video_control = 0x87;

} // namespace textscreen
