// The screen unit's core: cell writes, the colour rule, the adapter probe,
// the cursor shapes, the heap answer, the saved Ctrl-Break state, and what
// each of its BIOS and DOS calls hands the service in service_regs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bios.h"
#include "console.h"
#include "cp437.h"
#include "harness.h"
#include "screen_internal.h"
#include "screen_unit.h"

using namespace harness;

namespace {

std::unique_ptr<PcState> one_attribute_set(uint8_t column, uint8_t row, uint8_t attribute) {
    auto result = run([=] {
        start_up();
        set_cell_attribute(column, row, attribute);
        halt_program(0);
    });
    return std::move(result.state);
}

// Video memory as the console leaves it after start-up on a blank 07h screen.
std::unique_ptr<PcState> untouched_screen() {
    auto result = run([] {
        start_up();
        halt_program(0);
    });
    return std::move(result.state);
}

TEST(CellWrite, StoresTheAttributeByteAtRowTimes160PlusColumnTimes2PlusOne) {
    struct Case {
        uint8_t column, row;
        uint32_t offset;
    };
    const auto blank = untouched_screen();
    for (const Case c :
         {Case{1, 1, 1}, Case{1, 2, 161}, Case{80, 25, 24 * 160 + 79 * 2 + 1}, Case{2, 1, 3}}) {
        const auto screen = one_attribute_set(c.column, c.row, 0x1E);
        const uint8_t* video = screen->video + 0x8000; // B800:0000
        for (uint32_t i = 0; i < 4000; ++i)
            ASSERT_EQ(video[i], i == c.offset ? 0x1E : blank->video[0x8000 + i])
                << "cell (" << int(c.column) << "," << int(c.row) << ") byte " << i;
    }
}

TEST(CellWrite, PositionsOffTheScreenWriteNothing) {
    const auto blank = untouched_screen();
    for (const auto& [column, row] :
         {std::pair<uint8_t, uint8_t>{0, 1}, {81, 1}, {255, 1}, {1, 0}, {0, 0}, {255, 255}}) {
        const auto screen = one_attribute_set(column, row, 0x1E);
        EXPECT_EQ(0, std::memcmp(screen->video, blank->video, PcState::video_size))
            << "(" << int(column) << "," << int(row) << ")";
    }
}

TEST(CellWrite, PutCellStoresCharacterAndTextAttribute) {
    const auto result = run([] {
        start_up();
        text_attribute = 0x1F;
        put_cell(0x41, 1, 2);
        put_cell(0x42, 0, 2);  // ignored
        put_cell(0x43, 81, 2); // ignored
        halt_program(0);
    });
    EXPECT_EQ(result.state->video[0x8000 + 160], 0x41);
    EXPECT_EQ(result.state->video[0x8000 + 161], 0x1F);
    const char* const screen = // the ignored cells went nowhere
        "                                                                                \n"
        "A                                                                               \n"
        "                                                                                ";
    EXPECT_SCREEN(crop(*result.state, 1, 1, 80, 3), screen);
}

// Every byte is a glyph in a cell: the control characters too, with no
// cursor move and no scroll, even into the screen's last cell.
TEST(CharacterWrite, EveryByteIsStoredAsItsGlyphWithNoCursorMoveOrScroll) {
    const auto result = run([] {
        start_up();
        console_move_cursor(10, 12);
        uint8_t all[256];
        for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
        for (uint8_t row = 0; row < 4; ++row) // 64 bytes a row
            put_characters(1, static_cast<uint8_t>(row + 1), Text(all + row * 64, 64),
                           static_cast<uint8_t>(0x10 + row));
        put_character(79, 25, 0x0A, 0x4E);
        put_character(80, 25, 0x0D, 0x4E);
        put_characters(70, 24, "\a\b\r\n", 0x2F);
        headless_checkpoint();
        halt_program(0);
    });
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(character_at(*result.state, i % 64 + 1, i / 64 + 1), i) << "byte " << i;
        ASSERT_EQ(attribute_at(*result.state, i % 64 + 1, i / 64 + 1), 0x10 + i / 64);
    }
    EXPECT_SCREEN(crop(*result.state, 1, 1, 16, 1), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼");
    EXPECT_SCREEN(crop(*result.state, 70, 24, 80, 25), "•◘♪◙       \n         ◙♪");
    EXPECT_EQ(attribute_at(*result.state, 80, 25), 0x4E);
    EXPECT_EQ(character_at(*result.state, 1, 5), ' '); // nothing scrolled up
    EXPECT_EQ(result.checkpoint->cursor_column, 9);    // 0-based, where the program moved it
    EXPECT_EQ(result.checkpoint->cursor_row, 11);
}

TEST(CharacterWrite, RunsAreClippedAtColumn80AndStartsOffTheScreenStoreNothing) {
    struct Case {
        uint8_t column, row;
        const char* row_3; // columns 71-80 of row 3 after writing "ABCDEFGHIJKL" there
        const char* row_4;
    };
    for (const Case c :
         {Case{75, 3, "    ABCDEF", "          "}, Case{80, 3, "         A", "          "},
          Case{71, 3, "ABCDEFGHIJ", "          "}, Case{0, 3, "          ", "          "},
          Case{81, 3, "          ", "          "}, Case{255, 3, "          ", "          "},
          Case{71, 0, "          ", "          "}, Case{71, 51, "          ", "          "}}) {
        const auto result = run([c] {
            start_up();
            put_characters(c.column, c.row, "ABCDEFGHIJKL", 0x1E);
            put_character(c.column == 0 ? 0 : 81, c.row, 'Z', 0x1E); // off the row: nothing
            halt_program(0);
        });
        EXPECT_SCREEN(crop(*result.state, 71, 3, 80, 4), std::string(c.row_3) + "\n" + c.row_4)
            << int(c.column) << "," << int(c.row);
        EXPECT_EQ(character_at(*result.state, 1, 4), ' ') << "no wrap onto row 4";
    }
}

TEST(CharacterWrite, TakesEveryKindOfTextAndLeavesTextAttributeAlone) {
    const auto result = run<uint8_t>([](uint8_t& attribute) {
        start_up();
        text_attribute = 0x5A;
        const ShortString<3> short_one = short_text("def");
        const char buffer[] = "ghi-not-this";
        put_characters(1, 2, "abc", 0x07);
        put_characters(4, 2, short_one, 0x07);
        put_characters(7, 2, Text(buffer, 3), 0x07);
        put_characters(10, 2, cp437("╔═╗"), 0x07);
        attribute = text_attribute;
        halt_program(0);
    });
    EXPECT_SCREEN(crop(*result.state, 1, 2, 14, 2), "abcdefghi╔═╗  ");
    EXPECT_EQ(result.seen, 0x5A);
}

TEST(Colours, SetColoursReplacesTheWholeAttribute) {
    struct Case {
        uint8_t foreground, background, attribute;
    };
    for (const Case c :
         {Case{3, 0, 0x03}, Case{15, 4, 0x4F}, Case{15, 1, 0x1F}, Case{14, 9, 0x9E},
          Case{20, 1, 0x94}, Case{16, 0, 0x80}, Case{7, 16, 0x07}, Case{255, 255, 0xFF}}) {
        text_attribute = 0x5A;
        set_colours(c.foreground, c.background);
        EXPECT_EQ(text_attribute, c.attribute) << int(c.foreground) << "," << int(c.background);
    }
}

TEST(Probe, MonochromeModesSelectB000AndEveryOtherModeB800) {
    struct Case {
        uint8_t mode;
        bool colour;
        uint32_t attribute_byte; // index into the B000h-based video dump
    };
    for (const Case c : {Case{0x03, true, 0x8001}, Case{0x07, false, 0x0001},
                         Case{0x0F, false, 0x0001}, Case{0x87, true, 0x8001}}) {
        const auto result = run<bool>([mode = c.mode](bool& colour) {
            runtime_startup();
            console_startup();
            bios_set_mode(mode); // a test may select any mode before the unit starts
            screen_unit_startup();
            colour = probe_colour_adapter();
            set_cell_attribute(1, 1, 0x1E); // where the unit thinks video memory is
            halt_program(0);
        });
        EXPECT_EQ(result.seen, c.colour) << "mode " << int(c.mode);
        EXPECT_EQ(result.state->video[c.attribute_byte], 0x1E) << "mode " << int(c.mode);
    }
}

TEST(Probe, ConsoleKeepsMonochromeTextModeSoTheBannerGoesToB000) {
    PcSetup setup;
    setup.video_mode = 7;
    const auto result = run(
        [] {
            start_up();
            set_cell_attribute(80, 25, 0x70);
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.state->video_mode, 7);
    EXPECT_EQ(attribute_at(*result.state, 80, 25, 0xB000), 0x70);
}

TEST(Cursor, HideThenShowLeavesScanLinesSixToSevenWhateverTheShapeWas) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
        PcSetup setup;
        setup.video_mode = mode;
        setup.cursor_start = 0;
        setup.cursor_end = 13;
        const auto result = run(
            [] {
                start_up();
                hide_cursor();
                headless_checkpoint();
                show_cursor();
                halt_program(0);
            },
            setup);
        EXPECT_EQ(result.checkpoint->cursor_start, 0x20) << "hidden, mode " << int(mode);
        EXPECT_EQ(result.checkpoint->cursor_end, 0x00);
        EXPECT_EQ(result.state->cursor_start, 6) << "shown, mode " << int(mode);
        EXPECT_EQ(result.state->cursor_end, 7);
    }
}

TEST(HeapAnswer, TheUnitAnswersOneWhereTheRunTimeAnsweredZero) {
    struct Answers {
        int run_time_answer;
        bool unit_hook_installed;
        int unit_answer_for_0, unit_answer_for_ffff;
    };
    const auto result = run<Answers>([](Answers& seen) {
        runtime_startup();
        console_startup();
        seen.run_time_answer = allocation_failure_hook(16);
        screen_unit_startup();
        seen.unit_hook_installed = allocation_failure_hook == heap_failure_answer;
        seen.unit_answer_for_0 = heap_failure_answer(0);
        seen.unit_answer_for_ffff = heap_failure_answer(0xFFFF);
        halt_program(0);
    });
    EXPECT_EQ(result.seen.run_time_answer, 0);
    EXPECT_TRUE(result.seen.unit_hook_installed);
    EXPECT_EQ(result.seen.unit_answer_for_0, 1);
    EXPECT_EQ(result.seen.unit_answer_for_ffff, 1);
}

TEST(BreakState, IsRecordedAtStartAndWrittenBackAtExit) {
    for (bool on : {false, true}) {
        PcSetup setup;
        setup.break_checking = on;
        const auto result = run<int>(
            [](int& saved) {
                start_up();
                saved = saved_break_state;
                // The program flips the state; the unit puts it back.
                dos_set_break_checking(saved_break_state ? 0 : 1);
                halt_program(0);
            },
            setup);
        EXPECT_EQ(result.seen, on ? 1 : 0);
        EXPECT_EQ(result.state->break_checking, on);
    }
}

// What every BIOS and DOS call of the unit hands the service through
// service_regs: the fields it writes, and in every other what the block's
// last call left. Handlers on INT 10h and 21h stand in for the services,
// record the block and answer nothing, so each call leaves the block as the
// next one finds it.
struct ServiceCall {
    uint8_t vector;
    ServiceRegisters regs;
};
struct ServiceCalls {
    int count;
    ServiceCall calls[8];
};
ServiceCalls* calls_seen;

void record_call(uint8_t vector, const InterruptContext* context) {
    if (calls_seen->count < 8) calls_seen->calls[calls_seen->count++] = {vector, context->regs};
}

std::string fields(const ServiceRegisters& r) {
    char text[100];
    std::snprintf(text, sizeof text,
                  "ax %04X bx %04X cx %04X dx %04X bp %04X si %04X di %04X "
                  "ds %04X es %04X flags %04X",
                  r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.ds, r.es, r.flags);
    return text;
}

TEST(ServiceRegs, EachCallWritesOnlyItsOwnFields) {
    // Two blocks of distinct bytes: what the unit finds, and what a program
    // leaves in service_regs later.
    constexpr ServiceRegisters first{{0xA1A2}, {0xB1B2}, {0xC1C2}, {0xD1D2}, 0xE1E2,
                                     0xF1F2,   0x0102,   0x0304,   0x0506,   0x0708};
    constexpr ServiceRegisters later{{0x1112}, {0x2122}, {0x3132}, {0x4142}, 0x5152,
                                     0x6162,   0x7172,   0x8182,   0x9192,   0x0A0B};
    const auto result = run<ServiceCalls>([=](ServiceCalls& seen) {
        runtime_startup();
        console_startup();
        calls_seen = &seen;
        machine_install_handler(vector_video,
                                [](InterruptContext* c) { record_call(vector_video, c); });
        machine_install_handler(vector_dos,
                                [](InterruptContext* c) { record_call(vector_dos, c); });
        service_regs = first;
        screen_unit_startup(); // 3300h, then the probe
        service_regs = later;
        probe_colour_adapter();
        hide_cursor();
        show_cursor();
        halt_program(0); // the exit handler: 3301h, then the console's window reset
    });
    ServiceRegisters expected = first;
    const auto expect = [&](int index, uint8_t vector, const char* call) {
        EXPECT_EQ(result.seen.calls[index].vector, vector) << call;
        EXPECT_EQ(fields(result.seen.calls[index].regs), fields(expected)) << call;
    };
    ASSERT_EQ(result.seen.count, 7); // the last the console's, on a block of its own
    expected.ax = 0x3300;
    expect(0, vector_dos, "get Ctrl-Break checking: AX");
    expected.ah = 0x0F;
    expect(1, vector_video, "the start-up's probe");
    expected = later;
    expected.ah = 0x0F;
    expect(2, vector_video, "the probe: AH only");
    expected.ax = 0x0100;
    expected.cx = 0x2000;
    expect(3, vector_video, "hide the cursor: AX and CX");
    expected.cx = 0x0607;
    expect(4, vector_video, "show the cursor: AX and CX");
    expected.ax = 0x3301;
    expected.dl = 0xD2; // saved_break_state, as the first call left DL
    expect(5, vector_dos, "set Ctrl-Break checking: AX and DL only");
}

} // namespace
