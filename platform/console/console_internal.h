// What the console shares with the screen unit, and not with programs:
// whether console_startup has run, and the check every console operation
// makes first. Of the layers above the console, only the screen unit adds
// this folder.
#pragma once

namespace textscreen::detail {

bool console_has_started();

// What every console operation does first: refuses before console_startup,
// naming `operation`; then fits a window that a program wrote past the
// screen's edge (or inside out) into the screen, and the cursor into it.
void console_check(const char* operation);

} // namespace textscreen::detail
