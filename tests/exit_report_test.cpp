// The exit handler and its reports, at every ending.
#include <gtest/gtest.h>

#include <cstdio>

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
std::string box(const std::string& top, const std::string& row11, const std::string& row12 = "",
                const std::string& row13 = "", const std::string& row14 = "") {
    auto inner = [](std::string text) {
        text.resize(59, ' ');
        return "         ║" + text + "║          ";
    };
    std::string bottom = "         ╚";
    for (int i = 0; i < 59; ++i) bottom += "═";
    return rows(
        {top, inner(row11), inner(row12), inner(row13), inner(row14), bottom + "╝          "});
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

TEST(ErrorReport, AFailedIoCheckIsReportedWithItsNumberBehindTheCall) {
    const auto result = run(
        [] {
            start_up();
            io_result = 103;
            check_io_result();
        },
        one_key_typed());
    EXPECT_EQ(result.exit_code, 103);
    EXPECT_EQ(cells(*result.state, 11, 11, 17), "I/O Error 103 at ");
    EXPECT_NE(cells(*result.state, 28, 11, 9), "0000:0000");
    EXPECT_EQ(dos_output(*result.state), "");
}

TEST(ErrorReport, ClassTextFollowsTheCodeRangeAndOnlyThoseRangesRingTheBell) {
    struct Case {
        int16_t code;
        const char* row11;
    };
    address_arg = FarAddress{0x0000, 0x0010};
    for (const Case c :
         {Case{1, "DOS Error 1 at 0000:0010"}, Case{99, "DOS Error 99 at 0000:0010"},
          Case{100, "I/O Error 100 at 0000:0010"}, Case{149, "I/O Error 149 at 0000:0010"},
          Case{150, "Critical Error 150 at 0000:0010"},
          Case{199, "Critical Error 199 at 0000:0010"}, Case{255, "Fatal Error 255 at 0000:0010"},
          Case{256, "256 at 0000:0010"}, Case{-1, "-1 at 0000:0010"},
          Case{1000, "1000 at 0000:0010"}}) {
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
                          Case{{typed(extended_key(0x3B))}, 0},    // F1: taken whole from the BIOS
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

std::string message_text(int from, int count) {
    static const char cycle[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (int i = from; i < from + count && i < 255; ++i) text += cycle[i % 36];
    return text;
}

void set_long_message() {
    const std::string text = message_text(0, 255);
    assign(exit_message, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ExitMessage, WrapsAndScrollsInsideTheHaltReport) {
    const auto result = run([] {
        start_up();
        set_long_message();
        halt_program(3);
    });
    // 59 columns a row from row 12 on; three scrolls carry the first rows out.
    EXPECT_EQ(text_rows(*result.state, 10, 15),
              box(halt_top, message_text(118, 59), message_text(177, 59), message_text(236, 19)));
    EXPECT_EQ(attribute_rows(*result.state, 10, 15, report_colours), colour_rows('B'));
}

TEST(ExitMessage, StartsBehindThePromptOfTheErrorReport) {
    const auto result = run(
        [] {
            start_up();
            set_long_message();
            run_time_error(200, FarAddress{0, 1});
        },
        one_key_typed());
    // 45 characters fit behind "Press a key..."; the rest wraps and scrolls.
    // 45 + 59 * 3 = 222 characters fill rows 12-14 and two scrolled rows.
    EXPECT_EQ(cells(*result.state, 11, 11, 59), message_text(104, 59));
    EXPECT_EQ(cells(*result.state, 11, 12, 59), message_text(163, 59));
    EXPECT_EQ(cells(*result.state, 11, 13, 59), message_text(222, 33) + std::string(26, ' '));
    EXPECT_EQ(cells(*result.state, 11, 14, 59), std::string(59, ' '));
    EXPECT_EQ(cells(*result.state, 10, 15, 1), "╚");
}

TEST(ExitMessage, WithCodeZeroGoesToTheProgramsOwnCursorAndColours) {
    const auto result = run([] {
        start_up();
        console_set_window(5, 5, 30, 8);
        text_attribute = 0x2E;
        console_write("x");
        assign(exit_message, "bye");
        assign(frame_chars, "+-++++");
        halt_program(0);
    });
    EXPECT_EQ(cells(*result.state, 5, 5, 5), "xbye ");
    EXPECT_EQ(attribute_at(*result.state, 6, 5), 0x2E);
    EXPECT_EQ(text_row(*result.state, 10), pad("")); // no report
    EXPECT_EQ(result.state->cursor_row, 0);
}

TEST(Reports, UseTheDoubleLineSetAndFixedColoursWhateverTheProgramLeft) {
    static bool error;
    for (bool e : {false, true}) {
        error = e;
        const auto result = run(
            [] {
                start_up();
                assign(frame_chars, "\xDA\xC4\xBF\xC0\xD9\xB3"); // single lines
                text_attribute = 0x8E;                           // blinking yellow
                console_set_window(3, 3, 20, 6);                 // a small window
                if (error) run_time_error(150, FarAddress{0x0012, 0x0034});
                halt_program(9);
            },
            one_key_typed());
        if (e) {
            EXPECT_EQ(text_rows(*result.state, 10, 15),
                      box(error_top, "Critical Error 150 at 0012:0034", "Press a key..."));
            EXPECT_EQ(attribute_rows(*result.state, 10, 15, report_colours), colour_rows('R'));
        } else {
            EXPECT_EQ(text_rows(*result.state, 10, 15), box(halt_top, "Exit Code = 9"));
            EXPECT_EQ(attribute_rows(*result.state, 10, 15, report_colours), colour_rows('B'));
        }
    }
}

TEST(Reports, LeaveAHiddenCursorHidden) {
    const auto result = run(
        [] {
            start_up();
            hide_cursor();
            run_time_error(200, FarAddress{0, 1});
        },
        one_key_typed());
    EXPECT_EQ(result.state->cursor_start & 0x20, 0x20);
}

TEST(Reports, OnA40ColumnScreenTheWindowsAreIgnoredAndNoFrameIsDrawn) {
    PcSetup setup;
    setup.video_mode = 1; // 40 x 25 colour text
    const auto result = run(
        [] {
            start_up();
            halt_program(7);
        },
        setup);
    // The whole 40-column screen is the window: cleared in blue, the title on row 1 from
    // column 12, and the code right behind it, filling the row to column 40.
    EXPECT_EQ(text_row(*result.state, 1, 0xB800, 40),
              std::string(11, ' ') + " Program Halted " + "Exit Code = 7");
    EXPECT_EQ(text_row(*result.state, 2, 0xB800, 40), std::string(40, ' '));
    for (int i = 0; i < 40 * 25; ++i)
        ASSERT_EQ(result.state->video[0x8000 + i * 2 + 1], 0x1F) << "cell " << i;
    EXPECT_EQ(result.state->cursor_row, 2); // the window reset was ignored too
    EXPECT_EQ(result.state->cursor_column, 0);
}

TEST(Reports, OnA50RowScreenTheBoxStaysOnRows10To15AndTheFinalWindowIsRows1To25) {
    PcSetup setup;
    setup.rows = 50;
    const auto result = run(
        [] {
            runtime_startup();
            console_startup();
            exit_hook = [] { // runs after the unit's handler
                char line[64];
                std::snprintf(line, sizeof line, "window %d,%d-%d,%d", window_top_left.column,
                              window_top_left.row, window_bottom_right.column,
                              window_bottom_right.row);
                headless_note(line);
            };
            screen_unit_startup();
            halt_program(4);
        },
        setup);
    EXPECT_EQ(text_rows(*result.state, 10, 15), box(halt_top, "Exit Code = 4"));
    EXPECT_EQ(result.notes, "window 0,0-79,24\n");
}

// A display device that fails on the bell: the class text's BEL makes the write fail.
void failing_bell(InterruptContext* context) {
    if (context->regs.ah == 0x0E) io_result = 101;
}

TEST(Reports, AFailingWriteInsideTheHandlerEndsTheProgramWithoutReenteringIt) {
    const auto result = run(
        [] {
            start_up();
            assign(exit_message, "never written");
            machine_install_handler(0x10, failing_bell);
            run_time_error(200, FarAddress{0, 1});
        },
        one_key_typed());
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(cells(*result.state, 11, 11, 14), "Fatal Error   "); // written, then the check failed
    EXPECT_EQ(cells(*result.state, 11, 12, 14), std::string(14, ' '));
    EXPECT_EQ(result.state->keys_left_count, 1); // no key wait
    EXPECT_EQ(dos_output(*result.state).substr(0, 21), "Runtime error 101 at ");
}

} // namespace
