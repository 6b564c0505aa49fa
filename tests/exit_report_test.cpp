// The exit handler and its reports, at every ending.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

#include "bios.h"
#include "console.h"
#include "exit_report.h"
#include "files.h"
#include "frame.h"
#include "harness.h"
#include "heap.h"
#include "screen_internal.h"
#include "screen_unit.h"

using namespace harness;

namespace {

const Legend report_colours{{0x07, '.'}, {0x1F, 'B'}, {0x4F, 'R'}};

// The reports' box on rows 10-15 of an 80-column screen.
const std::string halt_top =
    "         ╔═════════════════════ Program Halted ══════════════════════╗          ";
const std::string error_top =
    "         ╔═════════════════════════ ERROR ═══════════════════════════╗          ";
const std::string box_bottom =
    "         ╚═══════════════════════════════════════════════════════════╝          ";
const std::string nothing59(59, ' ');
const std::string press_a_key = "Press a key...                                             ";

// Rows 10-15 of a report: the top edge and four rows of 59 columns between the side edges.
std::string box(const std::string& top, const std::string& row11,
                const std::string& row12 = nothing59, const std::string& row13 = nothing59,
                const std::string& row14 = nothing59) {
    std::string text = top + "\n";
    for (const std::string* inside : {&row11, &row12, &row13, &row14}) {
        EXPECT_EQ(inside->size(), 59u) << *inside;
        text += "         ║" + *inside + "║          \n";
    }
    return text + box_bottom;
}

// The box's colours: white on blue for a halt, white on red for an error.
const char* const blue_box =
    ".........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..........\n"
    ".........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..........\n"
    ".........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..........\n"
    ".........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..........\n"
    ".........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..........\n"
    ".........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..........";
const char* const red_box =
    ".........RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..........\n"
    ".........RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..........\n"
    ".........RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..........\n"
    ".........RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..........\n"
    ".........RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..........\n"
    ".........RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..........";

Picture report_rows(const PcState& state) {
    return crop(state, 1, 10, 80, 15);
}

PcSetup one_key_typed() {
    return with_keys({typed(key(' ', 0x39))});
}

TEST(HaltReport, ShowsTheExitCodeInABlueBoxAndEndsWithItsLowByte) {
    const auto result = run([] {
        start_up();
        halt_program(1);
    });
    const char* const screen =
        "                                                                                \n"
        "         ╔═════════════════════ Program Halted ══════════════════════╗          \n"
        "         ║Exit Code = 1                                              ║          \n"
        "         ║                                                           ║          \n"
        "         ║                                                           ║          \n"
        "         ║                                                           ║          \n"
        "         ╚═══════════════════════════════════════════════════════════╝          \n"
        "                                                                                ";
    EXPECT_SCREEN(crop(*result.state, 1, 9, 80, 16), screen);
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), blue_box);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.state->bells, 0u);
    EXPECT_EQ(dos_output(*result.state), "");
    EXPECT_EQ(result.state->cursor_column, 0); // the window reset sends the cursor home
    EXPECT_EQ(result.state->cursor_row, 0);
}

TEST(HaltReport, ShowsTheCodeAsSigned16BitDecimal) {
    struct Case {
        int16_t code;
        const char* row11;
        int process_code;
    };
    for (const Case c : {
             Case{255, "Exit Code = 255                                            ", 255},
             Case{300, "Exit Code = 300                                            ", 44},
             Case{static_cast<int16_t>(65535),
                  "Exit Code = -1                                             ", 255},
             Case{-32768, "Exit Code = -32768                                         ", 0},
         }) {
        const auto result = run([c] {
            start_up();
            halt_program(c.code);
        });
        EXPECT_SCREEN(report_rows(*result.state), box(halt_top, c.row11)) << c.code;
        EXPECT_EQ(result.exit_code, c.process_code);
    }
}

TEST(ErrorReport, ShowsClassCodeAndAddressInARedBoxThenWaitsForAKey) {
    const auto result = run(
        [] {
            start_up();
            run_time_error(200, FarAddress{0x0ABC, 0x0DEF});
        },
        one_key_typed());
    const char* const screen =
        "         ╔═════════════════════════ ERROR ═══════════════════════════╗          \n"
        "         ║Fatal Error 200 at 0ABC:0DEF                               ║          \n"
        "         ║Press a key...                                             ║          \n"
        "         ║                                                           ║          \n"
        "         ║                                                           ║          \n"
        "         ╚═══════════════════════════════════════════════════════════╝          ";
    EXPECT_SCREEN(report_rows(*result.state), screen);
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), red_box);
    EXPECT_EQ(result.state->bells, 1u);
    EXPECT_EQ(result.state->keys_left_count, 0); // the key was taken
    EXPECT_EQ(dos_output(*result.state), "");    // no "Runtime error" line
    EXPECT_EQ(result.exit_code, 200);
}

// The failed check of the next test, out of line so that its code has an
// address of its own to find the call's location in; the call is no tail
// call, so that it returns here.
__attribute__((noinline)) void fail_io_check() {
    io_result = 103;
    check_io_result();
    asm volatile("");
}

FarAddress* fault_seen;
ExitHook unit_hook;

// The start order, then a hook ahead of the unit's that keeps the fault
// address in `fault` before the report clears it.
void start_up_keeping_the_fault(FarAddress& fault) {
    start_up();
    fault_seen = &fault;
    unit_hook = exit_hook;
    exit_hook = [] {
        *fault_seen = fault_address;
        exit_hook = unit_hook;
    };
}

TEST(ErrorReport, AFailedIoCheckIsReportedWithItsNumberBehindTheCall) {
    const auto result = run<FarAddress>(
        [](FarAddress& fault) {
            start_up_keeping_the_fault(fault);
            fail_io_check();
        },
        one_key_typed());
    EXPECT_EQ(result.exit_code, 103);
    const FarAddress fault = result.seen;
    char location[10];
    std::snprintf(location, sizeof location, "%04X:%04X", fault.segment, fault.offset);
    EXPECT_SCREEN(crop(*result.state, 11, 11, 36, 11), std::string("I/O Error 103 at ") + location);
    // Where the call returns to: inside the function that made it, past its start.
    const auto linear = [](FarAddress address) { return address.segment << 16 | address.offset; };
    const FarAddress caller = machine_code_location(reinterpret_cast<const void*>(&fail_io_check));
    EXPECT_GT(linear(fault), linear(caller));
    EXPECT_LT(linear(fault), linear(caller) + 256);
    EXPECT_EQ(dos_output(*result.state), "");
}

// The I/O errors a program meets on a real drive, each checked where it
// happens: the report names the class and the number, at the check.
struct IoErrorCase {
    const char* name;
    void (*io)();
    bool read_only;
    bool given_drive;
    const char* class_and_code;
};

TextFile report_file;

void fill_the_disk() {
    // A file size limit, its signal ignored: the write past it is short, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    text_assign(report_file, "BIG.TXT");
    text_create(report_file);
    check_io_result();
    for (int i = 0; i < 1000; ++i) {
        text_write_line(report_file, "line ", i, " of a file bigger than the disk's room");
        check_io_result();
    }
}

const IoErrorCase io_error_cases[] = {
    {"a missing file",
     [] {
         text_assign(report_file, "MISSING.TXT");
         text_open_read(report_file);
         check_io_result();
     },
     false, true, "DOS Error 2"},
    {"a read past the end",
     [] {
         text_assign(report_file, "EMPTY.TXT");
         text_create(report_file);
         text_close(report_file);
         text_open_read(report_file);
         String255 line;
         text_read_line(report_file, line);
         check_io_result();
     },
     false, true, "I/O Error 100"},
    {"a full disk", fill_the_disk, false, true, "I/O Error 101"},
    {"a write-protected drive",
     [] {
         text_assign(report_file, "NEW.TXT");
         text_create(report_file);
         check_io_result();
     },
     true, true, "Critical Error 150"},
    {"no drive at all",
     [] {
         text_assign(report_file, "ANY.TXT");
         text_open_read(report_file);
         check_io_result();
     },
     false, false, "Critical Error 152"},
};

IoErrorCase current_io_case;

TEST(ErrorReport, RealIoErrorsAreReportedInTheirClassesAtTheCheck) {
    for (const IoErrorCase& c : io_error_cases) {
        TemporaryDrive drive;
        current_io_case = c;
        PcSetup setup = with_keys({typed(key(' ', 0x39))});
        if (c.given_drive) setup.drive = drive.dir;
        setup.drive_read_only = c.read_only;
        const auto result = run<FarAddress>(
            [](FarAddress& fault) {
                start_up_keeping_the_fault(fault);
                current_io_case.io();
                halt_program(1); // not reached: the check ends the program
            },
            setup);
        char row11[60];
        std::snprintf(row11, sizeof row11, "%s at %04X:%04X", c.class_and_code, result.seen.segment,
                      result.seen.offset);
        std::string text = row11;
        text.resize(59, ' ');
        EXPECT_SCREEN(report_rows(*result.state), box(error_top, text, press_a_key)) << c.name;
        EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), red_box)
            << c.name;
        EXPECT_FALSE(is_null(result.seen)) << c.name;
    }
}

// The heap's failures of the next test, out of line as fail_io_check is.
__attribute__((noinline)) void fail_allocation() {
    allocation_failure_hook = [](uint32_t) -> int16_t { return 0; }; // the run time's answer
    heap_allocate(0x10000000);
    asm volatile("");
}

__attribute__((noinline)) void fail_release() {
    int not_a_block;
    heap_release(&not_a_block);
    asm volatile("");
}

TEST(ErrorReport, AFailedAllocationAndABadReleaseAreFatalErrorsBehindTheirCalls) {
    struct Case {
        void (*fail)();
        int code;
    };
    for (const Case c : {Case{fail_allocation, 203}, Case{fail_release, 204}}) {
        const auto result = run<FarAddress>(
            [c](FarAddress& fault) {
                start_up_keeping_the_fault(fault);
                c.fail();
            },
            one_key_typed());
        EXPECT_EQ(result.exit_code, c.code);
        const FarAddress fault = result.seen;
        char row11[60];
        std::snprintf(row11, sizeof row11, "Fatal Error %d at %04X:%04X%31s", c.code, fault.segment,
                      fault.offset, "");
        EXPECT_SCREEN(report_rows(*result.state), box(error_top, row11, press_a_key)) << c.code;
        EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), red_box);
        const auto linear = [](FarAddress address) {
            return address.segment << 16 | address.offset;
        };
        const FarAddress caller = machine_code_location(reinterpret_cast<const void*>(c.fail));
        EXPECT_GT(linear(fault), linear(caller)) << c.code;
        EXPECT_LT(linear(fault), linear(caller) + 256) << c.code;
    }
}

TEST(ErrorReport, ClassTextFollowsTheCodeRangeAndOnlyThoseRangesRingTheBell) {
    struct Case {
        int16_t code;
        const char* row11;
        uint32_t bells;
    };
    for (const Case c : {
             Case{1, "DOS Error 1 at 0000:0010                                   ", 1},
             Case{99, "DOS Error 99 at 0000:0010                                  ", 1},
             Case{100, "I/O Error 100 at 0000:0010                                 ", 1},
             Case{149, "I/O Error 149 at 0000:0010                                 ", 1},
             Case{150, "Critical Error 150 at 0000:0010                            ", 1},
             Case{199, "Critical Error 199 at 0000:0010                            ", 1},
             Case{255, "Fatal Error 255 at 0000:0010                               ", 1},
             Case{256, "256 at 0000:0010                                           ", 0},
             Case{-1, "-1 at 0000:0010                                            ", 0},
             Case{1000, "1000 at 0000:0010                                          ", 0},
         }) {
        const auto result = run(
            [c] {
                start_up();
                run_time_error(c.code, FarAddress{0x0000, 0x0010});
            },
            one_key_typed());
        EXPECT_SCREEN(report_rows(*result.state), box(error_top, c.row11, press_a_key)) << c.code;
        EXPECT_EQ(result.state->bells, c.bells) << c.code;
    }
}

TEST(ErrorReport, AddressWordsAreFourUnsignedHexDigits) {
    struct Case {
        FarAddress address;
        const char* row11;
    };
    for (const Case c : {Case{{0x0001, 0x0000}, "Fatal Error 200 at 0001:0000"},
                         Case{{0xFFFF, 0xFFFF}, "Fatal Error 200 at FFFF:FFFF"},
                         Case{{0x8000, 0x00A0}, "Fatal Error 200 at 8000:00A0"}}) {
        const auto result = run(
            [c] {
                start_up();
                run_time_error(200, c.address);
            },
            one_key_typed());
        EXPECT_SCREEN(crop(*result.state, 11, 11, 38, 11), c.row11);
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

void fail_with_200() {
    start_up();
    run_time_error(200, FarAddress{0, 1});
}

TEST(ErrorReport, TheKeyWaitTakesExactlyOneKeystroke) {
    struct Case {
        std::vector<ScriptedKey> keys;
        int left;
    };
    for (const Case& c : {Case{{typed(key('a', 0x1E)), typed(key('b', 0x30))}, 1},
                          Case{{typed(extended_key(0x3B))}, 0},    // F1: taken whole from the BIOS
                          Case{{typed(key('a', 0x1E), 40)}, 0}}) { // arrives during the wait
        const auto result = run(fail_with_200, with_keys(c.keys));
        EXPECT_EQ(result.state->keys_left_count, c.left);
        EXPECT_EQ(result.exit_code, 200);
    }
}

TEST(ErrorReport, TheSecondHalfOfAnExtendedKeyEndsTheWaitAtOnce) {
    const auto result = run(
        [] {
            start_up();
            console_wait_key(); // 0: the scan code waits in the console
            run_time_error(200, FarAddress{0, 1});
        },
        with_keys({typed(extended_key(0x48)), typed(key('z', 0x2C))}));
    ASSERT_EQ(result.state->keys_left_count, 1);
    EXPECT_EQ(result.state->keys_left[0], key('z', 0x2C));
}

TEST(ErrorReport, CtrlBreakAtThePromptEndsWaitAndProgramWith255) {
    PcSetup setup = with_keys({ctrl_break(1), typed(key('a', 0x1E), 1)}); // both during the wait
    setup.break_checking = true;
    const auto result = run(
        [] {
            start_up();
            assign(exit_message, "never written");
            dos_set_break_checking(0); // off: the handler would put it back on
            run_time_error(200, FarAddress{0, 1});
        },
        setup);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_SCREEN(crop(*result.state, 11, 12, 28, 12), "Press a key...^C  ");
    EXPECT_EQ(result.state->keys_left_count, 0);
    EXPECT_FALSE(result.state->break_checking); // not written back: the handler stopped
    EXPECT_EQ(result.state->cursor_row, 12);    // nor was the window reset
    EXPECT_EQ(dos_output(*result.state), "");
}

// 255 characters: the alphabet and the digits, over and over.
void set_long_message() {
    static const char cycle[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t text[255];
    for (int i = 0; i < 255; ++i) text[i] = static_cast<uint8_t>(cycle[i % 36]);
    assign(exit_message, text, sizeof text);
}

TEST(ExitMessage, WrapsAndScrollsInsideTheHaltReport) {
    const auto result = run([] {
        start_up();
        set_long_message();
        halt_program(3);
    });
    // 59 columns a row from row 12 on; three scrolls carry the first rows out.
    const char* const screen =
        "         ╔═════════════════════ Program Halted ══════════════════════╗          \n"
        "         ║klmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456║          \n"
        "         ║789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrst║          \n"
        "         ║uvwxyz0123456789abc                                        ║          \n"
        "         ║                                                           ║          \n"
        "         ╚═══════════════════════════════════════════════════════════╝          ";
    EXPECT_SCREEN(report_rows(*result.state), screen);
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), blue_box);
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
    const char* const screen = "║6789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrs║\n"
                               "║tuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdef║\n"
                               "║ghijklmnopqrstuvwxyz0123456789abc                          ║\n"
                               "║                                                           ║\n"
                               "╚═══════════════════════════════════════════════════════════╝";
    EXPECT_SCREEN(crop(*result.state, 10, 11, 70, 15), screen);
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
    EXPECT_SCREEN(crop(*result.state, 5, 5, 9, 5), "xbye ");
    EXPECT_EQ(attribute_at(*result.state, 6, 5), 0x2E);
    EXPECT_SCREEN(row(*result.state, 10), std::string(80, ' ')); // no report
    EXPECT_EQ(result.state->cursor_row, 0);
}

TEST(Reports, UseTheDoubleLineSetAndFixedColoursWhateverTheProgramLeft) {
    for (const bool error : {false, true}) {
        const auto result = run(
            [error] {
                start_up();
                assign(frame_chars, "\xDA\xC4\xBF\xC0\xD9\xB3"); // single lines
                text_attribute = 0x8E;                           // blinking yellow
                console_set_window(3, 3, 20, 6);                 // a small window
                if (error) run_time_error(150, FarAddress{0x0012, 0x0034});
                halt_program(9);
            },
            one_key_typed());
        if (error) {
            EXPECT_SCREEN(report_rows(*result.state),
                          box(error_top,
                              "Critical Error 150 at 0012:0034                            ",
                              press_a_key));
            EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), red_box);
        } else {
            EXPECT_SCREEN(
                report_rows(*result.state),
                box(halt_top, "Exit Code = 9                                              "));
            EXPECT_SCREEN(attribute_crop(*result.state, 1, 10, 80, 15, report_colours), blue_box);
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
    EXPECT_SCREEN(crop(*result.state, 1, 1, 40, 2), "            Program Halted Exit Code = 7\n"
                                                    "                                        ");
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 40; ++column)
            ASSERT_EQ(attribute_at(*result.state, column, row), 0x1F) << column << "," << row;
    EXPECT_EQ(result.state->cursor_row, 2); // the window reset was ignored too
    EXPECT_EQ(result.state->cursor_column, 0);
}

// The window as the exit hook after the unit's handler finds it.
struct Window {
    ScreenPosition top_left, bottom_right;
};
Window* window_seen;

TEST(Reports, OnA50RowScreenTheBoxStaysOnRows10To15AndTheFinalWindowIsRows1To25) {
    PcSetup setup;
    setup.rows = 50;
    const auto result = run<Window>(
        [](Window& seen) {
            runtime_startup();
            console_startup();
            window_seen = &seen;
            exit_hook = [] { // runs after the unit's handler
                *window_seen = Window{window_top_left, window_bottom_right};
            };
            screen_unit_startup();
            halt_program(4);
        },
        setup);
    EXPECT_SCREEN(report_rows(*result.state),
                  box(halt_top, "Exit Code = 4                                              "));
    EXPECT_EQ(result.seen.top_left.column, 0);
    EXPECT_EQ(result.seen.top_left.row, 0);
    EXPECT_EQ(result.seen.bottom_right.column, 79);
    EXPECT_EQ(result.seen.bottom_right.row, 24);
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
    // Written, then the check failed.
    EXPECT_SCREEN(crop(*result.state, 11, 11, 24, 12), "Fatal Error   \n"
                                                       "              ");
    EXPECT_EQ(result.state->keys_left_count, 1); // no key wait
    EXPECT_EQ(dos_output(*result.state).substr(0, 21), "Runtime error 101 at ");
}

} // namespace
