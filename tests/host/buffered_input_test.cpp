// The emulated DOS's buffered input (INT 21h function 0Ah) key by key: what
// each of DOS's editing keys leaves in the buffer and what DOS echoes on the
// console, the template, a full line, Ctrl-C and Ctrl-Break. DOSBox's own
// function 0Ah knows none of the editing keys (docs/bios.md); what it shares
// with DOS is compared on one screen in tests/dos (buffered_input.cpp).
#include "bios.h"
#include "harness.h"
#include "keys.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace harness;

namespace {

constexpr uint16_t enter = key('\r', 0x1C), backspace = key('\b', 0x0E), escape = key(0x1B, 0x01),
                   ctrl_c = key(0x03, 0x2E), ctrl_a = key(0x01, 0x1E), tab = key('\t', 0x0F),
                   ctrl_enter = key('\n', 0x1C);
constexpr uint16_t f1 = extended_key(scan_f1), f2 = extended_key(scan_f2),
                   f3 = extended_key(scan_f3), f4 = extended_key(scan_f4),
                   f5 = extended_key(scan_f5), f6 = extended_key(scan_f6),
                   ins = extended_key(scan_insert), del = extended_key(scan_delete),
                   left = extended_key(scan_left), right = extended_key(scan_right);

struct Seen {
    uint8_t buffer[24];
    uint32_t ctrl_breaks;     // INT 23h raised
    uint32_t keyboard_breaks; // INT 1Bh raised
};
Seen* seen_now; // the child's record, for its handlers

void count_ctrl_break(InterruptContext*) {
    ++seen_now->ctrl_breaks;
}

void count_keyboard_break(InterruptContext*) {
    ++seen_now->keyboard_breaks;
}

// How the program meets a break.
enum class Breaks { counted, run_time, keyboard_vector_taken };

// A call of function 0Ah on a buffer of `size` (its byte 0) that holds
// `template_text`, with its count and a CR after it unless `no_cr`.
struct Call {
    uint8_t size = 10;
    std::string template_text = "";
    bool no_cr = false;
    Breaks breaks = Breaks::counted;
};

SeenResult<Seen> read_line(const Call& call, const std::vector<ScriptedKey>& keys) {
    return run<Seen>(
        [&](Seen& seen) {
            seen_now = &seen;
            runtime_startup();
            if (call.breaks != Breaks::run_time)
                machine_install_handler(vector_ctrl_break, count_ctrl_break);
            if (call.breaks == Breaks::keyboard_vector_taken)
                machine_install_handler(vector_keyboard_break, count_keyboard_break);
            uint8_t buffer[sizeof seen.buffer] = {call.size,
                                                  static_cast<uint8_t>(call.template_text.size())};
            for (size_t i = 0; i < call.template_text.size(); ++i)
                buffer[2 + i] = static_cast<uint8_t>(call.template_text[i]);
            if (!call.no_cr) buffer[2 + call.template_text.size()] = '\r';
            const FarAddress at = service_data(buffer, sizeof buffer);
            ServiceRegisters regs{};
            dos_buffered_input(&regs, at);
            service_result(seen.buffer, at, sizeof seen.buffer);
            machine_end_process(0);
        },
        with_keys(keys));
}

// What the buffer holds after the call: its characters, if a CR follows them.
std::string line_of(const Seen& seen) {
    const uint8_t count = seen.buffer[1];
    if (count + 2 >= static_cast<int>(sizeof seen.buffer) || seen.buffer[2 + count] != '\r')
        return "(no CR after " + std::to_string(count) + " characters)";
    return std::string(reinterpret_cast<const char*>(seen.buffer + 2), count);
}

const std::string erase = "\b \b"; // DOS's echo of a backspace, a column at a time

struct Case {
    const char* name;
    Call call;
    std::vector<uint16_t> keys;
    std::string line; // in the buffer after the call
    std::string echo; // on the console
};

const Case cases[] = {
    {"characters, then CR alone", {}, text_keys("abc") + std::vector{enter}, "abc", "abc\r"},
    {"Backspace and Left erase the last character",
     {},
     text_keys("abx") + std::vector{backspace, key('c'), left, enter},
     "ab",
     "abx" + erase + "c" + erase + "\r"},
    {"a full line rings the bell for each character more",
     {.size = 4},
     text_keys("abcde") + std::vector{enter},
     "abc",
     "abc\a\a\r"},
    {"F1 and Right copy one character of the template",
     {.template_text = "hello"},
     {f1, right, enter},
     "he",
     "he\r"},
    {"F3 copies the rest", {.template_text = "hello"}, {f1, f3, enter}, "hello", "hello\r"},
    {"F2 copies up to the next place of a character, after the first",
     {.template_text = "hello"},
     {f2, key('l'), f2, key('l'), enter},
     "hel",
     "hel\r"},
    {"F2 with a character the template lacks copies nothing",
     {.template_text = "hello"},
     {f2, key('z'), f1, enter},
     "h",
     "h\r"},
    {"F4 skips up to a character",
     {.template_text = "hello"},
     {f4, key('l'), f3, enter},
     "llo",
     "llo\r"},
    {"Del skips one character", {.template_text = "hello"}, {del, del, f3, enter}, "llo", "llo\r"},
    {"a typed character takes the template's place",
     {.template_text = "hello"},
     {key('J'), f3, enter},
     "Jello",
     "Jello\r"},
    {"Ins inserts without moving through the template, until Ins again",
     {.template_text = "hello"},
     {f1, ins, key('X'), key('Y'), ins, key('Z'), f3, enter},
     "hXYZllo",
     "hXYZllo\r"},
    {"Backspace moves back through the template too",
     {.template_text = "hello"},
     {f3, backspace, backspace, f1, enter},
     "hell",
     "hello" + erase + erase + "l\r"},
    {"copying stops at a full line with the bell",
     {.size = 6, .template_text = "hello"},
     {ins, key('a'), key('b'), ins, f3, enter},
     "abhel",
     "abhel\a\r"},
    {"Esc starts the line again on the next row, the template kept",
     {.template_text = "hello"},
     {key('x'), escape, f3, enter},
     "hello",
     "x\\\r\nhello\r"},
    {"F5 makes the line the template and starts it again",
     {.template_text = "hello"},
     {key('a'), key('b'), f5, f3, key('c'), enter},
     "abc",
     "ab@\r\nabc\r"},
    {"a template without its CR is none",
     {.template_text = "hello", .no_cr = true},
     {f3, enter},
     "",
     "\r"},
    {"a template as long as the buffer takes is none",
     {.size = 5, .template_text = "hello"},
     {f3, enter},
     "",
     "\r"},
    {"control characters echo as ^ and a letter, a tab as blanks to a multiple of 8",
     {},
     {ctrl_a, tab, enter},
     "\x01\t",
     "^A      \r"},
    {"Backspace blanks as many columns as the echo took",
     {},
     {ctrl_a, tab, backspace, backspace, key('x'), enter},
     "x",
     "^A      " + erase + erase + erase + erase + erase + erase + erase + erase + "x\r"},
    {"Ctrl-Enter goes on with the line on the next row",
     {},
     {key('a'), ctrl_enter, key('b'), enter},
     "ab",
     "a\r\nb\r"},
    {"F6 is Ctrl-Z", {}, {f6, enter}, "\x1A", "^Z\r"},
    {"extended keys that are no editing keys do nothing",
     {.template_text = "hello"},
     {extended_key(scan_home), extended_key(scan_f7), extended_key(scan_up), enter},
     "",
     "\r"},
    {"Ctrl-C echoes ^C, raises INT 23h and, when it returns, starts the call again",
     {.template_text = "hello"},
     {key('a'), ins, ctrl_c, key('b'), f1, enter},
     "be",
     "a^C\r\nbe\r"},
};

TEST(BufferedInput, EachEditingKeyLeavesItsLineAndEcho) {
    for (const Case& c : cases) {
        const auto result = read_line(c.call, waited_for(c.keys));
        EXPECT_EQ(line_of(result.seen), c.line) << c.name;
        EXPECT_EQ(dos_output(*result.state), c.echo) << c.name;
        EXPECT_EQ(result.state->keys_left_count, 0) << c.name;
    }
}

TEST(BufferedInput, TheBellRingsOnTheMachineForAFullLine) {
    const auto result = read_line({.size = 2}, waited_for(text_keys("abc") + std::vector{enter}));
    EXPECT_EQ(line_of(result.seen), "a");
    EXPECT_EQ(result.state->bells, 2u);
}

TEST(BufferedInput, TheEchoGoesOnTheScreenAtTheCursorInTheCellsAttributes) {
    const auto result = run(
        [] {
            runtime_startup();
            bios_set_cursor_position(0, 2);
            bios_write_character_attribute(' ', 0x1E, 80);
            bios_set_cursor_position(76, 2);
            uint8_t buffer[12] = {10};
            dos_buffered_input(service_data(buffer, sizeof buffer));
            machine_end_process(0);
        },
        with_keys(waited_for(text_keys("abcdef") + std::vector{enter})));
    // The teletype wraps at the row's end; the CR goes back to the row's start.
    EXPECT_SCREEN(crop(*result.state, 73, 3, 80, 3), "    abcd");
    EXPECT_SCREEN(crop(*result.state, 1, 4, 8, 4), "ef      ");
    EXPECT_SCREEN(attribute_crop(*result.state, 73, 3, 80, 3, {{0x1E, 'y'}}), "yyyyyyyy");
    EXPECT_SCREEN(attribute_crop(*result.state, 1, 4, 8, 4, {{0x07, '.'}}), "........");
    EXPECT_EQ(result.state->cursor_column, 0);
    EXPECT_EQ(result.state->cursor_row, 3);
}

TEST(BufferedInput, ABufferOfSizeZeroReturnsAtOnceTakingNoKey) {
    const auto result = read_line({.size = 0, .template_text = "hi"}, waited_for({key('a')}));
    EXPECT_EQ(result.seen.buffer[0], 0);
    EXPECT_EQ(line_of(result.seen), "hi"); // untouched
    EXPECT_EQ(dos_output(*result.state), "");
    EXPECT_EQ(result.state->keys_left_count, 1);
}

// Ctrl-Break: DOS sees it as Ctrl-C unless the program took the BIOS's break
// vector, whose handler then has it alone.
TEST(BufferedInput, ACtrlBreakIsCtrlCUnlessTheProgramTookTheBreakVector) {
    const std::vector<ScriptedKey> keys = {
        typed(key('a'), when_waited_for), ctrl_break(when_waited_for),
        typed(key('b'), when_waited_for), typed(enter, when_waited_for)};
    const auto dos_sees_it = read_line({}, keys);
    EXPECT_EQ(line_of(dos_sees_it.seen), "b");
    EXPECT_EQ(dos_output(*dos_sees_it.state), "a^C\r\nb\r");
    EXPECT_EQ(dos_sees_it.seen.ctrl_breaks, 1u);

    const auto program_has_it = read_line({.breaks = Breaks::keyboard_vector_taken}, keys);
    EXPECT_EQ(line_of(program_has_it.seen), "ab");
    EXPECT_EQ(dos_output(*program_has_it.state), "ab\r");
    EXPECT_EQ(program_has_it.seen.ctrl_breaks, 0u);
    EXPECT_EQ(program_has_it.seen.keyboard_breaks, 1u);
}

TEST(BufferedInput, CtrlCEndsAProgramThroughTheRunTimesHandler) {
    const auto result =
        read_line({.breaks = Breaks::run_time}, waited_for({key('a'), ctrl_c, key('b'), enter}));
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(dos_output(*result.state), "a^C\r\n");
    EXPECT_EQ(result.state->keys_left_count, 2); // the keys after it stay in the buffer
}

} // namespace
