#include "renderer.h"

#include "glyphs.h"
#include "look.h"

#include <algorithm>
#include <array>

namespace textscreen::host {
namespace {

// PC colour order (blue is bit 0) to ANSI order (red is bit 0).
constexpr int ansi_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How a cell is drawn. fg and bg are PC colour indexes, -1 for the
// terminal's default.
struct Pen {
    int8_t fg = -1;
    int8_t bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
    bool same_flags(const Pen& o) const {
        return bold == o.bold && blink == o.blink && underline == o.underline &&
               reverse == o.reverse;
    }
};

// What a cell looks like. A blank shows no foreground, so its fg, bold and
// blink are cleared: cells that differ only there look the same.
struct Look {
    uint8_t glyph = ' ';
    bool blank = true;
    Pen pen;
    bool operator==(const Look&) const = default;
};

Look look_of(const ScreenImage& image, int index, ColorMode colors) {
    const uint8_t ch = image.cells[index * 2];
    const uint8_t attr = image.cells[index * 2 + 1];
    Look look;
    look.glyph = ch;
    look.blank = ch == 0x00 || ch == 0x20 || ch == 0xFF;
    Pen& pen = look.pen;
    const look::CellLook cell = look::cell_look(attr, image.monochrome);
    pen.blink = cell.blinks;
    const int fg = cell.foreground;
    const int bg = cell.background;
    if (image.monochrome) {
        // Black, normal and bright as the terminal's own colours: a normal
        // background is reverse, a bright foreground bold.
        pen.reverse = bg != look::mono_black;
        pen.bold = fg == look::mono_bright;
        pen.underline = cell.underline;
        look.blank = look.blank || look::palette[fg] == look::palette[bg];
    } else if (colors == ColorMode::none) {
        pen.reverse = bg != 0;
        pen.bold = (attr & 0x08) != 0;
        look.blank = look.blank || fg == bg;
    } else {
        pen.fg = static_cast<int8_t>(fg);
        pen.bg = static_cast<int8_t>(bg);
        if (colors == ColorMode::ansi8) pen.bold = fg >= 8;
        look.blank = look.blank || fg == bg;
    }
    if (look.blank) {
        look.glyph = ' ';
        pen.fg = -1;
        pen.bold = false;
        pen.blink = false;
    }
    return look;
}

// Whether `look` is drawn right by the terminal's current pen.
bool drawn_by(const std::optional<Pen>& pen, const Look& look) {
    if (!pen) return false;
    if (!look.blank) return *pen == look.pen;
    return pen->bg == look.pen.bg && pen->underline == look.pen.underline &&
           pen->reverse == look.pen.reverse;
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

void append_rgb(std::string& out, uint32_t rgb) {
    out += ';';
    append_number(out, static_cast<int>(rgb >> 16));
    out += ';';
    append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    append_number(out, static_cast<int>(rgb & 0xFF));
}

void append_color(std::string& out, int index, bool background, ColorMode colors) {
    if (index < 0) {
        out += background ? ";49" : ";39";
        return;
    }
    switch (colors) {
    case ColorMode::none: return;
    case ColorMode::ansi8:
    case ColorMode::ansi16:
        out += ';';
        if (index >= 8 && colors == ColorMode::ansi16) {
            append_number(out, (background ? 100 : 90) + ansi_order[index - 8]);
        } else {
            append_number(out, (background ? 40 : 30) + ansi_order[index & 7]);
        }
        return;
    case ColorMode::xterm256: {
        static const auto nearest = [] {
            std::array<int, 16> t{};
            for (int i = 0; i < 16; ++i) t[i] = nearest_xterm256(look::palette[i]);
            return t;
        }();
        out += background ? ";48;5;" : ";38;5;";
        append_number(out, nearest[index]);
        return;
    }
    case ColorMode::truecolor:
        out += background ? ";48;2" : ";38;2";
        append_rgb(out, look::palette[index]);
        return;
    }
}

// The SGR that changes the terminal's pen from `current` to `want`.
void append_sgr(std::string& out, const Pen& want, const std::optional<Pen>& current,
                ColorMode colors) {
    std::string params;
    if (current && current->same_flags(want)) {
        if (current->fg != want.fg) append_color(params, want.fg, false, colors);
        if (current->bg != want.bg) append_color(params, want.bg, true, colors);
        if (params.empty()) return;
        params.erase(0, 1);
    } else {
        params = "0";
        if (want.bold) params += ";1";
        if (want.underline) params += ";4";
        if (want.blink) params += ";5";
        if (want.reverse) params += ";7";
        if (want.fg >= 0) append_color(params, want.fg, false, colors);
        if (want.bg >= 0) append_color(params, want.bg, true, colors);
    }
    out += "\x1b[";
    out += params;
    out += 'm';
}

const std::string& glyph_bytes(uint8_t byte, bool utf8) {
    static const auto tables = [] {
        std::array<std::array<std::string, 256>, 2> t;
        for (int i = 0; i < 256; ++i) {
            append_utf8(t[0][i], cp437_to_unicode(static_cast<uint8_t>(i)));
            t[1][i] = std::string(1, cp437_to_ascii(static_cast<uint8_t>(i)));
        }
        return t;
    }();
    return tables[utf8 ? 0 : 1][byte];
}

struct Position {
    int row;
    int column;
};

// Where the VGA draws the cursor (look.h): none in a graphics mode, for a
// shape it draws as nothing, or for an address past the screen.
std::optional<Position> drawn_cursor(const ScreenImage& image) {
    if (!image.text || !look::cursor_lines(image.cursor_start, image.cursor_end).shown)
        return std::nullopt;
    const int cell =
        look::cursor_cell(image.cursor_column, image.cursor_row, image.columns, image.rows);
    if (cell < 0) return std::nullopt;
    return Position{cell / image.columns, cell % image.columns};
}

bool cursor_hidden(const ScreenImage& image) {
    return !drawn_cursor(image);
}

// A cursor whose first line is in the top quarter of the VGA's cell is a block.
bool cursor_is_block(const ScreenImage& image) {
    const look::CursorLines lines = look::cursor_lines(image.cursor_start, image.cursor_end);
    return lines.first * 4 < look::cell_height;
}

class FrameWriter {
  public:
    FrameWriter(const ScreenImage& next, const TerminalCaps& caps)
        : next_(next), caps_(caps), rows_(std::min<int>(next.rows, caps.rows)),
          columns_(std::min<int>(next.columns, caps.columns)) {}

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    std::string& out() { return out_; }

    void set_cursor(std::optional<Position> at) { cursor_ = at; }
    void set_pen(std::optional<Pen> pen) { pen_ = pen; }

    // Without xenl, writing the terminal's last cell would scroll it.
    bool drawable(int row, int column) const {
        return !(caps_.auto_margins && !caps_.eat_newline_glitch && row == caps_.rows - 1 &&
                 column == caps_.columns - 1);
    }

    Look look(int row, int column) const {
        return look_of(next_, row * next_.columns + column, caps_.colors);
    }

    void draw(int row, int column) {
        const Look cell = look(row, column);
        move_to(row, column);
        if (!drawn_by(pen_, cell)) {
            Pen target = cell.pen;
            if (cell.blank && pen_) {
                // Keep what a blank does not show, to spare an SGR reset.
                target.fg = pen_->fg;
                target.bold = pen_->bold;
                target.blink = pen_->blink;
            }
            append_sgr(out_, target, pen_, caps_.colors);
            pen_ = target;
        }
        put(cell);
        advance(row, column);
    }

    void move_to(int row, int column) {
        if (cursor_ && cursor_->row == row && cursor_->column == column) return;
        const std::string& cup = caps_.move(row, column);
        if (cursor_ && cursor_->row == row && cursor_->column < column &&
            bridge(row, column, cup.size()))
            return;
        out_ += cup;
        cursor_ = Position{row, column};
    }

  private:
    // Rewrites the unchanged cells up to `column` when that is shorter than
    // moving the cursor and needs no change of pen.
    bool bridge(int row, int column, size_t limit) {
        size_t bytes = 0;
        for (int x = cursor_->column; x < column; ++x) {
            const Look cell = look(row, x);
            if (!drawn_by(pen_, cell)) return false;
            bytes += glyph_bytes(cell.glyph, caps_.utf8).size();
            if (bytes >= limit) return false;
        }
        for (int x = cursor_->column; x < column; ++x) put(look(row, x));
        cursor_->column = column;
        return true;
    }

    void put(const Look& cell) { out_ += glyph_bytes(cell.glyph, caps_.utf8); }

    void advance(int row, int column) {
        // At the last column the terminal either waits to wrap or has wrapped.
        if (column + 1 >= caps_.columns) {
            cursor_.reset();
        } else {
            cursor_ = Position{row, column + 1};
        }
    }

    const ScreenImage& next_;
    const TerminalCaps& caps_;
    int rows_;
    int columns_;
    std::string out_;
    std::optional<Position> cursor_;
    std::optional<Pen> pen_;
};

// Where the terminal's cursor goes: where the VGA draws it (a hidden one
// where the BIOS has it), kept inside a terminal smaller than the screen.
Position clamped_cursor(const ScreenImage& image, int rows, int columns) {
    const Position at =
        drawn_cursor(image).value_or(Position{image.cursor_row, image.cursor_column});
    return {std::clamp<int>(at.row, 0, std::max(rows - 1, 0)),
            std::clamp<int>(at.column, 0, std::max(columns - 1, 0))};
}

bool same_mode(const ScreenImage& a, const ScreenImage& b) {
    return a.columns == b.columns && a.rows == b.rows && a.monochrome == b.monochrome &&
           a.text == b.text;
}

const char* const sgr_reset = "\x1b[0m";

} // namespace

uint32_t cga_rgb(int index) {
    return look::palette[index & 15];
}

int nearest_xterm256(uint32_t rgb) {
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    int best = 16;
    long best_distance = -1;
    for (int i = 16; i < 256; ++i) {
        int pr, pg, pb;
        if (i < 232) {
            pr = levels[(i - 16) / 36];
            pg = levels[(i - 16) / 6 % 6];
            pb = levels[(i - 16) % 6];
        } else {
            pr = pg = pb = 8 + 10 * (i - 232);
        }
        const long d = long(r - pr) * (r - pr) + long(g - pg) * (g - pg) + long(b - pb) * (b - pb);
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

TerminalCaps ansi_caps(int columns, int rows, ColorMode colors) {
    TerminalCaps caps;
    caps.columns = columns;
    caps.rows = rows;
    caps.colors = colors;
    caps.auto_margins = true;
    caps.eat_newline_glitch = true;
    caps.cursor_to.resize(max_rows * max_columns);
    for (int r = 0; r < max_rows; ++r) {
        for (int c = 0; c < max_columns; ++c) {
            caps.cursor_to[r * max_columns + c] =
                "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
        }
    }
    caps.clear = "\x1b[H\x1b[2J";
    caps.hide_cursor = "\x1b[?25l";
    caps.show_cursor = "\x1b[?12l\x1b[?25h";
    caps.bell = "\a";
    caps.reports_mouse = true;
    return caps;
}

std::string render_frame(const ScreenImage* previous, const ScreenImage& next,
                         const TerminalCaps& caps, bool full_redraw) {
    const bool full = full_redraw || !previous || !same_mode(*previous, next);
    FrameWriter w(next, caps);
    std::string& out = w.out();

    // A count that differs, not one that grew: the count may wrap.
    if (previous && next.bells != previous->bells) out += caps.bell;

    if (full) {
        out += sgr_reset;
        out += caps.clear;
        w.set_pen(Pen{});
    } else {
        w.set_cursor(clamped_cursor(*previous, w.rows(), w.columns()));
    }

    if (next.text) {
        for (int r = 0; r < w.rows(); ++r) {
            for (int c = 0; c < w.columns(); ++c) {
                if (!w.drawable(r, c)) continue;
                if (!full) {
                    const int i = r * next.columns + c;
                    if (look_of(*previous, i, caps.colors) == look_of(next, i, caps.colors))
                        continue;
                }
                w.draw(r, c);
            }
        }
        if (w.rows() > 0 && w.columns() > 0) {
            const Position at = clamped_cursor(next, w.rows(), w.columns());
            w.move_to(at.row, at.column);
        }
    }

    const bool hidden = cursor_hidden(next);
    if (full || hidden != cursor_hidden(*previous))
        out += hidden ? caps.hide_cursor : caps.show_cursor;
    if (!hidden &&
        (full || cursor_hidden(*previous) || cursor_is_block(next) != cursor_is_block(*previous))) {
        out += cursor_is_block(next) ? caps.block_cursor : caps.underline_cursor;
    }

    if (!out.empty() && !caps.sync_begin.empty()) out = caps.sync_begin + out + caps.sync_end;
    return out;
}

int first_free_row(const ScreenImage& image, const TerminalCaps& caps) {
    if (!image.text) return 0;
    const int rows = std::min<int>(image.rows, caps.rows);
    const int columns = std::min<int>(image.columns, caps.columns);
    for (int r = rows - 1; r >= 0; --r) {
        for (int c = 0; c < columns; ++c) {
            const Look look = look_of(image, r * image.columns + c, caps.colors);
            // Colourless terminals show a background as reverse, the MDA
            // some blanks as underlined.
            if (!look.blank || look.pen.bg > 0 || look.pen.reverse || look.pen.underline)
                return r + 1;
        }
    }
    return 0;
}

HandBack hand_back_at(const ScreenImage& image, const TerminalCaps& caps) {
    const int row = first_free_row(image, caps);
    if (row < caps.rows && row < max_rows) return {row, false};
    return {row - 1, true};
}

std::string render_hand_back(const ScreenImage& image, const TerminalCaps& caps) {
    if (caps.rows <= 0 || caps.columns <= 0) return {};
    const HandBack at = hand_back_at(image, caps);
    return sgr_reset + caps.move(at.row, 0) + (at.line_feed ? caps.scroll_forward : std::string());
}

std::string render_restore(const TerminalCaps& caps) {
    return sgr_reset + caps.reset_cursor_shape + caps.show_cursor;
}

std::string render_mouse_reporting(MouseReporting from, MouseReporting to) {
    constexpr const char* buttons_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    switch (to) {
    case MouseReporting::off: return "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
    case MouseReporting::buttons:
        return from == MouseReporting::buttons  ? ""
               : from == MouseReporting::motion ? std::string("\x1b[?1003l") + buttons_on
                                                : buttons_on;
    case MouseReporting::motion:
        return from == MouseReporting::motion    ? ""
               : from == MouseReporting::buttons ? "\x1b[?1003h"
                                                 : std::string(buttons_on) + "\x1b[?1003h";
    }
    return "";
}

} // namespace textscreen::host
