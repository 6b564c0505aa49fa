#include "terminal/glyphs.h"
#include "terminal/renderer.h"
#include "terminal/terminfo_caps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <regex>

#include <vterm.h>

namespace textscreen::host {
namespace {

// libvterm as the terminal: what the renderer writes is checked by what a
// terminal shows after reading it.
class VirtualTerminal {
  public:
    VirtualTerminal(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            auto* self = static_cast<VirtualTerminal*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
            if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
            if (prop == VTERM_PROP_ALTSCREEN && val->boolean) self->alt_screen = true;
            return 1;
        };
        callbacks_.bell = [](void* user) {
            ++static_cast<VirtualTerminal*>(user)->bells;
            return 1;
        };
        callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<VirtualTerminal*>(user)->scrolled;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~VirtualTerminal() { vterm_free(vt_); }

    void write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        return c;
    }
    char32_t glyph(int row, int column) const {
        const uint32_t ch = cell(row, column).chars[0];
        return ch == 0 ? U' ' : static_cast<char32_t>(ch);
    }
    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    bool cursor_visible = true;
    int cursor_shape = 0;
    bool alt_screen = false; // ever switched to
    int bells = 0;
    int scrolled = 0;

  private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

constexpr int ansi_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::unique_ptr<ScreenImage> blank_image(uint8_t attr = 0x07, int columns = 80, int rows = 25) {
    auto image = std::make_unique<ScreenImage>();
    image->columns = static_cast<uint8_t>(columns);
    image->rows = static_cast<uint8_t>(rows);
    for (int i = 0; i < columns * rows; ++i) {
        image->cells[i * 2] = ' ';
        image->cells[i * 2 + 1] = attr;
    }
    return image;
}

void put(ScreenImage& image, int row, int column, uint8_t ch, uint8_t attr) {
    image.cells[(row * image.columns + column) * 2] = ch;
    image.cells[(row * image.columns + column) * 2 + 1] = attr;
}

void put_text(ScreenImage& image, int row, int column, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
        put(image, row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

// Whether colour `c` is PC colour `index` as `mode` sends it.
bool is_color(const VTermColor& c, int index, ColorMode mode) {
    switch (mode) {
    case ColorMode::truecolor:
        return VTERM_COLOR_IS_RGB(&c) && c.rgb.red == (cga_rgb(index) >> 16) &&
               c.rgb.green == ((cga_rgb(index) >> 8) & 0xFF) &&
               c.rgb.blue == (cga_rgb(index) & 0xFF);
    case ColorMode::xterm256:
        return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == nearest_xterm256(cga_rgb(index));
    case ColorMode::ansi16:
        return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == ansi_order[index & 7] + (index & 8);
    case ColorMode::ansi8:
        return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == ansi_order[index & 7];
    case ColorMode::none: return true;
    }
    return false;
}

// Checks that the terminal shows `image` (in a colour mode) where it fits.
void expect_shows(const VirtualTerminal& vt, const ScreenImage& image, const TerminalCaps& caps,
                  const std::string& where) {
    const int rows = std::min<int>(image.rows, caps.rows);
    const int columns = std::min<int>(image.columns, caps.columns);
    int mismatches = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (r == caps.rows - 1 && c == caps.columns - 1 && !caps.eat_newline_glitch) continue;
            const uint8_t ch = image.cells[(r * image.columns + c) * 2];
            const uint8_t attr = image.cells[(r * image.columns + c) * 2 + 1];
            const int fg = attr & 15, bg = (attr >> 4) & 7;
            const bool blank = ch == 0 || ch == 0x20 || ch == 0xFF || fg == bg;
            const VTermScreenCell cell = vt.cell(r, c);
            bool ok = vt.glyph(r, c) == (blank ? U' ' : cp437_to_unicode(ch)) &&
                      is_color(cell.bg, bg, caps.colors);
            if (!blank) {
                ok = ok && is_color(cell.fg, fg, caps.colors) && cell.attrs.blink == (attr >> 7);
                if (caps.colors == ColorMode::ansi8) ok = ok && cell.attrs.bold == (fg >> 3);
            }
            if (!ok && ++mismatches <= 3) {
                ADD_FAILURE() << where << ": cell " << r << "," << c << " byte " << int(ch)
                              << " attr " << int(attr);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << where;
    const VTermPos cursor = vt.cursor();
    EXPECT_EQ(cursor.row, std::min<int>(image.cursor_row, rows - 1)) << where;
    EXPECT_EQ(cursor.col, std::min<int>(image.cursor_column, columns - 1)) << where;
    EXPECT_EQ(vt.scrolled, 0) << where;
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

int cursor_moves(const std::string& out) {
    static const std::regex cup("\x1b\\[[0-9]+;[0-9]+H");
    return static_cast<int>(
        std::distance(std::sregex_iterator(out.begin(), out.end(), cup), std::sregex_iterator()));
}

// Every escape sequence in `out` is one the renderer is meant to send:
// colours, cursor moves, clearing, cursor visibility and shape, frame
// synchronisation. Nothing else that could change a terminal's modes.
void expect_only_known_sequences(const std::string& out, const std::string& where) {
    static const std::regex known("\x1b\\[(([0-9;]*m)|([0-9]+;[0-9]+H)|H|2J|\\?25[hl]|\\?12l|"
                                  "[0-9] q|\\?2026[hl])");
    for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
        std::smatch m;
        const std::string rest = out.substr(at, 64);
        if (!std::regex_search(rest, m, known, std::regex_constants::match_continuous)) {
            ADD_FAILURE() << where << ": unexpected sequence " << rest.substr(1);
            return;
        }
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        const bool c1_in_utf8 =
            c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0;
        if ((c < 0x20 && c != 0x1b && c != 0x07) || c == 0x7F || c1_in_utf8) {
            ADD_FAILURE() << where << ": control byte " << int(c) << " at " << i;
            return;
        }
    }
}

// Probes the modes a renderer must leave alone: no alternate screen, no
// insert mode, no origin mode, no scroll region, wrapping at the margin.
void expect_modes_untouched(VirtualTerminal& vt, const std::string& where) {
    EXPECT_FALSE(vt.alt_screen) << where;
    vt.write("\x1b[1;1H");
    const char32_t second = vt.glyph(0, 1);
    vt.write("Z");
    EXPECT_EQ(vt.glyph(0, 1), second) << where << ": insert mode";
    vt.write("\x1b[5;10r\x1b[1;1H");
    EXPECT_EQ(vt.cursor().row, 0) << where << ": origin mode";
    vt.write("\x1b[r\x1b[1;80HAB");
    EXPECT_EQ(vt.glyph(1, 0), U'B') << where << ": no wrap at the margin";
    const int scrolled = vt.scrolled;
    vt.write("\x1b[25;1H\n");
    EXPECT_EQ(vt.scrolled, scrolled + 1) << where << ": a scroll region";
}

// One screen change of the kinds programs make.
void mutate(ScreenImage& image, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto attr = [&] { return static_cast<uint8_t>(rng()); };
    switch (pick(6)) {
    case 0: { // a run of text in one attribute
        const int row = pick(image.rows), column = pick(image.columns);
        const uint8_t a = attr();
        for (int c = column; c < std::min<int>(image.columns, column + pick(30)); ++c)
            put(image, row, c, static_cast<uint8_t>(rng()), a);
        break;
    }
    case 1: // scattered cells, control bytes included
        for (int i = pick(12); i >= 0; --i)
            put(image, pick(image.rows), pick(image.columns), static_cast<uint8_t>(rng()), attr());
        break;
    case 2: // a scroll: most cells change
        std::memmove(image.cells, image.cells + image.columns * 2,
                     static_cast<size_t>(image.columns * (image.rows - 1) * 2));
        for (int c = 0; c < image.columns; ++c) put(image, image.rows - 1, c, ' ', attr());
        break;
    case 3: // a frame of box drawing
        for (int c = 1; c < 30; ++c) put(image, 3, c, 0xCD, 0x1F);
        put(image, 3, 0, 0xC9, 0x1F);
        break;
    case 4: // the cursor moves, hides or shows
        image.cursor_row = static_cast<uint8_t>(pick(image.rows));
        image.cursor_column = static_cast<uint8_t>(pick(image.columns));
        image.cursor_start = static_cast<uint8_t>(pick(3) == 0 ? 0x20 : 6);
        break;
    default: // a whole row in place, cells a few apart
        for (int c = pick(4); c < image.columns; c += 1 + pick(4))
            put(image, 12, c, static_cast<uint8_t>('a' + pick(26)), 0x1E);
        break;
    }
}

struct TerminalShape {
    ColorMode colors;
    int columns, rows;
    bool xenl;
};

std::string shape_name(const testing::TestParamInfo<TerminalShape>& info) {
    static const char* const names[] = {"none", "ansi8", "ansi16", "xterm256", "truecolor"};
    const TerminalShape& s = info.param;
    return std::string(names[static_cast<int>(s.colors)]) + "_" + std::to_string(s.columns) + "x" +
           std::to_string(s.rows) + (s.xenl ? "_xenl" : "");
}

class RenderOnTerminal : public testing::TestWithParam<TerminalShape> {};

// Frame after frame, drawing the differences keeps the terminal showing
// exactly the emulated screen, clipped, never scrolled.
TEST_P(RenderOnTerminal, DifferencesKeepTheTerminalEqualToTheScreen) {
    const TerminalShape shape = GetParam();
    TerminalCaps caps = ansi_caps(shape.columns, shape.rows, shape.colors);
    caps.eat_newline_glitch = shape.xenl;
    VirtualTerminal vt(shape.columns, shape.rows);
    std::mt19937 rng(25);

    auto image = blank_image(0x1E);
    put_text(*image, 0, 0, "File  Edit  Search", 0x70);
    vt.write(render_frame(nullptr, *image, caps));
    expect_shows(vt, *image, caps, "first frame");

    auto previous = std::make_unique<ScreenImage>();
    for (int frame = 0; frame < 300; ++frame) {
        *previous = *image;
        for (int i = 1 + static_cast<int>(rng() % 3); i > 0; --i) mutate(*image, rng);
        const std::string out = render_frame(previous.get(), *image, caps);
        expect_only_known_sequences(out, "frame " + std::to_string(frame));
        vt.write(out);
        expect_shows(vt, *image, caps, "frame " + std::to_string(frame));
        if (testing::Test::HasFailure()) return;
    }
    if (shape.columns == 80 && shape.rows == 25) expect_modes_untouched(vt, "after 300 frames");
}

INSTANTIATE_TEST_SUITE_P(Shapes, RenderOnTerminal,
                         testing::Values(TerminalShape{ColorMode::truecolor, 80, 25, true},
                                         TerminalShape{ColorMode::xterm256, 100, 30, true},
                                         TerminalShape{ColorMode::ansi16, 80, 25, false},
                                         TerminalShape{ColorMode::ansi8, 80, 25, true},
                                         TerminalShape{ColorMode::truecolor, 57, 19, false}),
                         shape_name);

class EveryCellAtEachDepth : public testing::TestWithParam<ColorMode> {};

// All 256 character codes in all 256 attributes, 2000 cells a screen, each
// screen drawn over the last: every cell shows its glyph in its colours.
TEST_P(EveryCellAtEachDepth, ShowsItsGlyphInItsColours) {
    const TerminalCaps caps = ansi_caps(80, 25, GetParam());
    VirtualTerminal vt(80, 25);
    std::unique_ptr<ScreenImage> previous;
    for (int first = 0; first < 0x10000; first += 80 * 25) {
        auto image = blank_image(0x07);
        for (int i = 0; i < 80 * 25 && first + i < 0x10000; ++i) {
            const int value = first + i;
            put(*image, i / 80, i % 80, static_cast<uint8_t>(value),
                static_cast<uint8_t>(value >> 8));
        }
        image->cursor_row = static_cast<uint8_t>(first / 2000 % 25);
        const std::string out = render_frame(previous.get(), *image, caps);
        const std::string where = "cells from " + std::to_string(first);
        expect_only_known_sequences(out, where);
        vt.write(out);
        expect_shows(vt, *image, caps, where);
        if (testing::Test::HasFailure()) return;
        previous = std::move(image);
    }
    vt.write(render_restore(caps));
    expect_modes_untouched(vt, "after the last screen");
}

std::string depth_name(const testing::TestParamInfo<ColorMode>& info) {
    static const char* const names[] = {"none", "ansi8", "ansi16", "xterm256", "truecolor"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Depths, EveryCellAtEachDepth,
                         testing::Values(ColorMode::none, ColorMode::ansi8, ColorMode::ansi16,
                                         ColorMode::xterm256, ColorMode::truecolor),
                         depth_name);

TEST(Render, EveryByteShowsAsItsGlyph) {
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    auto image = blank_image(0x07);
    for (int b = 0; b < 256; ++b) put(*image, b / 64, b % 64, static_cast<uint8_t>(b), 0x07);
    VirtualTerminal vt(80, 25);
    vt.write(render_frame(nullptr, *image, caps));
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(vt.glyph(b / 64, b % 64), cp437_to_unicode(static_cast<uint8_t>(b))) << b;
    }
    EXPECT_EQ(vt.cursor().row, 0);
    EXPECT_EQ(vt.cursor().col, 0);
}

// Without UTF-8 every glyph is printable ASCII; only escape sequences are not.
TEST(Render, AsciiTerminalsGetOnlyPrintableGlyphBytes) {
    TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    caps.utf8 = false;
    auto image = blank_image(0x07);
    for (int b = 0; b < 256; ++b) put(*image, b / 64, b % 64, static_cast<uint8_t>(b), 0x1F);
    put_text(*image, 10, 0, "\xC9\xCD\xCD\xCD\xBB", 0x1F);
    const std::string out = render_frame(nullptr, *image, caps);
    const std::string text =
        std::regex_replace(out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), std::string());
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
    EXPECT_NE(text.find("+---+"), std::string::npos) << "box frames as ASCII";
}

TEST(Render, UnchangedLookWritesNothing) {
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::truecolor);
    auto before = blank_image(0x17);
    put_text(*before, 5, 5, "Hello", 0x1E);
    put(*before, 6, 0, 'A', 0x11); // blue on blue: looks blank
    const struct {
        int row, column;
        uint8_t ch, attr;
    } same_look[] = {
        {0, 0, ' ', 0x1F}, {0, 1, 0x00, 0x17}, {0, 2, 0xFF, 0x9C}, // blanks: foreground irrelevant
        {6, 0, 'B', 0x11}, {6, 1, 'x', 0x11},                      // foreground on itself
        {5, 5, 'H', 0x1E},                                         // the same cell
    };
    for (const auto& c : same_look) {
        auto after = std::make_unique<ScreenImage>(*before);
        put(*after, c.row, c.column, c.ch, c.attr);
        EXPECT_EQ(render_frame(before.get(), *after, caps), "") << c.row << "," << c.column;
    }
}

TEST(Render, ChangedCellsAreWrittenAsRunsWithFewMoves) {
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    auto before = blank_image(0x07);
    const struct {
        const char* what;
        int columns[4];
        int moves; // cursor moves, the final one to the cursor included
    } cases[] = {
        {"one cell", {10, -1, -1, -1}, 2},
        {"adjacent cells", {10, 11, 12, 13}, 2},
        {"a gap of two bridged", {10, 13, -1, -1}, 2},
        {"far apart", {10, 60, -1, -1}, 3},
    };
    for (const auto& c : cases) {
        auto after = std::make_unique<ScreenImage>(*before);
        for (int column : c.columns)
            if (column >= 0) put(*after, 4, column, 'x', 0x07);
        const std::string out = render_frame(before.get(), *after, caps);
        EXPECT_EQ(cursor_moves(out), c.moves) << c.what << ": " << out.substr(1);
        VirtualTerminal vt(80, 25);
        vt.write(render_frame(nullptr, *before, caps));
        vt.write(out);
        expect_shows(vt, *after, caps, c.what);
    }
}

TEST(Render, ColoursAsEachTerminalTakesThem) {
    const struct {
        ColorMode mode;
        uint8_t attr;
        const char* sgr;
    } cases[] = {
        {ColorMode::truecolor, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
        {ColorMode::truecolor, 0x46, "\x1b[38;2;170;85;0;48;2;170;0;0m"},
        {ColorMode::xterm256, 0x1E, "\x1b[38;5;227;48;5;19m"},
        {ColorMode::xterm256, 0x78, "\x1b[38;5;240;48;5;248m"},
        {ColorMode::ansi16, 0x1E, "\x1b[93;44m"},
        {ColorMode::ansi16, 0x31, "\x1b[34;46m"},
        {ColorMode::ansi8, 0x1E, "\x1b[0;1;33;44m"},
        {ColorMode::ansi8, 0x9C, "\x1b[0;1;5;31;44m"},
        {ColorMode::ansi16, 0xC7, "\x1b[0;5;37;41m"},
    };
    for (const auto& c : cases) {
        const TerminalCaps caps = ansi_caps(80, 25, c.mode);
        auto image = blank_image(c.attr);
        image->cells[0] = 'A';
        const std::string out = render_frame(nullptr, *image, caps);
        EXPECT_NE(out.find(c.sgr), std::string::npos) << int(c.attr) << ": " << out.substr(0, 60);
        // One attribute on the whole screen: the reset and that one change.
        EXPECT_EQ(count(out, "m"), 2) << int(c.attr);
    }
}

// As a VGA shows mode 7: black, normal and bright in the terminal's own
// colours, a normal background as reverse, a bright foreground as bold.
TEST(Render, MonochromeAttributesLookAsOnAVga) {
    const struct {
        uint8_t attr;
        bool visible, bold, underline, reverse, blink;
    } cases[] = {
        {0x07, true, false, false, false, false},  {0x0F, true, true, false, false, false},
        {0x70, true, false, false, true, false},   {0x01, true, false, true, false, false},
        {0x09, true, true, true, false, false},    {0x87, true, false, false, false, true},
        {0x00, false, false, false, false, false}, {0x08, true, false, false, false, false},
        {0x80, false, false, false, false, false}, {0x88, true, false, false, false, true},
        {0x1F, true, true, false, true, false},    {0x10, true, false, false, true, false},
        {0x78, false, false, false, false, false}, {0x17, false, false, false, false, false},
    };
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::truecolor);
    for (const auto& c : cases) {
        auto image = blank_image(0x07);
        image->monochrome = true;
        put(*image, 0, 0, 'M', c.attr);
        VirtualTerminal vt(80, 25);
        vt.write(render_frame(nullptr, *image, caps));
        const VTermScreenCell cell = vt.cell(0, 0);
        EXPECT_EQ(vt.glyph(0, 0), c.visible ? U'M' : U' ') << int(c.attr);
        if (!c.visible) continue;
        EXPECT_EQ(bool(cell.attrs.bold), c.bold) << int(c.attr);
        EXPECT_EQ(bool(cell.attrs.underline), c.underline) << int(c.attr);
        EXPECT_EQ(bool(cell.attrs.reverse), c.reverse) << int(c.attr);
        EXPECT_EQ(bool(cell.attrs.blink), c.blink) << int(c.attr);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << int(c.attr);
    }
}

TEST(Render, CursorVisibilityAndShape) {
    TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    caps.block_cursor = "\x1b[1 q";
    caps.underline_cursor = "\x1b[3 q";
    const struct {
        bool monochrome;
        uint8_t start, end;
        bool visible;
        int shape;
    } cases[] = {
        {false, 6, 7, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {false, 0, 7, true, VTERM_PROP_CURSORSHAPE_BLOCK},
        {false, 0x20, 0, false, 0},
        {false, 0x26, 7, false, 0},
        {false, 7, 0, false, 0}, // wrapped onto line 0: the VGA draws none
        {true, 11, 12, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {true, 0, 13, true, VTERM_PROP_CURSORSHAPE_BLOCK},
    };
    for (const auto& c : cases) {
        auto shown = blank_image(0x07);
        shown->cursor_row = 3;
        shown->cursor_column = 79;
        auto image = std::make_unique<ScreenImage>(*shown);
        image->monochrome = shown->monochrome = c.monochrome;
        image->cursor_start = c.start;
        image->cursor_end = c.end;
        image->cursor_row = 24;
        image->cursor_column = 10;
        VirtualTerminal vt(80, 25);
        vt.write(render_frame(nullptr, *shown, caps));
        vt.write(render_frame(shown.get(), *image, caps));
        EXPECT_EQ(vt.cursor_visible, c.visible) << int(c.start);
        if (c.visible) {
            EXPECT_EQ(vt.cursor_shape, c.shape) << int(c.start);
        }
        EXPECT_EQ(vt.cursor().row, 24);
        EXPECT_EQ(vt.cursor().col, 10);
    }
}

// Where the VGA draws it: the CRT controller's address, row x columns +
// column, so a column past the row's end is on a later row; past the
// screen it is hidden.
TEST(Render, TheCursorGoesWhereTheVgaDrawsIt) {
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    const struct {
        uint8_t column, row;
        bool visible;
        int drawn_column, drawn_row;
    } cases[] = {
        {85, 3, true, 5, 4},
        {80, 0, true, 0, 1},
        {80, 24, false, 0, 0},
        {10, 30, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto shown = blank_image(0x07);
        auto image = std::make_unique<ScreenImage>(*shown);
        image->cursor_column = c.column;
        image->cursor_row = c.row;
        VirtualTerminal vt(80, 25);
        vt.write(render_frame(nullptr, *shown, caps));
        vt.write(render_frame(shown.get(), *image, caps));
        EXPECT_EQ(vt.cursor_visible, c.visible) << int(c.column) << "," << int(c.row);
        if (c.visible) {
            EXPECT_EQ(vt.cursor().row, c.drawn_row) << int(c.column) << "," << int(c.row);
            EXPECT_EQ(vt.cursor().col, c.drawn_column) << int(c.column) << "," << int(c.row);
        }
    }
}

TEST(Render, BellsRingOncePerFrameThatRangAny) {
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    auto before = blank_image();
    before->bells = 3;
    auto after = std::make_unique<ScreenImage>(*before);
    EXPECT_EQ(render_frame(before.get(), *after, caps), "");
    after->bells = 5;
    EXPECT_EQ(render_frame(before.get(), *after, caps), "\a");
    EXPECT_EQ(count(render_frame(before.get(), *after, caps, true), "\a"), 1);
    before->bells = UINT32_MAX; // a bell that wraps the count rings too
    after->bells = 0;
    EXPECT_EQ(render_frame(before.get(), *after, caps), "\a");
}

TEST(Render, FramesAreSynchronisedWhereTheTerminalCan) {
    TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    caps.sync_begin = "\x1b[?2026h";
    caps.sync_end = "\x1b[?2026l";
    auto before = blank_image();
    auto after = std::make_unique<ScreenImage>(*before);
    EXPECT_EQ(render_frame(before.get(), *after, caps), "");
    put(*after, 1, 1, 'x', 0x07);
    const std::string out = render_frame(before.get(), *after, caps);
    EXPECT_EQ(out.rfind(caps.sync_begin, 0), 0u);
    EXPECT_EQ(out.substr(out.size() - caps.sync_end.size()), caps.sync_end);
}

TEST(Render, FullRedrawAndModeChangesClearTheTerminal) {
    const TerminalCaps caps = ansi_caps(80, 25, ColorMode::ansi16);
    auto wide = blank_image(0x1F, 80, 25);
    put_text(*wide, 0, 70, "right edge", 0x1F);
    auto narrow = blank_image(0x1F, 40, 25);
    EXPECT_EQ(count(render_frame(wide.get(), *wide, caps, true), caps.clear), 1);
    EXPECT_EQ(count(render_frame(wide.get(), *narrow, caps), caps.clear), 1);

    VirtualTerminal vt(80, 25);
    vt.write(render_frame(nullptr, *wide, caps));
    vt.write(render_frame(wide.get(), *narrow, caps));
    expect_shows(vt, *narrow, caps, "narrow");
    EXPECT_EQ(vt.glyph(0, 70), U' ');

    auto graphics = std::make_unique<ScreenImage>(*narrow);
    graphics->text = false;
    const std::string out = render_frame(narrow.get(), *graphics, caps);
    EXPECT_EQ(count(out, caps.clear), 1);
    EXPECT_EQ(count(out, caps.hide_cursor), 1);
    EXPECT_EQ(render_frame(graphics.get(), *graphics, caps), "");
}

// A terminal that wraps at once (am without xenl) would scroll if its last
// cell were written.
TEST(Render, TheLastCellIsLeftAloneWhereWritingItScrolls) {
    TerminalCaps caps = ansi_caps(40, 10, ColorMode::ansi16);
    auto image = blank_image(0x07);
    put(*image, 9, 39, 'Z', 0x07);
    put(*image, 9, 38, 'Y', 0x07);
    caps.eat_newline_glitch = false;
    const std::string out = render_frame(nullptr, *image, caps);
    EXPECT_EQ(count(out, "Z"), 0);
    EXPECT_EQ(count(out, "Y"), 1);
    caps.eat_newline_glitch = true;
    EXPECT_EQ(count(render_frame(nullptr, *image, caps), "Z"), 1);
    caps.auto_margins = false;
    caps.eat_newline_glitch = false;
    EXPECT_EQ(count(render_frame(nullptr, *image, caps), "Z"), 1);
}

// Where the terminal's cursor is left when a program ends: column 1 of the
// first row below everything that shows, a line feed when that is past the
// terminal's last row.
TEST(HandBack, BelowEverythingThePictureShows) {
    struct Paint {
        int row, column;
        std::string text;
        uint8_t attr;
    };
    const struct {
        const char* what;
        int columns, rows; // the terminal's
        ColorMode colors;
        bool monochrome;
        std::vector<Paint> paint; // on a screen of blanks in grey on black
        int row;
        bool line_feed;
    } cases[] = {
        {"nothing shows", 80, 25, ColorMode::ansi16, false, {}, 0, false},
        {"one line of text", 80, 25, ColorMode::ansi16, false, {{2, 0, "Hello", 0x07}}, 3, false},
        {"the last character of a row",
         80,
         25,
         ColorMode::ansi16,
         false,
         {{6, 79, "x", 0x07}},
         7,
         false},
        {"blanks 20h, 00h and FFh, blinking too",
         80,
         25,
         ColorMode::ansi16,
         false,
         {{1, 0, "A", 0x07}, {9, 0, std::string(" \0\xFF", 3), 0x87}, {9, 3, " \xFF", 0x07}},
         2,
         false},
        {"text in its own background colour",
         80,
         25,
         ColorMode::truecolor,
         false,
         {{1, 0, "A", 0x07}, {12, 0, "hidden", 0x00}, {13, 0, "hidden", 0x80}},
         2,
         false},
        {"a blank on a coloured background",
         80,
         25,
         ColorMode::ansi16,
         false,
         {{1, 0, "A", 0x07}, {10, 40, " ", 0x10}},
         11,
         false},
        {"a background without colours",
         80,
         25,
         ColorMode::none,
         false,
         {{1, 0, "A", 0x07}, {10, 40, " ", 0x70}},
         11,
         false},
        {"the last row",
         80,
         25,
         ColorMode::ansi16,
         false,
         {{24, 0, "status" + std::string(74, ' '), 0x70}},
         24,
         true},
        {"a taller terminal",
         100,
         30,
         ColorMode::ansi16,
         false,
         {{24, 0, "status", 0x70}},
         25,
         false},
        {"clipped: below the terminal",
         60,
         20,
         ColorMode::ansi16,
         false,
         {{3, 0, "A", 0x07}, {22, 0, "unseen", 0x07}},
         4,
         false},
        {"clipped: right of the terminal",
         60,
         20,
         ColorMode::ansi16,
         false,
         {{3, 0, "A", 0x07}, {8, 70, "unseen", 0x07}},
         4,
         false},
        {"clipped: up to the terminal's last row",
         60,
         20,
         ColorMode::ansi16,
         false,
         {{19, 59, "#", 0x07}},
         19,
         true},
        {"monochrome: reverse and underlined blanks",
         80,
         25,
         ColorMode::ansi16,
         true,
         {{4, 0, " ", 0x70}, {6, 0, " ", 0x01}, {8, 0, "dark", 0x80}},
         7,
         false},
    };
    for (const auto& c : cases) {
        TerminalCaps caps = ansi_caps(c.columns, c.rows, c.colors);
        auto image = blank_image(0x07);
        image->monochrome = c.monochrome;
        image->cursor_row = 0; // where an exit handler's window reset leaves it
        for (const Paint& p : c.paint) put_text(*image, p.row, p.column, p.text, p.attr);
        const HandBack at = hand_back_at(*image, caps);
        EXPECT_EQ(at.row, c.row) << c.what;
        EXPECT_EQ(at.line_feed, c.line_feed) << c.what;

        // On a terminal: the picture, the hand-back and two lines of a shell.
        VirtualTerminal vt(c.columns, c.rows);
        vt.write(render_frame(nullptr, *image, caps));
        std::vector<std::u32string> before(static_cast<size_t>(c.rows));
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.columns; ++col) before[r] += vt.glyph(r, col);
        vt.write(render_hand_back(*image, caps) + render_restore(caps));
        const int first = c.line_feed ? c.rows - 1 : c.row;
        EXPECT_EQ(vt.cursor().row, first) << c.what;
        EXPECT_EQ(vt.cursor().col, 0) << c.what;
        EXPECT_EQ(vt.scrolled, c.line_feed ? 1 : 0) << c.what;
        if (c.line_feed) {
            const VTermScreenCell cell = vt.cell(c.rows - 1, c.columns - 1);
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << c.what << ": a coloured new row";
        }
        vt.write("$ ls");
        const int shift = vt.scrolled;
        for (int r = 0; r < first; ++r) {
            for (int col = 0; col < c.columns; ++col)
                EXPECT_EQ(vt.glyph(r, col), before[r + shift][col]) << c.what << " at " << r;
        }
        EXPECT_EQ(vt.glyph(first, 0), U'$') << c.what;
    }
}

// A graphics mode shows nothing; a screen of 50 rows on a taller terminal
// leaves the cursor on the row below it.
TEST(HandBack, ModesAndTallScreens) {
    const TerminalCaps caps = ansi_caps(80, 60, ColorMode::ansi16);
    auto graphics = blank_image(0x1F);
    graphics->text = false;
    EXPECT_EQ(first_free_row(*graphics, caps), 0);
    auto tall = blank_image(0x1F, 80, 50);
    EXPECT_EQ(first_free_row(*tall, caps), 50);
    VirtualTerminal vt(80, 60);
    vt.write(render_frame(nullptr, *tall, caps) + render_hand_back(*tall, caps));
    EXPECT_EQ(vt.cursor().row, 50);
    EXPECT_EQ(vt.cursor().col, 0);
    EXPECT_EQ(vt.scrolled, 0);
}

TEST(Render, NearestXterm256Colours) {
    const struct {
        int pc;
        int xterm;
    } cases[] = {{0, 16}, {1, 19}, {6, 130}, {7, 248}, {8, 240}, {9, 63}, {14, 227}, {15, 231}};
    for (const auto& c : cases) EXPECT_EQ(nearest_xterm256(cga_rgb(c.pc)), c.xterm) << c.pc;
}

TEST(TerminfoCaps, ReadsTheTerminalsEntry) {
    std::string error;
    auto xterm = terminfo_caps("xterm-256color", ColorFacts{}, true, 132, 43, &error);
    ASSERT_TRUE(xterm) << error;
    EXPECT_EQ(xterm->colors, ColorMode::xterm256);
    EXPECT_EQ(xterm->move(0, 0), "\x1b[1;1H");
    EXPECT_EQ(xterm->move(24, 79), "\x1b[25;80H");
    EXPECT_TRUE(xterm->eat_newline_glitch);
    EXPECT_EQ(xterm->block_cursor, "\x1b[1 q");
    EXPECT_EQ(xterm->columns, 132);
    EXPECT_EQ(xterm->rows, 43);

    const struct {
        const char* term;
        const char* colorterm;
        ColorMode colors;
    } modes[] = {{"xterm-256color", "truecolor", ColorMode::truecolor},
                 {"xterm-256color", "24bit", ColorMode::truecolor},
                 {"linux", nullptr, ColorMode::ansi8},
                 {"vt100", nullptr, ColorMode::none}};
    for (const auto& m : modes) {
        ColorFacts environment;
        environment.colorterm = m.colorterm;
        auto caps = terminfo_caps(m.term, environment, true, 80, 25, &error);
        ASSERT_TRUE(caps) << m.term;
        EXPECT_EQ(caps->colors, m.colors) << m.term;
    }

    for (const char* unusable : {"", "dumb", "no-such-terminal-anywhere"}) {
        error.clear();
        EXPECT_FALSE(terminfo_caps(unusable, ColorFacts{}, true, 80, 25, &error)) << unusable;
        EXPECT_FALSE(error.empty()) << unusable;
    }
}

// A TERM from outside reaches the message with its control bytes escaped.
TEST(TerminfoCaps, AHostileTermIsShownEscaped) {
    const struct {
        const char* term;
        const char* shown;
    } cases[] = {
        {"\x1b]0;x\a", "terminal type '\\x1b]0;x\\x07' is not known to terminfo"},
        {"\x1b[?1049h", "terminal type '\\x1b[?1049h' is not known to terminfo"},
        {"\x9b"
         "31m\\",
         "terminal type '\\x9b31m\\\\' is not known to terminfo"},
        {"caf\xc3\xa9\r\n", "terminal type 'caf\\xc3\\xa9\\x0d\\x0a' is not known to terminfo"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(terminfo_caps(c.term, ColorFacts{}, true, 80, 25, &error));
        EXPECT_EQ(error, c.shown);
    }
}

// vt100 and vt102 pad cup and clear ("$<5>"): none of it may reach the screen.
TEST(TerminfoCaps, EntriesWithPaddingShowTheScreenExactly) {
    for (const char* term : {"vt100", "vt102"}) {
        std::string error;
        auto caps = terminfo_caps(term, ColorFacts{}, true, 80, 25, &error);
        ASSERT_TRUE(caps) << error;
        auto before = blank_image(0x07);
        for (int i = 0; i < 80 * 25; ++i)
            put(*before, i / 80, i % 80, static_cast<uint8_t>('A' + i % 26), 0x07);
        auto after = std::make_unique<ScreenImage>(*before);
        for (int row = 0; row < 25; row += 3) put_text(*after, row, row * 2, "moved", 0x07);
        VirtualTerminal vt(80, 25);
        vt.write(render_frame(nullptr, *before, *caps));
        expect_shows(vt, *before, *caps, term);
        vt.write(render_frame(before.get(), *after, *caps));
        expect_shows(vt, *after, *caps, term);
        EXPECT_EQ(vt.scrolled, 0) << term;
    }
}

// The terminal reports its mouse where it says so, or is known to: never
// the Linux console.
TEST(TerminfoCaps, TheMouseIsReportedWhereTheTerminalCan) {
    const struct {
        const char* term;
        bool reports;
    } entries[] = {{"xterm-256color", true}, {"tmux-256color", true},
                   {"screen", true},         {"rxvt-unicode-256color", true},
                   {"linux", false},         {"vt100", false},
                   {"ansi", false}};
    for (const auto& e : entries) {
        std::string error;
        const auto caps = terminfo_caps(e.term, ColorFacts{}, true, 80, 25, &error);
        ASSERT_TRUE(caps) << e.term << ": " << error;
        EXPECT_EQ(caps->reports_mouse, e.reports) << e.term;
    }
    EXPECT_TRUE(reports_mouse("foot", false, false));       // an entry that says nothing
    EXPECT_TRUE(reports_mouse("my-terminal", false, true)); // one that says XM
    EXPECT_FALSE(reports_mouse("linux-16color", true, false));
    EXPECT_FALSE(reports_mouse("my-terminal", false, false));
}

// The way from each reporting to each: xterm and tmux keep 1000, 1002 and
// 1003 as one setting, which any of them turning off turns off whole.
TEST(Render, MouseReportingGoesEachWayAndOffTurnsEveryModeOff) {
    using enum MouseReporting;
    const std::string buttons_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    const std::string all_off = "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
    const struct {
        MouseReporting from, to;
        std::string bytes;
    } ways[] = {
        {off, buttons, buttons_on},
        {off, motion, buttons_on + "\x1b[?1003h"},
        {buttons, motion, "\x1b[?1003h"},
        {motion, buttons, "\x1b[?1003l" + buttons_on},
        {buttons, off, all_off},
        {motion, off, all_off},
        {off, off, all_off},
        {buttons, buttons, ""},
        {motion, motion, ""},
    };
    for (const auto& w : ways) {
        EXPECT_EQ(render_mouse_reporting(w.from, w.to), w.bytes)
            << static_cast<int>(w.from) << " to " << static_cast<int>(w.to);
    }
}

} // namespace
} // namespace textscreen::host
