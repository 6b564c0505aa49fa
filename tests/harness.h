// Test harness: runs a program on a fresh headless PC in a child process,
// with a drive directory of the test's own if it asks, and shows what it
// left as text pictures. A program is any callable: it may
// capture the case it runs (the child gets a copy of everything), and it may
// fill a record of what it saw, which the test reads back typed.
//
// Screens are compared as crops: the cells of a rectangle, one line a row,
// characters as their code page 437 glyphs, attributes drawn through a
// legend. When a screen expectation fails, the harness hands the screen to
// on_screen_failure, if set, to keep a picture of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <textscreen/headless.h>

#include "machine.h"
#include "runs.h"

// Tests reach the library's public and internal names without qualifying them.
namespace textscreen::detail {}
using namespace textscreen;
using namespace textscreen::detail;

namespace harness {

using host::HeadlessResult;
using host::PcSetup;
using host::PcState;
using host::ScriptedKey;

// Runs `program`; fails the current test if it did not end normally.
HeadlessResult run(const std::function<void()>& program, const PcSetup& setup = {});

// A run whose program filled a record of type Seen.
template <class Seen> struct SeenResult : HeadlessResult { Seen seen{}; };

// Memory that the child's writes reach the test through; everything else the
// child writes goes with it.
using SharedRecord = headless::SharedMemory;

// Runs `program` with a value-initialised Seen for it to fill in; the test
// gets the record as the program left it (also when the program did not end).
template <class Seen>
SeenResult<Seen> run(const std::function<void(Seen&)>& program, const PcSetup& setup = {}) {
    static_assert(std::is_trivially_copyable_v<Seen>, "the record is copied out of the child");
    const SharedRecord shared(sizeof(Seen));
    Seen* seen = new (shared.data) Seen{};
    SeenResult<Seen> result;
    static_cast<HeadlessResult&>(result) = run([&] { program(*seen); }, setup);
    result.seen = *seen;
    return result;
}

// A rectangle of the screen as text, rows separated by line ends (none after
// the last), with where it came from for the failure picture.
struct Picture {
    std::string text;
    const PcState* state;
    int left, top; // 1-based
};

// Columns left..right of rows top..bottom (1-based, inclusive) of the screen
// in the segment's video memory, as glyphs. The row width is the state's.
Picture crop(const PcState& state, int left, int top, int right, int bottom,
             uint16_t segment = 0xB800);

// The same rectangle of attributes, each drawn as the legend's character for
// it, '?' for any other.
using Legend = std::map<uint8_t, char>;
Picture attribute_crop(const PcState& state, int left, int top, int right, int bottom,
                       const Legend& legend, uint16_t segment = 0xB800);

// A whole row, and the whole screen.
Picture row(const PcState& state, int row, uint16_t segment = 0xB800);
Picture whole_screen(const PcState& state, uint16_t segment = 0xB800);

// EXPECT_SCREEN(crop(...), "╔══╗\n╚══╝"): the crop shows exactly the picture.
#define EXPECT_SCREEN(picture, expected)                                                           \
    EXPECT_PRED_FORMAT2(::harness::screen_matches, picture, expected)
#define ASSERT_SCREEN(picture, expected)                                                           \
    ASSERT_PRED_FORMAT2(::harness::screen_matches, picture, expected)
testing::AssertionResult screen_matches(const char* picture_expression,
                                        const char* expected_expression, const Picture& picture,
                                        std::string_view expected);

// Called with the screen of each failed screen expectation: the name is the
// test's ("Suite.Test"), with ".2", ".3"... for its later failures. It
// returns where it kept the screen, which the failure message names, or ""
// if it kept nothing. By default it writes a PNG picture of the screen into
// screen-failures/ in the working directory (CTest's: the tests' build folder).
extern std::string (*on_screen_failure)(const PcState& state, const char* test_name);
std::string write_failure_picture(const PcState& state, const char* test_name);

uint8_t character_at(const PcState& state, int column, int row, uint16_t segment = 0xB800);
uint8_t attribute_at(const PcState& state, int column, int row, uint16_t segment = 0xB800);

std::string dos_output(const PcState& state);

// The BIOS word of an ordinary key, and of an extended one.
constexpr uint16_t key(char character, uint8_t scan = 0) {
    return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(character));
}
constexpr uint16_t extended_key(uint8_t scan) {
    return static_cast<uint16_t>(scan << 8);
}

inline ScriptedKey typed(uint16_t bios_key, uint32_t at_poll = 0) {
    return ScriptedKey{at_poll, bios_key, false};
}
inline ScriptedKey ctrl_break(uint32_t at_poll = 0) {
    return ScriptedKey{at_poll, 0, true};
}

// The BIOS words of a text's characters, scan codes 0 (what reads a line
// takes only the character), and two lists of keys one after the other.
std::vector<uint16_t> text_keys(std::string_view text);
std::vector<uint16_t> operator+(std::vector<uint16_t> first, const std::vector<uint16_t>& then);

// Keys typed one at a time, each when the program waits for it (at a poll
// never reached): none waits in the BIOS's buffer (which holds 15) before.
constexpr uint32_t when_waited_for = 1000000;
std::vector<ScriptedKey> waited_for(const std::vector<uint16_t>& keys);

// A mouse event: the pointer over cell (column, row), 1-based, with
// `buttons` held (mouse_left_button...), when the program waits for it or
// at poll `at_poll`.
inline ScriptedKey mouse_in_cell(uint8_t column, uint8_t row, uint8_t buttons,
                                 uint64_t at_poll = when_waited_for) {
    ScriptedKey event;
    event.at_poll = at_poll;
    event.mouse = true;
    event.column = static_cast<uint8_t>(column - 1);
    event.row = static_cast<uint8_t>(row - 1);
    event.buttons = buttons;
    return event;
}

// A setup with these keys typed.
inline PcSetup with_keys(std::vector<ScriptedKey> keys) {
    PcSetup setup;
    setup.keys = std::move(keys);
    return setup;
}

// The usual start order of a program on the screen unit.
void start_up();

// A fresh, empty directory for a run's drive C:, named after the test and
// the process (ctest runs tests side by side), removed at the end of its scope.
struct TemporaryDrive {
    std::string dir;
    TemporaryDrive();
    ~TemporaryDrive();
    TemporaryDrive(const TemporaryDrive&) = delete;
    TemporaryDrive& operator=(const TemporaryDrive&) = delete;
    // A setup with this drive (read-only: every change a critical error).
    PcSetup setup(bool read_only = false) const;
    void put(const std::string& name, const std::string& bytes) const;
    std::string get(const std::string& name) const; // "" for a file not there
};

} // namespace harness
