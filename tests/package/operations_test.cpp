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
    EXPECT_SCREEN(crop(result.screen, 22, 14, 49, 14), "file: saved 3 lines, AB     ");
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

TEST(Operations, EscHaltsWithExitCode3AndItsMessage) {
    const Result result = run_with_keys({typed(key_escape)});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_SCREEN(crop(result.screen, 11, 11, 23, 11), "Exit Code = 3");
}

} // namespace
