// A terminal's capabilities from terminfo and the environment: the colour
// depth to draw in, the sequences the renderer needs and whether the
// terminal reports the mouse (TerminalCaps, renderer.h), read once when the
// front opens.
#pragma once

#include "renderer.h"

#include <optional>
#include <string>

namespace textscreen::host {

// What decides the colour depth. The strings are the environment's (nullptr
// when unset); the rest is the terminfo entry's.
struct ColorFacts {
    const char* forced = nullptr;    // $TEXTSCREEN_COLORS: none, 8, 16, 256 or truecolor
    const char* no_color = nullptr;  // $NO_COLOR: any non-empty value means no colours
    const char* colorterm = nullptr; // $COLORTERM: truecolor or 24bit means exact colours
    // $XTERM_VERSION, which xterm sets in its children ("XTerm(379)") while it
    // drops COLORTERM: patch 331 on draws exact colours.
    const char* xterm_version = nullptr;
    bool term_is_xterm = false; // TERM names an xterm entry, not tmux or screen inside one
    bool direct = false;        // the entry's RGB flag or the common Tc extension
    int colors = -1;            // the entry's colors (16777216 in direct-colour entries)
};

// The depth to draw in: TEXTSCREEN_COLORS wins over NO_COLOR, which wins over
// COLORTERM, then xterm's own XTERM_VERSION, then the entry's RGB or Tc, then
// its colors. Empty values count as unset. Fails with a reason when
// TEXTSCREEN_COLORS names no depth.
std::optional<ColorMode> choose_colors(const ColorFacts& facts, std::string* error);

// Whether terminal `term` reports the mouse in xterm's SGR form: the Linux
// console never does (its mouse is gpm's); any other entry that says how its
// mouse reports come (kmous) or how to turn them on (XM, an extension) does,
// as do the families of terminals known to, whatever their entry says
// (xterm, tmux, screen, rxvt, and the kin of xterm that name themselves).
bool reports_mouse(const char* term, bool has_kmous, bool has_xm);

// A capability as tputs sends it, without its padding ("$<5>", "$<2*/>"):
// the delays are dropped, as no terminal of today needs them.
std::string without_padding(const char* capability);

// Reads terminal `term` from terminfo (setupterm/tigetstr/tigetnum/tiparm).
// `environment` holds the variables of ColorFacts; its terminfo facts are
// read here. Fails with a reason when terminfo does not know the terminal,
// it cannot address the cursor or the colour override names no depth.
std::optional<TerminalCaps> terminfo_caps(const char* term, const ColorFacts& environment,
                                          bool utf8, int columns, int rows, std::string* error);

} // namespace textscreen::host
