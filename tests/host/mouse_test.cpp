// The emulated PC's mouse driver (INT 33h) on a headless PC, whose script
// moves the mouse: what a reset finds, the pointer drawn into video memory
// with the show count and the masks, presses and releases counted with
// their last positions, the limits, the motion counters and the program's
// handler. Each event is scripted at a keyboard poll, which the program
// makes with INT 16h function 01h between its mouse calls.
#include "bios.h"
#include "harness.h"
#include "runtime.h"
#include "video_modes.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

// The pointer over cell (column, row), 0-based, from poll `at_poll` on.
ScriptedKey mouse_at(uint8_t column, uint8_t row, uint8_t buttons, uint64_t at_poll) {
    ScriptedKey event;
    event.at_poll = at_poll;
    event.mouse = true;
    event.column = column;
    event.row = row;
    event.buttons = buttons;
    return event;
}

void poll_once() {
    ServiceRegisters regs{};
    bios_peek_key(&regs);
}

struct Position {
    uint16_t buttons, x, y;
    bool operator==(const Position&) const = default;
};

Position position() {
    ServiceRegisters regs{};
    mouse_get_position(&regs);
    return {regs.bx, regs.cx, regs.dx};
}

void PrintTo(const Position& p, std::ostream* out) {
    *out << "buttons " << p.buttons << " at " << p.x << "," << p.y;
}

// What a reset answers on the screens a program may find, and where the
// pointer may go: the middle, and the last cell at most, in virtual pixels.
TEST(Mouse, AResetFindsTheMouseHiddenInTheMiddleOfTheScreen) {
    const struct {
        const char* name;
        uint8_t mode, rows;
        Position middle, farthest;
        int middle_column, middle_row; // 1-based
    } cases[] = {
        {"80x25", 3, 25, {0, 320, 96}, {0, 632, 192}, 41, 13},
        {"40x25: 16 across a cell", 1, 25, {0, 320, 96}, {0, 624, 192}, 21, 13},
        {"80x50", 3, 50, {0, 320, 200}, {0, 632, 392}, 41, 26},
        {"monochrome", 7, 25, {0, 320, 96}, {0, 632, 192}, 41, 13},
    };
    for (const auto& c : cases) {
        struct Seen {
            ServiceRegisters before, reset, software_reset;
            Position middle, farthest, after_software_reset;
        };
        PcSetup setup;
        setup.video_mode = c.mode;
        setup.rows = c.rows;
        setup.fill_character = 'o';
        const auto result = run<Seen>(
            [](Seen& seen) {
                runtime_startup();
                seen.before.ax = int33_get_position;
                seen.before.bx = seen.before.cx = seen.before.dx = 0x5555;
                raise_interrupt(vector_mouse, &seen.before); // no reset yet: nothing
                mouse_reset(&seen.reset);
                seen.middle = position();
                mouse_set_position(9999, 9999);
                seen.farthest = position();
                mouse_software_reset(&seen.software_reset);
                seen.after_software_reset = position();
                halt_program(0);
            },
            setup);
        EXPECT_EQ(result.seen.before.bx, 0x5555) << c.name;
        EXPECT_EQ(result.seen.before.cx, 0x5555) << c.name;
        EXPECT_EQ(result.seen.reset.ax, mouse_present) << c.name;
        EXPECT_EQ(result.seen.reset.bx, 3) << c.name;
        EXPECT_EQ(result.seen.middle, c.middle) << c.name;
        EXPECT_EQ(result.seen.farthest, c.farthest) << c.name;
        EXPECT_EQ(result.seen.software_reset.ax, mouse_present) << c.name;
        EXPECT_EQ(result.seen.after_software_reset, c.middle) << c.name;
        const uint16_t memory = text_segment(c.mode);
        EXPECT_SCREEN(crop(*result.state, c.middle_column - 1, c.middle_row - 1,
                           c.middle_column + 1, c.middle_row + 1, memory),
                      "ooo\nooo\nooo")
            << c.name;
    }
}

// Show and hide count: the pointer shows while the count is 0, on the cell
// under it, the character kept and the colours inverted (blink and
// intensity off); a show at 0 stays at 0.
TEST(Mouse, ThePointerShowsWhileTheShowCountIsZero) {
    struct Seen {
        uint8_t attributes[8];
    };
    PcSetup setup;
    setup.fill_character = 'o';
    setup.fill_attribute = 0x9E; // blinking yellow on blue
    const auto result = run<Seen>(
        [](Seen& seen) {
            runtime_startup();
            mouse_reset();
            void (*const steps[])() = {mouse_show<>, mouse_show<>, mouse_hide<>, mouse_hide<>,
                                       mouse_show<>, mouse_show<>, mouse_hide<>, mouse_show<>};
            for (int i = 0; i < 8; ++i) {
                steps[i]();
                seen.attributes[i] = machine_read_byte(0xB800, (12 * 80 + 40) * 2 + 1);
            }
            halt_program(0);
        },
        setup);
    // (9Eh AND 77h) XOR 77h: black on brown.
    const uint8_t expected[8] = {0x61, 0x61, 0x9E, 0x9E, 0x9E, 0x61, 0x9E, 0x61};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(result.seen.attributes[i], expected[i]) << "step " << i;
    EXPECT_EQ(character_at(*result.state, 41, 13), 'o');
}

// Presses and releases of each button, counted until functions 05h and 06h
// read them, with where the pointer was at the last of each; function 03h
// gives the buttons held. Two events at one poll are both counted.
TEST(Mouse, PressesAndReleasesAreCountedWithTheirLastPositions) {
    struct Reading {
        uint16_t held, count, x, y;
        bool operator==(const Reading&) const = default;
    };
    struct Seen {
        Position at[5];
        Reading press[3], release[3], press_again, out_of_range;
    };
    const PcSetup setup = with_keys({
        mouse_at(10, 5, 0, 1),
        mouse_at(10, 5, mouse_left_button, 2),
        mouse_at(20, 5, mouse_left_button, 3),
        mouse_at(20, 5, 0, 3),
        mouse_at(30, 10, mouse_right_button, 4),
        mouse_at(30, 10, 0, 4),
        mouse_at(31, 10, mouse_right_button, 4),
        mouse_at(5, 20, mouse_right_button | mouse_middle_button, 5),
    });
    const auto result = run<Seen>(
        [](Seen& seen) {
            runtime_startup();
            mouse_reset();
            for (Position& at : seen.at) {
                poll_once();
                at = position();
            }
            const auto read = [](void (*data)(ServiceRegisters*, uint16_t), uint16_t number) {
                ServiceRegisters regs{};
                data(&regs, number);
                return Reading{regs.ax, regs.bx, regs.cx, regs.dx};
            };
            for (uint16_t b = 0; b < 3; ++b) {
                seen.press[b] = read(mouse_press_data<>, b);
                seen.release[b] = read(mouse_release_data<>, b);
            }
            seen.press_again = read(mouse_press_data<>, mouse_left_number);
            seen.out_of_range = read(mouse_press_data<>, 3);
            halt_program(0);
        },
        setup);
    const Position at[5] = {{0, 80, 40}, {1, 80, 40}, {0, 160, 40}, {2, 248, 80}, {6, 40, 160}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(result.seen.at[i], at[i]) << "poll " << i + 1;
    constexpr uint16_t held = 6;
    EXPECT_EQ(result.seen.press[mouse_left_number], (Reading{held, 1, 80, 40}));
    EXPECT_EQ(result.seen.release[mouse_left_number], (Reading{held, 1, 160, 40}));
    EXPECT_EQ(result.seen.press[mouse_right_number], (Reading{held, 2, 248, 80}));
    EXPECT_EQ(result.seen.release[mouse_right_number], (Reading{held, 1, 240, 80}));
    EXPECT_EQ(result.seen.press[mouse_middle_number], (Reading{held, 1, 40, 160}));
    EXPECT_EQ(result.seen.release[mouse_middle_number], (Reading{held, 0, 0, 0}));
    EXPECT_EQ(result.seen.press_again, (Reading{held, 0, 80, 40})); // read: counted afresh
    EXPECT_EQ(result.seen.out_of_range, (Reading{held, 0, 0, 0}));
}

// The limits, given either way round, keep the pointer inside: a set
// position, an event beyond them, and the pointer already outside new ones.
TEST(Mouse, TheLimitsKeepThePointerInside) {
    struct Seen {
        Position after_limits, set_below, event_beyond, set_negative;
    };
    const PcSetup setup = with_keys({mouse_at(79, 24, 0, 1)});
    const auto result = run<Seen>(
        [](Seen& seen) {
            runtime_startup();
            mouse_reset();
            mouse_set_horizontal_limits(400, 104); // the middle, 320, is inside
            mouse_set_vertical_limits(16, 48);     // the middle, 100, is below
            seen.after_limits = position();
            mouse_set_position(0, 0);
            seen.set_below = position();
            poll_once();
            seen.event_beyond = position();
            mouse_set_horizontal_limits(static_cast<uint16_t>(-64), 639);
            mouse_set_position(static_cast<uint16_t>(-100), 20);
            seen.set_negative = position();
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.seen.after_limits, (Position{0, 320, 48}));
    EXPECT_EQ(result.seen.set_below, (Position{0, 104, 16}));
    EXPECT_EQ(result.seen.event_beyond, (Position{0, 400, 48}));
    EXPECT_EQ(result.seen.set_negative, (Position{0, static_cast<uint16_t>(-64), 16}));
}

// Mickeys since the last reading, 1 a pixel across and 2 down, signed; a
// set position moves the pointer but not the mouse.
TEST(Mouse, TheMotionCountersCountMickeysSinceTheLastReading) {
    struct Seen {
        int16_t counted[4][2];
    };
    const PcSetup setup = with_keys({mouse_at(50, 15, 0, 1), mouse_at(45, 10, 0, 2),
                                     mouse_at(45, 13, 0, 2), mouse_at(0, 0, 0, 3)});
    const auto result = run<Seen>(
        [](Seen& seen) {
            runtime_startup();
            mouse_reset(); // the middle: 320,100
            for (auto& counted : seen.counted) {
                poll_once();
                ServiceRegisters regs{};
                mouse_motion_counters(&regs);
                counted[0] = static_cast<int16_t>(regs.cx);
                counted[1] = static_cast<int16_t>(regs.dx);
                mouse_set_position(600, 180);
            }
            halt_program(0);
        },
        setup);
    // 320,100 to 400,120; 600,180 to 360,80 and on to 360,104; 600,180 to 0,0.
    const int16_t expected[4][2] = {{80, 40}, {-240, -152}, {-600, -360}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(result.seen.counted[i][0], expected[i][0]) << "reading " << i + 1;
        EXPECT_EQ(result.seen.counted[i][1], expected[i][1]) << "reading " << i + 1;
    }
}

// The pointer as a PC driver draws it: the cell it covers put back when it
// moves on, so that a write under it is lost then, while a write beside it
// stays; the masks make its cell; a mode set clears the screen under it
// and the pointer shows on the new one.
TEST(Mouse, ThePointerPutsBackTheCellItCovers) {
    const PcSetup setup = with_keys({mouse_at(2, 1, 0, 1), mouse_at(4, 1, 0, 2)});
    const auto result = run(
        [] {
            runtime_startup();
            bios_set_cursor_position(0, 1);
            bios_write_character_attribute('a', 0x1E, 6);
            mouse_reset();
            mouse_show();
            poll_once(); // over column 3 of row 2
            bios_set_cursor_position(2, 1);
            bios_write_character_attribute('W', 0x1E, 2); // under the pointer, and beside it
            poll_once();                                  // on to column 5
            mouse_set_text_pointer(0x0000, 0x4F18);       // an arrow, white on red
            headless_checkpoint();
            bios_set_mode(3); // the screen cleared, the pointer shown again on it
            halt_program(0);
        },
        setup);
    ASSERT_TRUE(result.checkpoint);
    const Legend colours{{0x1E, 'y'}, {0x61, 'i'}, {0x4F, 'r'}, {0x07, '.'}, {0x70, 'I'}};
    EXPECT_SCREEN(crop(*result.checkpoint, 1, 2, 7, 2), "aaaW↑a ");
    EXPECT_SCREEN(attribute_crop(*result.checkpoint, 1, 2, 7, 2, colours), "yyyyry.");
    EXPECT_SCREEN(crop(*result.state, 1, 2, 7, 2), "    ↑  ");
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 2, 7, 2, colours), "....r..");
}

// The program's handler, at the far address the seam gives for it, on the
// events of its mask only, told the events, the buttons, the position and
// the motion's running totals; an event that comes while it runs (from a
// poll of its own) is handed to it once it has returned, not inside it.
struct HandlerCall {
    ServiceRegisters regs;
    int depth;
};
struct HandlerSeen {
    HandlerCall calls[8];
    int count, depth;
};
HandlerSeen* handler_seen = nullptr;

void record_call(ServiceRegisters* regs) {
    HandlerSeen& seen = *handler_seen;
    ++seen.depth;
    if (seen.count < 8) seen.calls[seen.count++] = HandlerCall{*regs, seen.depth};
    if (seen.count == 1) poll_once(); // the release comes now
    --seen.depth;
}

TEST(Mouse, TheHandlerRunsOnTheEventsOfItsMaskOnceAtATime) {
    const PcSetup setup = with_keys({mouse_at(41, 12, 0, 1),                 // motion only
                                     mouse_at(41, 12, mouse_left_button, 2), // a press
                                     mouse_at(42, 12, 0, 3)});               // motion, a release
    const auto result = run<HandlerSeen>(
        [](HandlerSeen& seen) {
            handler_seen = &seen;
            runtime_startup();
            mouse_reset();
            mouse_set_handler(mouse_event_left_pressed | mouse_event_left_released,
                              machine_callback_address(record_call));
            for (int i = 0; i < 3; ++i) poll_once();
            halt_program(0);
        },
        setup);
    ASSERT_EQ(result.seen.count, 2);
    const ServiceRegisters& press = result.seen.calls[0].regs;
    EXPECT_EQ(press.ax, mouse_event_left_pressed);
    EXPECT_EQ(press.bx, mouse_left_button);
    EXPECT_EQ(press.cx, 328);
    EXPECT_EQ(press.dx, 96);
    EXPECT_EQ(press.si, 8); // 320,100 to 328,96
    EXPECT_EQ(press.di, static_cast<uint16_t>(-8));
    const ServiceRegisters& release = result.seen.calls[1].regs;
    EXPECT_EQ(release.ax, mouse_event_left_released); // not the motion: not in the mask
    EXPECT_EQ(release.bx, 0);
    EXPECT_EQ(release.cx, 336);
    EXPECT_EQ(result.seen.calls[1].depth, 1);
}

// A handler's address that is no code of the program, or none, is never called.
TEST(Mouse, AHandlerAddressOutsideTheProgramIsNeverCalled) {
    for (const FarAddress address : {FarAddress{0, 0}, FarAddress{0xFFFF, 0xFFF0}}) {
        const auto result = run(
            [&] {
                runtime_startup();
                mouse_reset();
                mouse_set_handler(0x7F, address);
                poll_once();
                halt_program(0);
            },
            with_keys({mouse_at(1, 1, mouse_left_button, 1)}));
        EXPECT_TRUE(result.ended) << address.segment << ":" << address.offset;
    }
}

// Every ending takes the handler back, as on DOS: an event that reaches the
// driver at the ending's own service calls after the vectors are put back
// (here those that write the run-time error's line) calls no handler.
TEST(Mouse, TheEndingTakesTheHandlerBack) {
    const auto result = run<HandlerSeen>(
        [](HandlerSeen& seen) {
            handler_seen = &seen;
            runtime_startup();
            mouse_reset();
            mouse_set_handler(mouse_event_left_pressed, machine_callback_address(record_call));
            machine_key_waiting(); // poll 1, no service call: the press waits for the next
            run_time_error(201, FarAddress{0, 0x1234});
        },
        with_keys({mouse_at(1, 1, mouse_left_button, 1)}));
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.seen.count, 0);
}

// Function 24h: version 6.26 of a PS/2 mouse's driver.
TEST(Mouse, TheVersionIsThatOfAPs2MousesDriver) {
    struct Seen {
        ServiceRegisters regs;
    };
    const auto result = run<Seen>([](Seen& seen) {
        runtime_startup();
        mouse_reset();
        mouse_version(&seen.regs);
        halt_program(0);
    });
    EXPECT_EQ(result.seen.regs.bx, 0x0626);
    EXPECT_EQ(result.seen.regs.ch, 4);
    EXPECT_EQ(result.seen.regs.cl, 0);
}

} // namespace
