// The mouse for programs (mouse.h) on a headless PC whose script moves the
// mouse: the reset, the state in cells, the wait for a key or the mouse with
// its time limit on the fixed clock, the counts it keeps, and the line
// editor's clicks with the pointer kept off what the editor draws.
#include "console.h"
#include "harness.h"
#include "keys.h"
#include "mouse.h"
#include "video_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace harness;

namespace {

struct Event {
    uint8_t kind, column, row, buttons, pressed, released;
    bool operator==(const Event&) const = default;
};

Event event_of(const InputEvent& e) {
    return {e.kind, e.column, e.row, e.buttons, e.pressed, e.released};
}

void PrintTo(const Event& e, std::ostream* out) {
    *out << "kind " << int(e.kind) << " at " << int(e.column) << ',' << int(e.row) << " held "
         << int(e.buttons) << " pressed " << int(e.pressed) << " released " << int(e.released);
}

constexpr Event key_event{input_key, 0, 0, 0, 0, 0};
constexpr Event no_event{input_none, 0, 0, 0, 0, 0};

struct Reset {
    uint8_t buttons;
    MouseState state;
};

// A reset finds the headless PC's mouse of three buttons, its pointer in the
// middle of the screen: column 41 of 80, 21 of 40.
TEST(ConsoleMouse, AResetFindsTheMouseInTheMiddleOfTheScreen) {
    for (const uint8_t mode : {uint8_t{3}, uint8_t{1}}) {
        PcSetup setup;
        setup.video_mode = mode;
        const auto result = run<Reset>(
            [](Reset& seen) {
                start_up();
                seen.buttons = reset_mouse();
                seen.state = mouse_state();
                halt_program(0);
            },
            setup);
        EXPECT_EQ(result.seen.buttons, 3) << "mode " << int(mode);
        EXPECT_EQ(result.seen.state.column, mode == 3 ? 41 : 21) << "mode " << int(mode);
        EXPECT_EQ(result.seen.state.row, 13) << "mode " << int(mode);
        EXPECT_EQ(result.seen.state.buttons, 0) << "mode " << int(mode);
    }
}

struct Waits {
    Event events[8];
    uint8_t key;
};

// Untimed waits, each given the script's next: an event for each change
// of the cell or the buttons, a key left for console_wait_key, and a move
// within the cell no event.
TEST(ConsoleMouse, TheWaitGivesKeysAndEachChangeOfTheMouse) {
    const PcSetup setup = with_keys({
        mouse_in_cell(10, 5, 0),
        typed(key('k'), when_waited_for),
        mouse_in_cell(10, 5, mouse_left),
        mouse_in_cell(10, 5, mouse_left), // the same: no event
        mouse_in_cell(12, 5, mouse_left),
        mouse_in_cell(12, 5, mouse_left | mouse_right),
        mouse_in_cell(12, 5, mouse_right),
        mouse_in_cell(80, 25, 0),
        typed(key('q'), when_waited_for),
    });
    const auto result = run<Waits>(
        [](Waits& seen) {
            start_up();
            reset_mouse();
            for (Event& event : seen.events) {
                event = event_of(wait_key_or_mouse());
                if (event.kind == input_key) seen.key = console_wait_key();
            }
            halt_program(0);
        },
        setup);
    const Event expected[8] = {
        {input_mouse, 10, 5, 0, 0, 0},
        key_event,
        {input_mouse, 10, 5, mouse_left, mouse_left, 0},
        {input_mouse, 12, 5, mouse_left, 0, 0},
        {input_mouse, 12, 5, mouse_left | mouse_right, mouse_right, 0},
        {input_mouse, 12, 5, mouse_right, 0, mouse_left},
        {input_mouse, 80, 25, 0, 0, mouse_right},
        key_event,
    };
    for (int i = 0; i < 8; ++i) EXPECT_EQ(result.seen.events[i], expected[i]) << "wait " << i + 1;
    EXPECT_EQ(result.seen.key, 'q');
}

// Events that reach the driver at one poll (the first wait's) make one
// event: a click is its press and its release, at the press's cell; a move
// after a press is the next event.
TEST(ConsoleMouse, EventsAtOnePollAreOneEventAtThePress) {
    const struct {
        const char* name;
        std::vector<ScriptedKey> script;
        Event first, second;
    } cases[] = {
        {"a click",
         {mouse_in_cell(20, 8, mouse_left, 1), mouse_in_cell(20, 8, 0, 1)},
         {input_mouse, 20, 8, 0, mouse_left, mouse_left},
         no_event},
        {"a press, then a move",
         {mouse_in_cell(20, 8, mouse_left, 1), mouse_in_cell(25, 9, mouse_left, 1)},
         {input_mouse, 20, 8, mouse_left, mouse_left, 0},
         {input_mouse, 25, 9, mouse_left, 0, 0}},
        {"a click elsewhere and back",
         {mouse_in_cell(20, 8, mouse_middle, 1), mouse_in_cell(21, 8, 0, 1),
          mouse_in_cell(41, 13, 0, 1)},
         {input_mouse, 20, 8, 0, mouse_middle, mouse_middle},
         {input_mouse, 41, 13, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto result = run<Waits>(
            [](Waits& seen) {
                start_up();
                reset_mouse();
                seen.events[0] = event_of(wait_key_or_mouse(100));
                seen.events[1] = event_of(wait_key_or_mouse(100));
                halt_program(0);
            },
            with_keys(c.script));
        EXPECT_EQ(result.seen.events[0], c.first) << c.name;
        EXPECT_EQ(result.seen.events[1], c.second) << c.name;
    }
}

struct Timed {
    Event event;
    uint32_t waited;
};

// The time limit on the fixed clock: an event or a key that comes first
// ends the wait at once, else the whole time passes; a wait of no time
// looks once. Before a reset there is no mouse: its events are lost and
// the wait waits for a key alone.
TEST(ConsoleMouse, TheWaitEndsAtItsTimeLimitUnlessAKeyOrTheMouseComesFirst) {
    const struct {
        const char* name;
        std::vector<ScriptedKey> script;
        uint32_t limit;
        bool reset;
        Event event;
        uint32_t waited;
    } cases[] = {
        {"nothing comes", {}, 500, true, no_event, 500},
        {"no time", {}, 0, true, no_event, 0},
        {"a move", {mouse_in_cell(3, 4, 0, 1)}, 500, true, {input_mouse, 3, 4, 0, 0, 0}, 0},
        {"a key", {typed(key('k'), 1)}, 500, true, key_event, 0},
        {"a move without a reset", {mouse_in_cell(3, 4, 0, 1)}, 500, false, no_event, 500},
        {"a key without a reset", {typed(key('k'), 1)}, 500, false, key_event, 0},
    };
    for (const auto& c : cases) {
        PcSetup setup = with_keys(c.script);
        setup.fixed_clock = true;
        const auto result = run<Timed>(
            [&](Timed& seen) {
                start_up();
                if (c.reset) reset_mouse();
                const uint32_t start = elapsed_milliseconds();
                seen.event = event_of(wait_key_or_mouse(c.limit));
                seen.waited = elapsed_milliseconds() - start;
                halt_program(0);
            },
            setup);
        EXPECT_EQ(result.seen.event, c.event) << c.name;
        EXPECT_EQ(result.seen.waited, c.waited) << c.name;
    }
}

struct Counts {
    MouseCount presses[2], releases, middle, other;
    MouseState state_without_mouse;
    MouseCount count_without_mouse;
};

// The counts since the last asking, those the wait saw and those it did
// not, with where the last was; a button the mouse lacks counts nothing,
// and so does a mouse not yet reset. Each wait of no time is one poll.
TEST(ConsoleMouse, PressesAndReleasesAreCountedWithTheWaitsOwn) {
    const PcSetup setup = with_keys({
        mouse_in_cell(5, 5, mouse_left, 1),
        mouse_in_cell(5, 5, 0, 2),
        mouse_in_cell(7, 6, mouse_left, 3),
        mouse_in_cell(8, 6, 0, 4),
    });
    const auto result = run<Counts>(
        [](Counts& seen) {
            start_up();
            seen.state_without_mouse = mouse_state();
            seen.count_without_mouse = mouse_presses(mouse_left);
            reset_mouse();
            for (int i = 0; i < 3; ++i) wait_key_or_mouse(0);
            console_key_waiting(); // the last release, at the next service call
            seen.presses[0] = mouse_presses(mouse_left);
            seen.presses[1] = mouse_presses(mouse_left);
            seen.releases = mouse_releases(mouse_left);
            seen.middle = mouse_presses(mouse_middle);
            seen.other = mouse_presses(0x08);
            halt_program(0);
        },
        setup);
    const auto same = [](const MouseCount& a, const MouseCount& b) {
        return a.count == b.count && a.column == b.column && a.row == b.row;
    };
    EXPECT_TRUE(same(result.seen.presses[0], {2, 7, 6}));
    EXPECT_TRUE(same(result.seen.presses[1], {0, 0, 0}));
    EXPECT_TRUE(same(result.seen.releases, {2, 8, 6}));
    EXPECT_TRUE(same(result.seen.middle, {0, 0, 0}));
    EXPECT_TRUE(same(result.seen.other, {0, 0, 0}));
    EXPECT_TRUE(same(result.seen.count_without_mouse, {0, 0, 0}));
    EXPECT_EQ(result.seen.state_without_mouse.column, 0);
}

// A Ctrl-Break while the program waits ends it, as after console_wait_key.
TEST(ConsoleMouse, ACtrlBreakDuringTheWaitEndsTheProgram) {
    const auto result = run(
        [] {
            start_up();
            reset_mouse();
            wait_key_or_mouse();
            halt_program(0);
        },
        with_keys({ctrl_break(when_waited_for)}));
    EXPECT_EQ(result.exit_code, 255);
}

struct Call {
    uint8_t events, column, row, buttons;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* out) {
    *out << "events " << int(c.events) << " at " << int(c.column) << ',' << int(c.row) << " held "
         << int(c.buttons);
}

struct HandlerCalls {
    Call calls[8];
    int count;
};
HandlerCalls* handler_calls = nullptr;

void note_call(uint8_t events, MouseState state) {
    HandlerCalls& seen = *handler_calls;
    if (seen.count < 8) seen.calls[seen.count++] = {events, state.column, state.row, state.buttons};
}

// The program's handler, on the events of its mask only, told them with the
// pointer's cell and the buttons held; a null handler or no events take it
// back, and so does a reset; without a mouse none is set.
TEST(ConsoleMouse, TheHandlerIsCalledOnTheEventsOfItsMaskUntilTakenBack) {
    enum Then { keep, set_null, set_no_events, reset };
    constexpr uint8_t every = mouse_moved | mouse_left_pressed | mouse_left_released |
                              mouse_right_pressed | mouse_right_released | mouse_middle_pressed |
                              mouse_middle_released;
    const struct {
        const char* name;
        bool mouse;
        uint8_t mask;
        Then then;
        std::vector<Call> calls;
    } cases[] = {
        {"presses",
         true,
         mouse_left_pressed | mouse_right_pressed,
         keep,
         {{mouse_left_pressed, 3, 4, mouse_left}, {mouse_right_pressed, 3, 4, mouse_right}}},
        {"every event",
         true,
         every,
         keep,
         {{mouse_moved, 3, 4, 0},
          {mouse_left_pressed, 3, 4, mouse_left},
          {mouse_left_released | mouse_right_pressed, 3, 4, mouse_right},
          {mouse_moved | mouse_right_released, 9, 4, 0}}},
        {"a null handler", true, every, set_null, {}},
        {"no events", true, every, set_no_events, {}},
        {"a reset", true, every, reset, {}},
        {"no mouse", false, every, keep, {}},
    };
    for (const auto& c : cases) {
        const auto result = run<HandlerCalls>(
            [&](HandlerCalls& seen) {
                handler_calls = &seen;
                start_up();
                if (c.mouse) reset_mouse();
                set_mouse_handler(c.mask, note_call);
                if (c.then == set_null) set_mouse_handler(c.mask, nullptr);
                if (c.then == set_no_events) set_mouse_handler(0, note_call);
                if (c.then == reset) reset_mouse();
                for (int i = 0; i < 5; ++i) wait_key_or_mouse(0);
                halt_program(0);
            },
            with_keys({mouse_in_cell(3, 4, 0, 1), mouse_in_cell(3, 4, mouse_left, 2),
                       mouse_in_cell(3, 4, mouse_right, 3), mouse_in_cell(9, 4, 0, 4)}));
        EXPECT_EQ(std::vector<Call>(result.seen.calls, result.seen.calls + result.seen.count),
                  c.calls)
            << c.name;
    }
}

struct Line {
    uint8_t length;
    char text[21];
};

// The field of console_read_test's reads: absolute columns 13-30 of row 6.
SeenResult<Line> read_line_with_mouse(const std::vector<ScriptedKey>& script) {
    return run<Line>(
        [](Line& seen) {
            start_up();
            console_set_window(11, 5, 30, 10);
            text_attribute = 0x1F;
            console_clear_window();
            console_move_cursor(3, 2);
            reset_mouse();
            show_mouse_pointer();
            ShortString<20> line{};
            console_read_line(line);
            seen.length = line.length;
            std::memcpy(seen.text, line.text, line.length);
            hide_mouse_pointer();
            halt_program(0);
        },
        with_keys(script));
}

std::vector<ScriptedKey> keys_of(const char* text) {
    std::vector<ScriptedKey> keys;
    for (const char* c = text; *c != '\0'; ++c) keys.push_back(typed(key(*c), when_waited_for));
    return keys;
}

std::vector<ScriptedKey> operator+(std::vector<ScriptedKey> a, const std::vector<ScriptedKey>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// After a reset that found the mouse the editor takes clicks through the
// wait: a press of the left button in the field moves the cursor, its
// release and other buttons do nothing.
TEST(ConsoleMouse, TheLineEditorTakesClicksOfTheLeftButton) {
    const struct {
        const char* name;
        uint8_t column, row, buttons;
        const char* text;
    } clicks[] = {
        {"on the first character", 13, 6, mouse_left, "Xabc"},
        {"on the third", 15, 6, mouse_left, "abXc"},
        {"behind the text", 20, 6, mouse_left, "abcX"},
        {"the right button", 13, 6, mouse_right, "abcX"},
        {"on another row", 13, 7, mouse_left, "abcX"},
    };
    for (const auto& c : clicks) {
        const auto result =
            read_line_with_mouse(keys_of("abc") +
                                 std::vector{mouse_in_cell(c.column, c.row, c.buttons),
                                             mouse_in_cell(c.column, c.row, 0)} +
                                 keys_of("X\r"));
        EXPECT_EQ(std::string(result.seen.text, result.seen.length), c.text) << c.name;
    }
}

// The pointer over the field while the editor writes under it: hidden
// around each drawing of the field, it keeps what was written and puts it
// back when it hides (after the read).
TEST(ConsoleMouse, ThePointerLeavesTheFieldAsTheEditorDrewIt) {
    const auto result =
        read_line_with_mouse(std::vector{mouse_in_cell(14, 6, 0)} + keys_of("abc\r"));
    EXPECT_EQ(std::string(result.seen.text, result.seen.length), "abc");
    EXPECT_SCREEN(crop(*result.state, 13, 6, 16, 6), "abc ");
    EXPECT_SCREEN(attribute_crop(*result.state, 13, 6, 16, 6, {{0x1F, 'w'}}), "wwww");
}

} // namespace
