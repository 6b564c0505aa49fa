// The colour depth a terminal is drawn in: from the environment and the
// terminfo entry, in their order of precedence, and what each depth sends.
#include "terminal/terminfo_caps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>

namespace textscreen::host {
namespace {

const char* depth_name(ColorMode mode) {
    static const char* const names[] = {"none", "ansi8", "ansi16", "xterm256", "truecolor"};
    return names[static_cast<int>(mode)];
}

// TEXTSCREEN_COLORS, then NO_COLOR, then COLORTERM, then terminfo's RGB or
// Tc, then its colors. (xterm's XTERM_VERSION has a table of its own.)
TEST(ChooseColors, EachSourceInItsOrder) {
    const struct {
        const char *forced, *no_color, *colorterm;
        bool direct;
        int colors;
        ColorMode expected;
    } cases[] = {
        // terminfo alone
        {nullptr, nullptr, nullptr, false, -1, ColorMode::none},
        {nullptr, nullptr, nullptr, false, 2, ColorMode::none},
        {nullptr, nullptr, nullptr, false, 8, ColorMode::ansi8},
        {nullptr, nullptr, nullptr, false, 16, ColorMode::ansi16},
        {nullptr, nullptr, nullptr, false, 88, ColorMode::ansi16},
        {nullptr, nullptr, nullptr, false, 256, ColorMode::xterm256},
        {nullptr, nullptr, nullptr, false, 0x1000000, ColorMode::truecolor},
        {nullptr, nullptr, nullptr, true, 256, ColorMode::truecolor},
        {nullptr, nullptr, nullptr, true, 8, ColorMode::truecolor},
        // COLORTERM over terminfo; other values change nothing
        {nullptr, nullptr, "truecolor", false, 256, ColorMode::truecolor},
        {nullptr, nullptr, "24bit", false, 8, ColorMode::truecolor},
        {nullptr, nullptr, "yes", false, 256, ColorMode::xterm256},
        {nullptr, nullptr, "", true, 256, ColorMode::truecolor},
        // NO_COLOR over both, when not empty
        {nullptr, "1", "truecolor", true, 256, ColorMode::none},
        {nullptr, "0", nullptr, false, 256, ColorMode::none},
        {nullptr, "", "truecolor", false, 256, ColorMode::truecolor},
        // TEXTSCREEN_COLORS over everything, when not empty
        {"none", nullptr, "truecolor", true, 256, ColorMode::none},
        {"8", "1", nullptr, false, 256, ColorMode::ansi8},
        {"16", "1", "truecolor", false, 256, ColorMode::ansi16},
        {"256", nullptr, nullptr, false, 8, ColorMode::xterm256},
        {"truecolor", "1", nullptr, false, -1, ColorMode::truecolor},
        {"24bit", nullptr, nullptr, false, 8, ColorMode::truecolor},
        {"", "1", nullptr, false, 256, ColorMode::none},
    };
    for (const auto& c : cases) {
        ColorFacts facts;
        facts.forced = c.forced;
        facts.no_color = c.no_color;
        facts.colorterm = c.colorterm;
        facts.direct = c.direct;
        facts.colors = c.colors;
        std::string error;
        const std::optional<ColorMode> mode = choose_colors(facts, &error);
        const std::string where = std::string("forced=") + (c.forced ? c.forced : "-") +
                                  " NO_COLOR=" + (c.no_color ? c.no_color : "-") +
                                  " COLORTERM=" + (c.colorterm ? c.colorterm : "-") +
                                  " direct=" + std::to_string(c.direct) +
                                  " colors=" + std::to_string(c.colors);
        ASSERT_TRUE(mode) << where << ": " << error;
        EXPECT_STREQ(depth_name(*mode), depth_name(c.expected)) << where;
    }
}

// xterm drops COLORTERM from its children's environment but sets
// XTERM_VERSION; from patch 331 on it draws exact colours. Only an xterm
// entry counts: tmux or screen started inside one keeps its own depth.
TEST(ChooseColors, XtermsOwnVersionMeansExactColours) {
    const struct {
        const char* version;
        bool term_is_xterm;
        const char* no_color;
        ColorMode expected;
    } cases[] = {
        {"XTerm(379)", true, nullptr, ColorMode::truecolor},
        {"XTerm(331)", true, nullptr, ColorMode::truecolor},
        {"XTerm(330)", true, nullptr, ColorMode::xterm256},
        {"XTerm(379)", false, nullptr, ColorMode::xterm256},
        {"XTerm(", true, nullptr, ColorMode::xterm256},
        {"XTerm(400", true, nullptr, ColorMode::xterm256},
        {"xterm 379", true, nullptr, ColorMode::xterm256},
        {"", true, nullptr, ColorMode::xterm256},
        {"XTerm(379)", true, "1", ColorMode::none},
    };
    for (const auto& c : cases) {
        ColorFacts facts;
        facts.xterm_version = c.version;
        facts.term_is_xterm = c.term_is_xterm;
        facts.no_color = c.no_color;
        facts.colors = 256;
        std::string error;
        const std::optional<ColorMode> mode = choose_colors(facts, &error);
        ASSERT_TRUE(mode) << c.version << ": " << error;
        EXPECT_STREQ(depth_name(*mode), depth_name(c.expected))
            << c.version << " xterm=" << c.term_is_xterm;
    }
}

TEST(ChooseColors, AnOverrideThatNamesNoDepthIsRefused) {
    for (const char* bad : {"true", "24", "NONE", "256 ", "-1"}) {
        ColorFacts facts;
        facts.forced = bad;
        facts.colors = 256;
        std::string error;
        EXPECT_FALSE(choose_colors(facts, &error)) << bad;
        EXPECT_NE(error.find("TEXTSCREEN_COLORS"), std::string::npos) << bad;
    }
}

// Terminfo entries of each kind, compiled into a database of the test's own.
class TerminfoColors : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("colour_depth_test." + std::to_string(getpid())));
        std::filesystem::create_directories(*dir_);
        const std::string source = (*dir_ / "entries.src").string();
        std::ofstream(source) << "textscreen-rgb|RGB flag, use=xterm-256color, RGB,\n"
                                 "textscreen-tc|Tc extension, use=xterm-256color, Tc,\n"
                                 "textscreen-direct|direct colours, colors#0x1000000, "
                                 "use=xterm-256color,\n"
                                 "textscreen-16|16 colours, colors#16, use=xterm-256color,\n";
        const std::string command =
            "tic -x -o '" + dir_->string() + "' '" + source + "' 2>/dev/null";
        compiled_ = std::system(command.c_str()) == 0;
        const char* old = std::getenv("TERMINFO");
        old_terminfo_ = old ? new std::string(old) : nullptr;
        setenv("TERMINFO", dir_->c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (old_terminfo_)
            setenv("TERMINFO", old_terminfo_->c_str(), 1);
        else
            unsetenv("TERMINFO");
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete old_terminfo_;
    }
    void SetUp() override { ASSERT_TRUE(compiled_) << "tic could not compile the entries"; }

    static std::filesystem::path* dir_;
    static std::string* old_terminfo_;
    static bool compiled_;
};
std::filesystem::path* TerminfoColors::dir_ = nullptr;
std::string* TerminfoColors::old_terminfo_ = nullptr;
bool TerminfoColors::compiled_ = false;

TEST_F(TerminfoColors, EntriesAndEnvironment) {
    const struct {
        const char* term;
        const char *forced, *no_color, *colorterm;
        ColorMode expected;
    } cases[] = {
        {"textscreen-rgb", nullptr, nullptr, nullptr, ColorMode::truecolor},
        {"textscreen-tc", nullptr, nullptr, nullptr, ColorMode::truecolor},
        {"textscreen-direct", nullptr, nullptr, nullptr, ColorMode::truecolor},
        {"textscreen-16", nullptr, nullptr, nullptr, ColorMode::ansi16},
        {"textscreen-16", nullptr, nullptr, "truecolor", ColorMode::truecolor},
        {"xterm-256color", nullptr, nullptr, nullptr, ColorMode::xterm256},
        {"linux", nullptr, nullptr, nullptr, ColorMode::ansi8},
        {"vt100", nullptr, nullptr, "truecolor", ColorMode::truecolor},
        {"textscreen-rgb", nullptr, "1", nullptr, ColorMode::none},
        {"textscreen-rgb", "16", "1", nullptr, ColorMode::ansi16},
        {"vt100", "256", nullptr, nullptr, ColorMode::xterm256},
    };
    for (const auto& c : cases) {
        ColorFacts environment;
        environment.forced = c.forced;
        environment.no_color = c.no_color;
        environment.colorterm = c.colorterm;
        std::string error;
        auto caps = terminfo_caps(c.term, environment, true, 80, 25, &error);
        ASSERT_TRUE(caps) << c.term << ": " << error;
        EXPECT_STREQ(depth_name(caps->colors), depth_name(c.expected))
            << c.term << " forced=" << (c.forced ? c.forced : "-")
            << " NO_COLOR=" << (c.no_color ? c.no_color : "-");
    }
    ColorFacts bad;
    bad.forced = "lots";
    std::string error;
    EXPECT_FALSE(terminfo_caps("xterm-256color", bad, true, 80, 25, &error));
    EXPECT_NE(error.find("TEXTSCREEN_COLORS"), std::string::npos) << error;
}

// The colour parameters of every SGR in `out`.
std::vector<int> colour_parameters(const std::string& out) {
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    std::vector<int> found;
    for (auto m = std::sregex_iterator(out.begin(), out.end(), sgr); m != std::sregex_iterator();
         ++m) {
        const std::string params = (*m)[1];
        size_t at = 0;
        while (at <= params.size()) {
            const size_t end = std::min(params.find(';', at), params.size());
            const int p = end > at ? std::stoi(params.substr(at, end - at)) : 0;
            if ((p >= 30 && p <= 49) || (p >= 90 && p <= 107)) found.push_back(p);
            at = end + 1;
        }
    }
    return found;
}

// Every character in every attribute, at each depth: colourless mode sends no
// colour at all, only bold, blink and reverse; the others send theirs.
TEST(ColourDepths, ColourlessModeSendsNoColour) {
    auto image = std::make_unique<ScreenImage>();
    for (int i = 0; i < 80 * 25; ++i) {
        image->cells[i * 2] = static_cast<uint8_t>('A' + i % 26);
        image->cells[i * 2 + 1] = static_cast<uint8_t>(i);
    }
    for (ColorMode mode : {ColorMode::none, ColorMode::ansi8, ColorMode::ansi16,
                           ColorMode::xterm256, ColorMode::truecolor}) {
        const std::string out = render_frame(nullptr, *image, ansi_caps(80, 25, mode));
        const std::vector<int> colours = colour_parameters(out);
        if (mode == ColorMode::none) {
            EXPECT_TRUE(colours.empty()) << "first: " << colours.front();
            EXPECT_NE(out.find("\x1b[0;7m"), std::string::npos) << "backgrounds as reverse";
        } else {
            EXPECT_FALSE(colours.empty()) << depth_name(mode);
        }
    }
}

} // namespace
} // namespace textscreen::host
