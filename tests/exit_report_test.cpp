// The exit handler and its reports, at every ending.
#include <gtest/gtest.h>

#include "console.h"
#include "exit_report.h"
#include "frame.h"
#include "harness.h"
#include "screen_internal.h"
#include "screen_unit.h"

using namespace harness;

namespace {

const Legend report_colours{{0x07, '.'}, {0x1F, 'B'}, {0x4F, 'R'}};

std::string pad(std::string row) {
    row.resize(80, ' ');
    return row;
}

std::string rows(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// The report box over columns 10-70, rows 10-15, with `row11` and `row12`
// (each 59 characters at most) inside.
std::string box(const std::string& top, const std::string& row11, const std::string& row12 = "") {
    auto inner = [](std::string text) {
        text.resize(59, ' ');
        return "         ║" + text + "║          ";
    };
    std::string bottom = "         ╚";
    for (int i = 0; i < 59; ++i) bottom += "═";
    return rows({top, inner(row11), inner(row12), inner(""), inner(""), bottom + "╝          "});
}

std::string top_edge(int left_edges, const std::string& title) {
    std::string top = "         ╔";
    for (int i = 0; i < left_edges; ++i) top += "═";
    top += title;
    for (int i = 0; i < 59 - left_edges - static_cast<int>(title.size()); ++i) top += "═";
    return top + "╗          ";
}

const std::string halt_top = top_edge(21, " Program Halted ");
const std::string error_top = top_edge(25, " ERROR ");

std::string colour_rows(char colour) {
    const std::string row = std::string(9, '.') + std::string(61, colour) + std::string(10, '.');
    std::string text;
    for (int i = 0; i < 6; ++i) text += row + "\n";
    return text;
}

int16_t code_arg;
FarAddress address_arg;

void halt_with_code() {
    start_up();
    halt_program(code_arg);
}

void fail_with_code() {
    start_up();
    run_time_error(code_arg, address_arg);
}

PcSetup one_key_typed() {
    PcSetup setup;
    setup.keys = {typed(key(' ', 0x39))};
    return setup;
}

TEST(HaltReport, ShowsTheExitCodeInABlueBoxAndEndsWithItsLowByte) {
    code_arg = 1;
    const auto result = run(halt_with_code);
    EXPECT_EQ(text_rows(*result.state, 10, 15), box(halt_top, "Exit Code = 1"));
    EXPECT_EQ(attribute_rows(*result.state, 10, 15, report_colours), colour_rows('B'));
    EXPECT_EQ(text_rows(*result.state, 9, 9), pad("") + "\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.state->bells, 0u);
    EXPECT_EQ(dos_output(*result.state), "");
    EXPECT_EQ(result.state->cursor_column, 0); // the window reset sends the cursor home
    EXPECT_EQ(result.state->cursor_row, 0);
}

TEST(HaltReport, ShowsTheCodeAsSigned16BitDecimal) {
    struct Case {
        int16_t code;
        const char* text;
        int process_code;
    };
    for (const Case c : {Case{255, "Exit Code = 255", 255}, Case{300, "Exit Code = 300", 44},
                         Case{static_cast<int16_t>(65535), "Exit Code = -1", 255},
                         Case{-32768, "Exit Code = -32768", 0}}) {
        code_arg = c.code;
        const auto result = run(halt_with_code);
        EXPECT_EQ(text_rows(*result.state, 10, 15), box(halt_top, c.text)) << c.code;
        EXPECT_EQ(result.exit_code, c.process_code);
    }
}

TEST(ErrorReport, ShowsClassCodeAndAddressInARedBoxThenWaitsForAKey) {
    code_arg = 200;
    address_arg = FarAddress{0x0ABC, 0x0DEF};
    const auto result = run(fail_with_code, one_key_typed());
    EXPECT_EQ(text_rows(*result.state, 10, 15),
              box(error_top, "Fatal Error 200 at 0ABC:0DEF", "Press a key..."));
    EXPECT_EQ(attribute_rows(*result.state, 10, 15, report_colours), colour_rows('R'));
    EXPECT_EQ(result.state->bells, 1u);
    EXPECT_EQ(result.state->keys_left_count, 0); // the key was taken
    EXPECT_EQ(dos_output(*result.state), "");    // no "Runtime error" line
    EXPECT_EQ(result.exit_code, 200);
}

TEST(ErrorReport, ClassTextFollowsTheCodeRangeAndOnlyThoseRangesRingTheBell) {
    struct Case {
        int16_t code;
        const char* row11;
    };
    address_arg = FarAddress{0x0000, 0x0010};
    for (const Case c : {Case{1, "DOS Error 1 at 0000:0010"}, Case{99, "DOS Error 99 at 0000:0010"},
                         Case{100, "I/O Error 100 at 0000:0010"},
                         Case{149, "I/O Error 149 at 0000:0010"},
                         Case{150, "Critical Error 150 at 0000:0010"},
                         Case{199, "Critical Error 199 at 0000:0010"},
                         Case{255, "Fatal Error 255 at 0000:0010"}, Case{256, "256 at 0000:0010"},
                         Case{-1, "-1 at 0000:0010"}, Case{1000, "1000 at 0000:0010"}}) {
        code_arg = c.code;
        const auto result = run(fail_with_code, one_key_typed());
        EXPECT_EQ(text_rows(*result.state, 10, 15), box(error_top, c.row11, "Press a key..."))
            << c.code;
        const bool classed = c.code >= 1 && c.code <= 255;
        EXPECT_EQ(result.state->bells, classed ? 1u : 0u) << c.code;
    }
}

TEST(ErrorReport, AddressWordsAreFourUnsignedHexDigits) {
    struct Case {
        FarAddress address;
        const char* row11;
    };
    code_arg = 200;
    for (const Case c : {Case{{0x0001, 0x0000}, "Fatal Error 200 at 0001:0000"},
                         Case{{0xFFFF, 0xFFFF}, "Fatal Error 200 at FFFF:FFFF"},
                         Case{{0x8000, 0x00A0}, "Fatal Error 200 at 8000:00A0"}}) {
        address_arg = c.address;
        const auto result = run(fail_with_code, one_key_typed());
        EXPECT_EQ(cells(*result.state, 11, 11, 28), c.row11);
    }
}

TEST(ErrorReport, HexWordFormatsWithLeadingZeros) {
    struct Case {
        uint16_t value;
        const char* text;
    };
    for (const Case c : {Case{0, "0000"}, Case{0x8000, "8000"}, Case{0xFFFF, "FFFF"},
                         Case{0x0ABC, "0ABC"}, Case{0x1234, "1234"}}) {
        const ShortString<4> text = hex_word(c.value);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.text), text.length), c.text);
    }
}

TEST(ErrorReport, TheKeyWaitTakesExactlyOneKeystroke) {
    code_arg = 200;
    address_arg = FarAddress{0, 1};
    struct Case {
        std::vector<ScriptedKey> keys;
        int left;
    };
    for (const Case& c : {Case{{typed(key('a', 0x1E)), typed(key('b', 0x30))}, 1},
                          Case{{typed(extended_key(0x3B))}, 0}, // F1: taken whole from the BIOS
                          Case{{typed(key('a', 0x1E), 40)}, 0}}) { // arrives during the wait
        PcSetup setup;
        setup.keys = c.keys;
        const auto result = run(fail_with_code, setup);
        EXPECT_EQ(result.state->keys_left_count, c.left);
        EXPECT_EQ(result.exit_code, 200);
    }
}

TEST(ErrorReport, TheSecondHalfOfAnExtendedKeyEndsTheWaitAtOnce) {
    PcSetup setup;
    setup.keys = {typed(extended_key(0x48)), typed(key('z', 0x2C))};
    const auto result = run(
        [] {
            start_up();
            console_wait_key(); // 0: the scan code waits in the console
            run_time_error(200, FarAddress{0, 1});
        },
        setup);
    ASSERT_EQ(result.state->keys_left_count, 1);
    EXPECT_EQ(result.state->keys_left[0], key('z', 0x2C));
}

TEST(ErrorReport, CtrlBreakAtThePromptEndsWaitAndProgramWith255) {
    PcSetup setup;
    setup.break_checking = true;
    setup.keys = {ctrl_break(1), typed(key('a', 0x1E), 1)}; // both during the wait
    const auto result = run(
        [] {
            start_up();
            assign(exit_message, "never written");
            ServiceRegisters regs{};
            regs.ax = 0x3301; // checking off: the handler would put it back on
            regs.dl = 0;
            dos_service(&regs);
            run_time_error(200, FarAddress{0, 1});
        },
        setup);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(cells(*result.state, 11, 12, 18), "Press a key...^C  ");
    EXPECT_EQ(result.state->keys_left_count, 0);
    EXPECT_FALSE(result.state->break_checking); // not written back: the handler stopped
    EXPECT_EQ(result.state->cursor_row, 12);    // nor was the window reset
    EXPECT_EQ(dos_output(*result.state), "");
}

} // namespace
