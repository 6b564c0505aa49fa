// The BIOS data area as the emulated PC keeps it: every offset a PC's BIOS
// has there (textscreen/bios_data_area.h), and the web page's own byte. The
// web build turns every `bda_` constant of both headers into JavaScript
// (bios_data.js, platform/web/web_js.cmake), so keep each on one line as
// `name = 0xNN;`.
#pragma once

#include <textscreen/bios_data_area.h>

namespace textscreen {

// The web page's: 1 while the page is hidden (web.h). A PC keeps the
// diskette's recalibration status here; this PC has no diskette.
constexpr uint16_t bda_page_hidden = 0x3E;

} // namespace textscreen
