// The parts of the headless library that the project's own test harness
// shares: crops over any cells (its runs keep the whole video memory), the
// rows of a mismatch, the failure picture, and the conversions between the
// library's screen and the PC's.
#pragma once

#include <textscreen/headless.h>

#include "pc_requests.h"

namespace textscreen::headless::detail {

// `cells` holds `count` character and attribute pairs, `columns` a row.
std::string cells_text(const uint8_t* cells, size_t count, int columns, int left, int top,
                       int right, int bottom);
std::string cells_attributes(const uint8_t* cells, size_t count, int columns, int left, int top,
                             int right, int bottom, const Legend& legend);

// The rows of a crop against the expected ones, as screen_mismatch shows
// them; "" when they are the same.
std::string rows_mismatch(const std::string& text, int left, int top, std::string_view expected);

// Writes screen-failures/NAME.png; its absolute path, or why there is none.
std::string write_failure_picture(const host::ScreenImage& screen, const std::string& name);

Screen screen_of(const host::ScreenImage& image);
host::ScreenImage image_of(const Screen& screen);

} // namespace textscreen::headless::detail
