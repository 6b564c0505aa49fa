// Headless runs of a program, for its own tests and pictures (Linux only:
// find_package(textscreen 0.2 COMPONENTS headless) and link
// textscreen::headless, or pkg-config textscreen-headless).
//
// run(body) runs a program's body on a fresh emulated PC with no terminal, in
// a child process, so that each run starts from the program's load-time
// state and a crash or a hang of the body cannot take the caller with it.
// Keys come from a script, the clock is fixed, and the run hands back the
// screen the program left: at its end, or where it waits for a key that no
// script types. A run of a loop that never polls the keyboard never ends.
// However the body ends (an exit(), an exception let out, a crash) the child
// hands back what it can and never returns into the caller's code; it flushes
// standard output (but after a crash), ends whatever the body started and
// left running, and dies with the caller.
//
// The screen is compared as crops: the cells of a rectangle as text, one line
// a row, characters as their code page 437 glyphs (UTF-8), attributes drawn
// through a legend. screen_mismatch says how a crop differs from the
// expected rows and keeps a PNG picture of the whole screen;
// <textscreen/headless_gtest.h> makes it a GoogleTest expectation.
// write_png and write_animation take pictures of a run: 8x16 pixels a cell in
// the PC's font and colours.
#pragma once

#include <textscreen/version.h>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace textscreen {

// Records the screen at this point of a headless run, as Result::checkpoint (the
// last one taken counts). Does nothing in a run on the terminal.
void headless_checkpoint();

namespace headless {

// A key the script types: a BIOS keystroke word (scan code << 8 | character).
// It arrives once the program has polled the keyboard at_poll times (each
// console_key_waiting, console_wait_key or keyboard service call is one
// poll), or at once if the program waits for a key before then.
struct Key {
    uint16_t word = 0;
    uint64_t at_poll = 0;
    bool ctrl_break = false; // Ctrl-Break instead of a keystroke
    // A mouse event instead (mouse()): the pointer over cell (column, row),
    // absolute and 1-based, with `buttons` held.
    bool mouse = false;
    uint8_t column = 1, row = 1, buttons = 0;
};
// A character key ('q', key_enter, key_escape of <textscreen/keys.h>), an
// extended one by its scan code (scan_up: console_wait_key gives 0, then
// 72), and Ctrl-Break.
constexpr Key typed(uint8_t character, uint64_t at_poll = 0) {
    return Key{character, at_poll, false};
}
constexpr Key extended(uint8_t scan_code, uint64_t at_poll = 0) {
    return Key{static_cast<uint16_t>(scan_code << 8), at_poll, false};
}
constexpr Key ctrl_break(uint64_t at_poll = 0) {
    return Key{0, at_poll, true};
}
// A mouse event: the pointer over a cell with the buttons held (bits of
// <textscreen/services.h>: mouse_left_button...), for the mouse driver
// (INT 33h). It comes as a key does, and is taken at the program's next
// service call or wait; it is lost while no reset of the mouse has come. A
// headless PC's mouse has three buttons.
constexpr Key mouse(uint8_t column, uint8_t row, uint8_t buttons, uint64_t at_poll = 0) {
    return Key{0, at_poll, false, true, column, row, buttons};
}

struct Options {
    std::vector<Key> keys;
    // The fixed clock's time of day at the start, as the time-of-day service
    // reports it (the seed of seed_random_from_clock, so that random numbers
    // repeat run after run). It moves only while the program waits
    // (wait_milliseconds, a key wait with a time limit), by the time waited,
    // at once; a wait of no time moves it by 10 us.
    uint8_t hour = 12, minute = 0, second = 0, hundredths = 0;
    // program_argument(1)... in UTF-8 (turned into code page 437 as a
    // program's command line is), and program_argument(0).
    std::vector<std::string> arguments;
    std::string program_name = "program";
    // An animation: a frame each time the program's keyboard polls reach a
    // multiple of frame_every_polls, and each time the fixed clock reaches a
    // multiple of frame_every_milliseconds of waiting (0: not for that), at
    // most max_frames (up to 10000); Result::frames ends with the screen the
    // program left. A wait across several multiples gives a frame for each,
    // so that frames shown frame_every_milliseconds apart play in time.
    uint64_t frame_every_polls = 0;
    uint32_t frame_every_milliseconds = 0;
    size_t max_frames = 1000;
    // Where a run that goes on too long is ended (Result::gave_up): at that
    // many keyboard polls, or once the program has waited that many
    // milliseconds on the fixed clock (0: no limit). A loop that polls or
    // waits for keys that never come then ends instead of running for ever.
    uint64_t most_polls = 0;
    uint64_t most_milliseconds = 0;
    // Drive C:: a directory of the host, which the program's files go into
    // and come from (nothing it names reaches outside it); empty: none, and
    // every file service meets a drive that is not ready (critical error 2,
    // the run time's 152). drive_read_only: every change to it is a critical
    // error as on a write-protected disk (the run time's 150).
    std::string drive;
    bool drive_read_only = false;
};

// What the display shows: cells of the visible page, the cursor. Sizes set
// past the largest count as the largest.
struct Screen {
    static constexpr int max_columns = 80, max_rows = 50;
    int columns = 80, rows = 25;                    // 40 or 80; 25, 43 or 50
    bool monochrome = false;                        // mode 7: attributes are the MDA's
    bool text = true;                               // false in a graphics mode, which shows nothing
    uint8_t cells[max_columns * max_rows * 2] = {}; // character, attribute; row after row
    int cursor_column = 1, cursor_row = 1;          // absolute, 1-based
    uint8_t cursor_start = 6, cursor_end = 7;       // scan lines; bit 5 of start hides it
    // The character and attribute at an absolute cell (1-based); 0 outside.
    uint8_t character(int column, int row) const;
    uint8_t attribute(int column, int row) const;
    bool operator==(const Screen&) const = default;
};

struct Result {
    bool ended = false;               // the program ended (halt_program or the body's return)
    bool stuck = false;               // it waits for a key that no script types
    bool gave_up = false;             // it reached Options::most_polls or most_milliseconds
    int exit_code = -1;               // when it ended
    int signal = 0;                   // the child died of this signal, or crashed with it
    std::string error;                // why the program could not run at all; else empty
    std::string thrown;               // the exception the body let out: type and what()
    Screen screen;                    // as the program left it, or at the crash
    std::optional<Screen> checkpoint; // at headless_checkpoint()
    std::vector<Screen> frames;       // with Options::frame_every_...
    bool frames_cut = false;          // more frames came than max_frames
    uint64_t key_polls = 0;           // polls the program made
    uint32_t bells = 0;               // bells it rang (character 07h written)
};

// Runs `body` as SCREEN_PROGRAM_MAIN does: the start order, the body, then
// halt_program(0) if it returns. The body may capture anything: the child has
// a copy of it (changes it makes stay in the child; see run_with_record).
Result run(const std::function<void()>& body, const Options& options = {});
// Runs `program` as PROGRAM_MAIN does: the whole program, its start order too.
Result run_program(const std::function<void()>& program, const Options& options = {});

// Memory shared with the child, for a record the body fills in.
struct SharedMemory {
    explicit SharedMemory(size_t size);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    void* data = nullptr;
    size_t size = 0;
};

// A run whose body filled a record: run_with_record<Seen>([](Seen& seen) {...})
// gives the record as the body left it, also when the program did not end.
template <class Seen> struct ResultWithRecord : Result { Seen seen{}; };
template <class Seen>
ResultWithRecord<Seen> run_with_record(const std::function<void(Seen&)>& body,
                                       const Options& options = {}) {
    static_assert(std::is_trivially_copyable_v<Seen>, "the record is copied out of the child");
    const SharedMemory shared(sizeof(Seen));
    Seen* seen = ::new (shared.data) Seen{};
    ResultWithRecord<Seen> result;
    static_cast<Result&>(result) = run([&] { body(*seen); }, options);
    result.seen = *seen;
    return result;
}

// A crop: the text of a rectangle of the screen, rows separated by '\n'
// (none after the last), with where it came from. It points at the screen
// it was taken of, for the failure picture: use it while that screen lives.
struct Crop {
    std::string text;
    int left = 1, top = 1;
    const Screen* screen = nullptr;
};
// Columns left..right of rows top..bottom (absolute, 1-based, inclusive),
// characters as their glyphs; cells outside the screen as spaces.
Crop crop(const Screen& screen, int left, int top, int right, int bottom);
// The same rectangle of attributes, each drawn as the legend's character for
// it, '?' for any other.
using Legend = std::map<uint8_t, char>;
Crop attribute_crop(const Screen& screen, int left, int top, int right, int bottom,
                    const Legend& legend);
Crop row(const Screen& screen, int row);
Crop whole_screen(const Screen& screen);

// "" when the crop shows exactly `expected`. Else the rows of the crop, each
// under its number, with the expected row under '≠' where they differ; and,
// if `picture_name` is not empty, a picture of the whole screen written to
// screen-failures/NAME.png in the working directory, whose path ends the text.
std::string screen_mismatch(const Crop& crop, std::string_view expected,
                            const std::string& picture_name = "");
// The picture name for a test's failures: the test's name for the first,
// then NAME.2, NAME.3... while the same test fails again.
std::string failure_picture_name(const std::string& test_name);

// Pictures: a PNG of one screen; an animated GIF of frames shown
// `frame_milliseconds` each (in hundredths, at least one), the last one for
// a second more, played in a loop, each frame as tall as the tallest (a
// program that sets 50 rows), black below its rows. On failure false, with the reason in
// `error` if given.
bool write_png(const Screen& screen, const std::string& path, std::string* error = nullptr);
bool write_animation(const std::vector<Screen>& frames, const std::string& path,
                     unsigned frame_milliseconds = 100, std::string* error = nullptr);

} // namespace headless
} // namespace textscreen
