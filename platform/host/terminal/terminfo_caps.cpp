// terminfo_caps.h: the capabilities from terminfo (ncurses' tinfo layer
// only) and the colour depth from the environment. Kept apart from the
// renderer because <term.h> defines macros named like ordinary words.
#include "terminfo_caps.h"

#include "outside_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <term.h>
// Names of TerminalCaps members that term.h takes as macros.
#undef bell
#undef eat_newline_glitch
#undef scroll_forward

namespace textscreen::host {

// As tputs parses a string: "$<" then a number (digits, one decimal) and the
// flags '*' and '/' is a delay up to the character that closes it; any other
// '$' is itself. Delays are dropped: a terminal of today needs none, and
// tputs would send them as pad bytes or sleep.
std::string without_padding(const char* cap) {
    std::string out;
    for (const char* s = cap; *s; ++s) {
        if (*s != '$') {
            out += *s;
            continue;
        }
        ++s;
        if (*s != '<') {
            out += '$';
            if (*s == '\0') break;
            out += *s;
            continue;
        }
        ++s;
        if ((!isdigit(static_cast<unsigned char>(*s)) && *s != '.') || !std::strchr(s, '>')) {
            out += "$<";
            --s; // the loop goes on with this character
            continue;
        }
        while (isdigit(static_cast<unsigned char>(*s))) ++s;
        if (*s == '.') {
            ++s;
            while (isdigit(static_cast<unsigned char>(*s))) ++s;
        }
        while (*s == '*' || *s == '/') ++s;
        if (*s == '\0') break; // else *s closes the delay
    }
    return out;
}

bool reports_mouse(const char* term, bool has_kmous, bool has_xm) {
    const auto named = [&](const char* family) {
        return std::strncmp(term, family, std::strlen(family)) == 0;
    };
    if (named("linux")) return false;
    if (has_kmous || has_xm) return true;
    static constexpr const char* families[] = {
        "xterm",   "tmux",   "screen", "rxvt", "foot",  "kitty",   "alacritty", "wezterm",
        "contour", "mintty", "putty",  "vte",  "gnome", "konsole", "iterm",     "st-"};
    for (const char* family : families)
        if (named(family)) return true;
    return false;
}

std::optional<TerminalCaps> terminfo_caps(const char* term, const ColorFacts& environment,
                                          bool utf8, int width, int height, std::string* error) {
    if (!term || !*term) {
        *error = "TERM is not set";
        return std::nullopt;
    }
    if (std::strcmp(term, "dumb") == 0) {
        *error = "the terminal is dumb (TERM=dumb)";
        return std::nullopt;
    }
    int status = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(term, -1, &status) != 0) {
        *error = "terminal type '" + outside_text(term) + "' is not known to terminfo";
        return std::nullopt;
    }
    // Strings from tigetstr are absent (nullptr) or cancelled ((char*)-1).
    auto string_cap = [](const char* name) -> const char* {
        char* s = tigetstr(name);
        return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
    };
    auto expand = [](const char* cap, long p1, long p2 = 0) -> std::string {
        if (!cap) return {};
        const char* s = tiparm(cap, p1, p2);
        return s ? without_padding(s) : "";
    };
    std::optional<TerminalCaps> result;
    const char* cup = string_cap("cup");
    if (!cup) {
        *error = "terminal type '" + outside_text(term) + "' cannot move the cursor";
    } else {
        TerminalCaps caps = ansi_caps(width, height, ColorMode::none);
        caps.utf8 = utf8;
        caps.auto_margins = tigetflag("am") > 0;
        caps.eat_newline_glitch = tigetflag("xenl") > 0;
        for (int r = 0; r < max_rows; ++r) {
            for (int c = 0; c < max_columns; ++c)
                caps.cursor_to[r * max_columns + c] = expand(cup, r, c);
        }
        ColorFacts facts = environment;
        facts.colors = tigetnum("colors");
        facts.term_is_xterm = std::strncmp(term, "xterm", 5) == 0;
        // RGB may also be given as a number or a string (user_caps(5)).
        facts.direct = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0 ||
                       string_cap("RGB") != nullptr;
        const std::optional<ColorMode> colors = choose_colors(facts, error);
        caps.colors = colors.value_or(ColorMode::none);
        auto plain = [&](const char* name) {
            const char* s = string_cap(name);
            return s ? without_padding(s) : std::string();
        };
        caps.clear = plain("clear");
        caps.hide_cursor = plain("civis");
        caps.show_cursor = plain("cnorm");
        caps.bell = plain("bel");
        const char* shape = string_cap("Ss");
        caps.block_cursor = expand(shape, 1);
        caps.underline_cursor = expand(shape, 3);
        caps.reset_cursor_shape = shape ? plain("Se") : "";
        const char* sync = string_cap("Sync");
        caps.sync_begin = expand(sync, 1);
        caps.sync_end = expand(sync, 0);
        if (const std::string ind = plain("ind"); !ind.empty()) caps.scroll_forward = ind;
        caps.reports_mouse =
            reports_mouse(term, string_cap("kmous") != nullptr, string_cap("XM") != nullptr);
        if (colors) result = std::move(caps);
    }
    // Everything is expanded: leave terminfo as it was.
    del_curterm(cur_term);
    set_curterm(before);
    return result;
}

std::optional<ColorMode> choose_colors(const ColorFacts& facts, std::string* error) {
    auto set = [](const char* value) { return value && *value; };
    if (set(facts.forced)) {
        static const struct {
            const char* name;
            ColorMode mode;
        } depths[] = {{"none", ColorMode::none},           {"8", ColorMode::ansi8},
                      {"16", ColorMode::ansi16},           {"256", ColorMode::xterm256},
                      {"truecolor", ColorMode::truecolor}, {"24bit", ColorMode::truecolor}};
        for (const auto& d : depths) {
            if (std::strcmp(facts.forced, d.name) == 0) return d.mode;
        }
        *error = "TEXTSCREEN_COLORS must be none, 8, 16, 256 or truecolor";
        return std::nullopt;
    }
    if (set(facts.no_color)) return ColorMode::none;
    if (set(facts.colorterm) && (std::strcmp(facts.colorterm, "truecolor") == 0 ||
                                 std::strcmp(facts.colorterm, "24bit") == 0))
        return ColorMode::truecolor;
    if (facts.term_is_xterm && set(facts.xterm_version)) {
        unsigned patch = 0;
        char close = 0;
        if (std::sscanf(facts.xterm_version, "XTerm(%u%c", &patch, &close) == 2 && close == ')' &&
            patch >= 331)
            return ColorMode::truecolor;
    }
    if (facts.direct || facts.colors >= 0x1000000) return ColorMode::truecolor;
    return facts.colors >= 256  ? ColorMode::xterm256
           : facts.colors >= 16 ? ColorMode::ansi16
           : facts.colors >= 8  ? ColorMode::ansi8
                                : ColorMode::none;
}

} // namespace textscreen::host
