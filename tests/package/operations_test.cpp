// The operations program's own test, as its author writes it: the program
// run headless, its screen checked as rows of text and attributes.
#include <textscreen/headless_gtest.h>
#include <textscreen/keys.h>

#include "operations.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace textscreen;
using namespace textscreen::headless;

namespace {

// Drive C: of the runs: a directory of the test process's own.
const std::filesystem::path& drive() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("textscreen-operations-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

Result run_with_keys(std::vector<Key> keys) {
    Options options;
    options.keys = std::move(keys);
    options.drive = drive().string();
    options.most_polls = 10000; // it waits for keys with a time limit: never for ever
    return run(operations, options);
}

TEST(Operations, ShowsEveryByteAsItsGlyphWithoutMovingTheCursor) {
    const Result result = run_with_keys({typed(key_enter)});
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_SCREEN(crop(result.screen, 3, 3, 18, 18), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼\n"
                                                     "►◄↕‼¶§▬↨↑↓→←∟↔▲▼\n"
                                                     " !\"#$%&'()*+,-./\n"
                                                     "0123456789:;<=>?\n"
                                                     "@ABCDEFGHIJKLMNO\n"
                                                     "PQRSTUVWXYZ[\\]^_\n"
                                                     "`abcdefghijklmno\n"
                                                     "pqrstuvwxyz{|}~⌂\n"
                                                     "ÇüéâäàåçêëèïîìÄÅ\n"
                                                     "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ\n"
                                                     "áíóúñÑªº¿⌐¬½¼¡«»\n"
                                                     "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐\n"
                                                     "└┴┬├─┼╞╟╚╔╩╦╠═╬╧\n"
                                                     "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀\n"
                                                     "αßΓπΣσµτΦΘΩδ∞φε∩\n"
                                                     "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ");
    EXPECT_SCREEN(attribute_crop(result.screen, 2, 3, 19, 3, {{0x1F, 'w'}, {0x1B, 'c'}}),
                  "wccccccccccccccccw");
}

TEST(Operations, DrawsTheStatusBarOnTheLastRowClippedAndUnscrolled) {
    const Result result = run_with_keys({typed(key_enter)});
    EXPECT_SCREEN(row(result.screen, 25), " F1 Help  Esc Quit  Enter Done " + std::string(49, '.'));
    EXPECT_SCREEN(attribute_crop(result.screen, 79, 24, 80, 25, {{0x1F, 'w'}, {0x70, 's'}}), "ww\n"
                                                                                             "ss");
    EXPECT_SCREEN(crop(result.screen, 1, 1, 14, 1), "╔═════════════") << "nothing scrolled";
}

TEST(Operations, WritesNumbersTextCursorPositionsAndTheTimeOfAWait) {
    const Result result = run_with_keys({typed(key_enter)});
    EXPECT_SCREEN(crop(result.screen, 22, 3, 61, 9), "right-aligned:    42  -7                \n"
                                                     "hexadecimal: BEEF FF A                  \n"
                                                     "converted: Grüße, ½ ? ╔═╗               \n"
                                                     "a std::string and as bytes              \n"
                                                     "cursor was at 27,6                      \n"
                                                     "cleared from here|                      \n"
                                                     "a wait of 250 took 250                  ");
    EXPECT_SCREEN(crop(result.screen, 28, 1, 53, 1), "══════ Operations ════════");
    EXPECT_SCREEN(crop(result.screen, 21, 12, 27, 12), " ♦♦♦♦♦ ");
    EXPECT_SCREEN(attribute_crop(result.screen, 21, 12, 27, 12, {{0x1F, '.'}, {0x1C, 'r'}}),
                  ".rrrrr.");
}

TEST(Operations, WritesATextFileOnDriveCAndReadsItBack) {
    const Result result = run_with_keys({typed(key_enter)});
    EXPECT_SCREEN(crop(result.screen, 22, 13, 49, 13), "file: saved 3 lines, AB     ");
    std::ifstream file(drive() / "NOTES.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "saved 3 lines, AB\r\n");
}

TEST(Operations, TheArrowsMoveTheMarkerAndF1ShowsHelp) {
    const Result result =
        run_with_keys({extended(scan_right), extended(scan_right), extended(scan_left),
                       extended(scan_right), extended(scan_f1), typed(key_enter)});
    EXPECT_SCREEN(crop(result.screen, 1, 21, 8, 21), "║   ►   ");
    EXPECT_SCREEN(attribute_crop(result.screen, 4, 21, 6, 21, {{0x1F, '.'}, {0x9E, 'B'}}), ".B.")
        << "blinking yellow on blue";
    EXPECT_SCREEN(crop(result.screen, 22, 11, 49, 11), "help: arrows move the marker");
}

TEST(Operations, AKeyNotTypedWithinASecondShowsIdle) {
    // Each timed key wait is one keyboard poll; the fixed clock moves a
    // second each time, at once.
    const Result late = run_with_keys({typed(key_enter, 3)});
    EXPECT_TRUE(late.ended);
    EXPECT_SCREEN(crop(late.screen, 22, 10, 25, 10), "idle");
    const Result prompt = run_with_keys({typed(key_enter)});
    EXPECT_SCREEN(crop(prompt.screen, 22, 10, 25, 10), "    ");
}

TEST(Operations, WithoutEnterOrEscItGoesOnUntilTheRunGivesUp) {
    const Result result = run_with_keys({extended(scan_right)});
    EXPECT_TRUE(result.gave_up);
    EXPECT_EQ(result.key_polls, 10000u);
    EXPECT_SCREEN(crop(result.screen, 1, 21, 6, 21), "║  ►  ");
    EXPECT_SCREEN(crop(result.screen, 22, 10, 25, 10), "idle");
}

// Keys that arrive one a keyboard poll, in their order: more than the BIOS's
// buffer holds wait in the script, not in the buffer.
Result run_with_keys_in_turn(std::vector<Key> keys) {
    for (size_t i = 0; i < keys.size(); ++i) keys[i].at_poll = i;
    return run_with_keys(std::move(keys));
}

std::vector<Key> text(const std::string& characters) {
    std::vector<Key> keys;
    for (const char c : characters) keys.push_back(typed(static_cast<uint8_t>(c)));
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// F2 edits "edit me" in a field of 16, the cursor behind it at first.
struct LineEdit {
    const char* name;
    std::vector<Key> keys;
    std::string shown; // row 15 after the read
};
const LineEdit line_edits[] = {
    {"characters go in at the cursor", text("!!"), "line: [edit me!!]"},
    {"Left and Right",
     {extended(scan_left), extended(scan_left), extended(scan_left), extended(scan_right),
      typed('X')},
     "line: [edit Xme]"},
    {"Home and End",
     {extended(scan_home), typed('H'), extended(scan_end), typed('E')},
     "line: [Hedit meE]"},
    {"Backspace", {typed(key_backspace), typed(key_backspace)}, "line: [edit ]"},
    {"Delete",
     {extended(scan_home), extended(scan_delete), extended(scan_delete)},
     "line: [it me]"},
    {"Insert overwrites",
     {extended(scan_home), extended(scan_insert), typed('E'), typed('D')},
     "line: [EDit me]"},
    {"Esc empties it", std::vector{typed(key_escape)} + text("new"), "line: [new]"},
    {"a full field takes no more", text("0123456789"), "line: [edit me012345678]"},
};

TEST(Operations, F2EditsALineWithEachEditingKey) {
    for (const LineEdit& edit : line_edits) {
        const Result result =
            run_with_keys_in_turn(std::vector{extended(scan_f2)} + edit.keys +
                                  std::vector{typed(key_enter), typed(key_enter)});
        EXPECT_TRUE(result.ended) << edit.name;
        EXPECT_SCREEN(crop(result.screen, 22, 15, 46, 15),
                      edit.shown + std::string(25 - edit.shown.size(), ' '))
            << edit.name;
    }
}

TEST(Operations, TheFieldShowsTheTextAndTheCursorItsMode) {
    // Its keys run out in the middle of the read: the run stops there.
    const Result inserting = run_with_keys_in_turn({extended(scan_f2), typed('!')});
    EXPECT_TRUE(inserting.stuck);
    EXPECT_SCREEN(crop(inserting.screen, 21, 14, 39, 14), " edit me!          ");
    EXPECT_SCREEN(attribute_crop(inserting.screen, 21, 14, 39, 14, {{0x1F, 'w'}}),
                  "wwwwwwwwwwwwwwwwwww");
    EXPECT_EQ(inserting.screen.cursor_column, 30);
    EXPECT_EQ(inserting.screen.cursor_start, 6);
    const Result overwriting =
        run_with_keys_in_turn({extended(scan_f2), extended(scan_home), extended(scan_insert)});
    EXPECT_EQ(overwriting.screen.cursor_column, 22);
    EXPECT_EQ(overwriting.screen.cursor_start, 0);
    EXPECT_EQ(overwriting.screen.cursor_end, 7);
}

TEST(Operations, F3ReadsANumberOrSaysIOError106) {
    const Result number = run_with_keys_in_turn(std::vector{extended(scan_f3)} + text(" -42") +
                                                std::vector{typed(key_enter), typed(key_enter)});
    EXPECT_SCREEN(crop(number.screen, 22, 17, 40, 17), "number: -42        ");
    const Result malformed = run_with_keys_in_turn(std::vector{extended(scan_f3)} + text("4x") +
                                                   std::vector{typed(key_enter), typed(key_enter)});
    EXPECT_SCREEN(crop(malformed.screen, 22, 17, 50, 17), "not a number: I/O error 106  ");
}

TEST(Operations, F4ReadsALineThroughDosWithItsEcho) {
    const Result result = run_with_keys_in_turn(
        std::vector{extended(scan_f4)} + text("abx") +
        std::vector{typed(key_backspace), typed('c'), typed(key_enter), typed(key_enter)});
    EXPECT_SCREEN(crop(result.screen, 22, 18, 36, 19), "abc            \n"
                                                       "DOS read: [abc]");
}

TEST(Operations, EscHaltsWithExitCode3AndItsMessage) {
    const Result result = run_with_keys({typed(key_escape)});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_SCREEN(crop(result.screen, 11, 11, 23, 11), "Exit Code = 3");
}

} // namespace
