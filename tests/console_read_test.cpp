// The console's line input: each editing key of console_read_line, the
// field's size and picture, the cursor's shape, Ctrl-Break, a click through
// the editor's input, and console_read_number with its error 106 and an earlier error standing.
#include <gtest/gtest.h>

#include "bios.h"
#include "console.h"
#include "console_internal.h"
#include "harness.h"
#include "keys.h"

#include <cstring>
#include <string>
#include <vector>

using namespace harness;

namespace {

constexpr uint16_t enter = key('\r', 0x1C), backspace = key('\b', 0x0E), escape = key(0x1B, 0x01);
constexpr uint16_t left = extended_key(scan_left), right = extended_key(scan_right),
                   home = extended_key(scan_home), end = extended_key(scan_end),
                   insert = extended_key(scan_insert), del = extended_key(scan_delete);

struct Seen {
    uint8_t length;
    char text[21];
    uint8_t column, row; // the console's cursor after the read, window-relative
    int32_t numbers[2];
    uint16_t io_result;
};

// The window of these reads: columns 11-30, rows 5-10, white on blue; the
// field starts at its column 3, row 2 (absolute: column 13, row 6), with
// 18 cells up to the window's right edge.
void prepare() {
    start_up();
    console_set_window(11, 5, 30, 10);
    text_attribute = 0x1F;
    console_clear_window();
    console_move_cursor(3, 2);
}

void keep(Seen& seen, const ShortString<20>& line) {
    seen.length = line.length;
    std::memcpy(seen.text, line.text, line.length);
    seen.column = console_cursor_column();
    seen.row = console_cursor_row();
}

SeenResult<Seen> read_line(const char* initial, uint8_t most,
                           const std::vector<ScriptedKey>& keys) {
    return run<Seen>(
        [&](Seen& seen) {
            prepare();
            ShortString<20> line{};
            assign(line, initial);
            console_read_line(line, most);
            keep(seen, line);
            halt_program(0);
        },
        with_keys(keys));
}

std::string text_of(const Seen& seen) {
    return std::string(seen.text, seen.length);
}

struct Edit {
    const char* name;
    const char* initial;
    std::vector<uint16_t> keys; // Enter follows them
    const char* text;
    uint32_t bells = 0;
    uint8_t most = 20;
};

const Edit edits[] = {
    {"characters go in at the cursor", "", text_keys("abc"), "abc"},
    {"the text there is, the cursor behind it", "hello", text_keys("!"), "hello!"},
    {"Left and Right move in the text", "ad", {left, key('b'), key('c'), right, key('e')}, "abcde"},
    {"Left stops at the start, Right at the end",
     "ab",
     {left, left, left, key('<'), right, right, right, key('>')},
     "<ab>"},
    {"Home and End", "bc", {home, key('a'), end, key('d')}, "abcd"},
    {"Backspace takes out the character before the cursor",
     "abc",
     {backspace, left, backspace, home, backspace},
     "b"},
    {"Delete takes out the one under it", "abc", {home, del, right, del, del}, "b"},
    {"Insert overwrites, a character past the end goes on it",
     "abc",
     {home, insert, key('X'), key('Y'), right, key('Z')},
     "XYcZ"},
    {"Insert again inserts", "abc", {home, insert, key('X'), insert, key('Y')}, "XYbc"},
    {"Esc empties the field", "abc", text_keys("de") + std::vector{escape, key('f')}, "f"},
    {"a full field rings the bell for each character more", "", text_keys("abcde"), "abc", 2, 3},
    {"overwriting in a full field takes no room", "abc", {home, insert, key('X')}, "Xbc", 0, 3},
    {"a text longer than the field is cut to it", "hello", {}, "hel", 0, 3},
    {"other keys do nothing",
     "a",
     {key('\t', 0x0F), key(0x01, 0x1E), extended_key(scan_f1), extended_key(scan_up),
      extended_key(scan_page_down)},
     "a"},
    {"code page 437's characters beyond ASCII go in",
     "",
     {key(char(0x81)), key(char(0xE1))},
     "\x81\xE1"},
};

TEST(ConsoleReadLine, EachEditingKeyDoesWhatItSays) {
    for (const Edit& e : edits) {
        const auto result = read_line(e.initial, e.most, waited_for(e.keys + std::vector{enter}));
        EXPECT_EQ(text_of(result.seen), e.text) << e.name;
        EXPECT_EQ(result.state->bells, e.bells) << e.name;
        EXPECT_EQ(result.state->keys_left_count, 0) << e.name;
    }
}

TEST(ConsoleReadLine, TheFieldIsDrawnInTheTextAttributeAndTheCursorLeftBehindTheText) {
    const auto result = read_line("", 20, waited_for(text_keys("abcd") + std::vector{left, enter}));
    EXPECT_SCREEN(crop(*result.state, 11, 6, 30, 6), "  abcd              ");
    EXPECT_SCREEN(attribute_crop(*result.state, 10, 6, 31, 6, {{0x1F, 'B'}, {0x07, '.'}}),
                  ".BBBBBBBBBBBBBBBBBBBB.");
    EXPECT_EQ(result.seen.column, 7);
    EXPECT_EQ(result.seen.row, 2);
}

// The field ends one cell before the window's right edge: the cursor has a
// cell behind a full field, and nothing wraps or scrolls.
TEST(ConsoleReadLine, TheFieldStopsACellShortOfTheWindowsRightEdge) {
    const auto result =
        read_line("", 255, waited_for(text_keys("abcdefghijklmnopqrst") + std::vector{enter}));
    EXPECT_EQ(text_of(result.seen), "abcdefghijklmnopq"); // 17 of the 18 cells
    EXPECT_EQ(result.state->bells, 3u);
    EXPECT_SCREEN(crop(*result.state, 11, 5, 30, 7), "                    \n"
                                                     "  abcdefghijklmnopq \n"
                                                     "                    ");
    EXPECT_EQ(result.seen.column, 20);

    const auto at_the_edge = run<Seen>(
        [](Seen& seen) {
            prepare();
            console_move_cursor(20, 2);
            ShortString<20> line{};
            console_read_line(line);
            keep(seen, line);
            halt_program(0);
        },
        with_keys(waited_for({key('a'), enter})));
    EXPECT_EQ(at_the_edge.seen.length, 0);
    EXPECT_EQ(at_the_edge.state->bells, 1u);
    EXPECT_SCREEN(crop(*at_the_edge.state, 30, 6, 30, 6), " ");
}

// Stopped in the middle of a read (a run whose keys run out), the cursor
// shows the mode; after the read it is as it was found, hidden too.
TEST(ConsoleReadLine, TheCursorIsAnUnderlineInsertingABlockOverwritingAndPutBackAfter) {
    struct Shape {
        uint8_t start, end;
    };
    const auto shape_at = [](const std::vector<uint16_t>& keys, uint16_t found, bool mono) {
        PcSetup setup = with_keys(waited_for(keys));
        if (mono) setup.video_mode = 7;
        const auto result = host::run_headless(
            [&] {
                prepare();
                bios_set_cursor_shape(found);
                ShortString<20> line{};
                console_read_line(line);
                halt_program(0);
            },
            setup);
        return Shape{result.state->cursor_start, result.state->cursor_end};
    };
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        uint16_t found;
        bool mono;
        uint8_t start, end;
    };
    const Case cases[] = {
        {"inserting", {key('a')}, 0x0507, false, 6, 7},
        {"overwriting", {insert, key('a')}, 0x0507, false, 0, 7},
        {"inserting again", {insert, insert}, 0x0507, false, 6, 7},
        {"inserting in mode 7", {key('a')}, 0x0507, true, 11, 12},
        {"overwriting in mode 7", {insert}, 0x0507, true, 0, 13},
        {"inserting with the cursor hidden before", {}, 0x2000, false, 6, 7},
        {"after the read", {insert, enter}, 0x0507, false, 5, 7},
        {"after the read, hidden", {enter}, 0x2000, false, 0x20, 0},
    };
    for (const Case& c : cases) {
        const Shape shape = shape_at(c.keys, c.found, c.mono);
        EXPECT_EQ(shape.start, c.start) << c.name;
        EXPECT_EQ(shape.end, c.end) << c.name;
    }
}

TEST(ConsoleReadLine, ACtrlBreakEndsTheProgramAfterTheKeyItCameWith) {
    const auto result = read_line("", 20,
                                  {typed(key('a'), when_waited_for), ctrl_break(when_waited_for),
                                   typed(key('b'), when_waited_for)});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_SCREEN(crop(*result.state, 11, 6, 20, 6), "  a^C     ");
}

// Clicks come through the editor's input, as the mouse's wait will give them.
struct Click {
    const char* name;
    uint8_t column, row; // absolute, 0-based
    const char* text;    // "abc", the click, then X
};
const Click clicks[] = {
    {"on its first character: the cursor goes there", 12, 5, "Xabc"},
    {"on its second", 13, 5, "aXbc"},
    {"behind the text, in the field: to its end", 25, 5, "abcX"},
    {"on the cell behind the field", 29, 5, "abcX"},
    {"past that: nothing", 30, 5, "abXc"},
    {"on another row: nothing", 12, 6, "abXc"},
    {"left of the field: nothing", 11, 5, "abXc"},
};

std::vector<detail::LineInput> inputs;
size_t next_input;
detail::LineInput scripted_input() {
    return next_input < inputs.size() ? inputs[next_input++] : detail::key_input();
}

TEST(ConsoleReadLine, AClickMovesTheCursorWithinTheLine) {
    for (const Click& c : clicks) {
        const auto result = run<Seen>([&](Seen& seen) {
            prepare();
            const auto typed_key = [](uint8_t character, uint8_t scan = 0) {
                return detail::LineInput{false, character, scan, 0, 0};
            };
            inputs = {typed_key('a'),
                      typed_key('b'),
                      typed_key('c'),
                      typed_key(0, scan_left),
                      detail::LineInput{true, 0, 0, c.column, c.row},
                      typed_key('X'),
                      typed_key('\r')};
            detail::line_input = scripted_input;
            ShortString<20> line{};
            console_read_line(line);
            keep(seen, line);
            halt_program(0);
        });
        EXPECT_EQ(text_of(result.seen), c.text) << c.name;
    }
}

struct Number {
    const char* typed;
    int32_t value;
    uint16_t io_result;
};
const Number numbers[] = {
    {"42", 42, 0},
    {"  -17 ", -17, 0},
    {"+5", 5, 0},
    {"0", 0, 0},
    {"2147483647", 2147483647, 0},
    {"-2147483648", INT32_MIN, 0},
    {"2147483648", 0, 106},
    {"-2147483649", 0, 106},
    {"", 0, 106},
    {"   ", 0, 106},
    {"-", 0, 106},
    {"4x", 0, 106},
    {"1 2", 0, 106},
    {"--1", 0, 106},
    {"0x10", 0, 106},
};

TEST(ConsoleReadNumber, AWholeNumberOrError106) {
    for (const Number& n : numbers) {
        const auto result = run<Seen>(
            [](Seen& seen) {
                prepare();
                seen.numbers[0] = console_read_number();
                seen.io_result = io_result;
                halt_program(0);
            },
            with_keys(waited_for(text_keys(n.typed) + std::vector{enter})));
        EXPECT_EQ(result.seen.numbers[0], n.value) << '"' << n.typed << '"';
        EXPECT_EQ(result.seen.io_result, n.io_result) << '"' << n.typed << '"';
    }
}

TEST(ConsoleReadNumber, TheFieldTakesElevenCharactersUnlessToldAndStartsEmpty) {
    const auto result = run<Seen>(
        [](Seen& seen) {
            prepare();
            seen.numbers[0] = console_read_number();
            console_move_cursor(3, 3);
            seen.numbers[1] = console_read_number(2);
            halt_program(0);
        },
        with_keys(waited_for(text_keys("-1234567890123") + std::vector{enter} + text_keys("123") +
                             std::vector{enter})));
    EXPECT_EQ(result.seen.numbers[0], -1234567890);
    EXPECT_EQ(result.seen.numbers[1], 12);
    EXPECT_EQ(result.state->bells, 4u);
}

TEST(ConsoleReadNumber, AnErrorNotTakenStandsAndNothingIsReadUntilItIs) {
    const auto result = run<Seen>(
        [](Seen& seen) {
            prepare();
            io_result = 2; // a file's error, not taken yet
            seen.numbers[0] = console_read_number();
            seen.io_result = take_io_result();
            seen.numbers[1] = console_read_number();
            halt_program(0);
        },
        with_keys(waited_for(text_keys("-8") + std::vector{enter})));
    EXPECT_EQ(result.seen.numbers[0], 0);
    EXPECT_EQ(result.seen.io_result, 2);
    EXPECT_EQ(result.seen.numbers[1], -8);
    EXPECT_EQ(result.state->keys_left_count, 0);
}

TEST(ConsoleReadNumber, CheckIoResultEndsAMalformedOneAsIoError106) {
    const auto result = run(
        [] {
            prepare();
            console_read_number();
            check_io_result();
            halt_program(0);
        },
        with_keys(waited_for(text_keys("x") + std::vector{enter, enter})));
    EXPECT_EQ(result.exit_code, 106);
    EXPECT_SCREEN(crop(*result.state, 11, 11, 27, 11), "I/O Error 106 at ");
}

} // namespace
