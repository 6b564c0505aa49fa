// The editor's own test, as its author writes it: the program run headless
// on a drive C: of the test's own, its keys typed by a script, the file's
// bytes read back and the screen checked as crops. Built in the project's
// tests, and against the installed package (check_package.sh).
#include <textscreen/headless_gtest.h>
#include <textscreen/keys.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Runs the editor's body on a headless screen with a script of typed keys, then checks the bytes
// left on the drive, crops of the screen and the way the run ended. Most tests go through
// edit_file, which makes a new directory, puts the file in it and hands back the result with the
// directory; the test of the error reports fills its options itself. F2 saves without ending the
// editor, so a script that stops there leaves it waiting for a key, and the run comes back as
// stuck. Here that is an expected ending, not a failure.
void edit(); // examples/edit.cpp, built without its entry point

using namespace textscreen;
using namespace textscreen::headless;

namespace {

namespace fs = std::filesystem;

// Drive C: of one run: an empty directory of the test process's own.
fs::path fresh_drive() {
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // runs of one process apart; the first run gets the suffix 1.
    static int runs = 0;
    const fs::path path =
        fs::temp_directory_path() /
        ("textscreen-edit-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    // Process ids come round again, so a directory of the same name may be left from an earlier
    // process; its NOTES.TXT would otherwise show up in a run that expects none.
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

void write_file(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are on disk before the editor opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that is missing reads as an empty string, so a save that never happened shows up as a
    // mismatch with the expected bytes.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The drive is kept beside the result because the tests read the saved file only after the run is
// over.
struct Edited {
    Result result;
    fs::path drive;
};

// The editor on a fresh drive holding NOTES.TXT with `file` (none if
// `file` is null), started with `arguments`, the keys typed.
Edited edit_file(const char* file, std::vector<Key> keys,
                 std::vector<std::string> arguments = {"NOTES.TXT"}, bool read_only = false) {
    Edited run{{}, fresh_drive()};
    // The text is a C string and would end at a zero byte; the Ctrl-Z used in one case passes
    // through.
    if (file != nullptr) write_file(run.drive / "NOTES.TXT", file);
    Options options;
    options.keys = std::move(keys);
    options.arguments = std::move(arguments);
    options.drive = run.drive.string();
    options.drive_read_only = read_only;
    // The name is written in full because the local variable `run` hides the function.
    run.result = textscreen::headless::run(edit, options);
    return run;
}

// Keys without a character of their own are made with extended() from a scan code; Enter,
// Backspace and Esc have a character code and are made with typed().
constexpr Key f2 = extended(scan_f2), left = extended(scan_left), right = extended(scan_right),
              up = extended(scan_up), down = extended(scan_down), home = extended(scan_home),
              end = extended(scan_end), page_up = extended(scan_page_up),
              page_down = extended(scan_page_down), del = extended(scan_delete),
              ctrl_home = extended(scan_ctrl_home), ctrl_end = extended(scan_ctrl_end),
              enter = typed(key_enter), backspace = typed(key_backspace), esc = typed(key_escape);

// "line 1\r\n" to "line N\r\n".
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// Each case types its keys into a fresh copy of the file and compares the whole saved file, so a
// stray change elsewhere in the text fails it too.
TEST(Edit, EachKeyEditsTheTextAndF2SavesIt) {
    const std::string thirty = numbered_lines(30);
    struct Case {
        const char* what;
        std::string file;
        std::vector<Key> keys;
        std::string saved;
    };
    const Case cases[] = {
        {"typing at End", "abc\r\n", {end, typed('d'), typed('!'), f2}, "abcd!\r\n"},
        {"Left", "abc\r\n", {end, left, typed('X'), f2}, "abXc\r\n"},
        {"Home", "abc\r\n", {right, right, home, typed('X'), f2}, "Xabc\r\n"},
        {"Backspace", "abc\r\n", {right, right, backspace, f2}, "ac\r\n"},
        {"Delete", "abc\r\n", {right, del, f2}, "ac\r\n"},
        {"Enter splits the line", "abc\r\n", {right, enter, f2}, "a\r\nbc\r\n"},
        {"Backspace at column 1 joins", "a\r\nbc\r\n", {down, backspace, f2}, "abc\r\n"},
        {"Delete at the end joins", "a\r\nbc\r\n", {end, del, f2}, "abc\r\n"},
        {"Down keeps the column past a short line",
         "abc\r\nd\r\nefgh\r\n",
         {end, down, down, typed('X'), f2},
         "abc\r\nd\r\nefgXh\r\n"},
        {"Up", "abc\r\nde\r\n", {down, end, up, typed('X'), f2}, "abXc\r\nde\r\n"},
        {"Ctrl-End, Ctrl-Home",
         "a\r\nb\r\n",
         {ctrl_end, typed('Y'), ctrl_home, typed('X'), f2},
         "Xa\r\nb\r\nY"},
        {"Page Down, to the last line",
         thirty,
         {page_down, page_down, typed('X'), f2},
         thirty + "X"},
        {"Page Down, Page Up",
         thirty,
         {page_down, page_down, page_up, typed('X'), f2},
         numbered_lines(6) + "X" + thirty.substr(numbered_lines(6).size())},
        {"Left at the start, Right at the end",
         "ab",
         {left, typed('<'), ctrl_end, right, typed('>'), f2},
         "<ab>"},
        {"line ends of every kind, Ctrl-Z ending the file",
         "a\nb\rc\r\nd\x1Aignored",
         {f2},
         "a\r\nb\r\nc\r\nd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Edited run = edit_file(c.file.c_str(), c.keys);
        // No case types Esc, so the editor must still be open when the script runs out; a run that
        // ended by itself would be an error even with the right bytes saved.
        EXPECT_TRUE(run.result.stuck) << "still editing, waiting for the next key";
        EXPECT_EQ(read_file(run.drive / "NOTES.TXT"), c.saved);
    }
}

TEST(Edit, ShowsTheTextAndAStatusBarWithTheNameTheCursorsPlaceAndAChangeMark) {
    const char* const notes = "Shopping\r\n\tbread\r\nmilk\r\n";
    const Edited changed = edit_file(notes, {down, down, end, typed('s')});
    // The tab is a byte like the others here: it takes one cell and shows as its glyph, with no
    // widening to a tab stop.
    EXPECT_SCREEN(crop(changed.result.screen, 1, 1, 12, 5), "Shopping    \n"
                                                            "○bread      \n"
                                                            "milks       \n"
                                                            "            \n"
                                                            "            ");
    EXPECT_SCREEN(
        row(changed.result.screen, 25),
        " NOTES.TXT *                             Line 3, Col 6        F2 Save  Esc Quit ");
    // Row 24 still has the colours of the text and row 25 those of the bar, which pins the border
    // between them.
    EXPECT_SCREEN(attribute_crop(changed.result.screen, 1, 24, 3, 25, {{0x17, 't'}, {0x30, 's'}}),
                  "ttt\n"
                  "sss");
    EXPECT_EQ(changed.result.screen.cursor_column, 6);
    EXPECT_EQ(changed.result.screen.cursor_row, 3);

    // The same edit followed by F2: the star after the name must go, and "Saved" must appear in
    // the middle of the bar.
    const Edited saved = edit_file(notes, {down, down, end, typed('s'), f2});
    EXPECT_SCREEN(crop(saved.result.screen, 1, 25, 48, 25),
                  " NOTES.TXT          Saved                Line 3,");
}

TEST(Edit, TheViewFollowsTheCursorDownAPageAndPastTheRightEdge) {
    // 100 characters with different ends, so a crop tells which end of the line is in view.
    const std::string long_line = "<" + std::string(98, '-') + ">";
    const Edited paged = edit_file(numbered_lines(40).c_str(), {page_down, down, down});
    EXPECT_SCREEN(crop(paged.result.screen, 1, 1, 8, 3), "line 25 \n"
                                                         "line 26 \n"
                                                         "line 27 ");
    EXPECT_SCREEN(crop(paged.result.screen, 1, 16, 8, 18), "line 40 \n"
                                                           "        \n"
                                                           "        ");
    EXPECT_SCREEN(crop(paged.result.screen, 41, 25, 55, 25), " Line 27, Col 1");
    EXPECT_EQ(paged.result.screen.cursor_row, 3);

    // End puts the cursor at column 101, one past the text. To show that in screen column 80 the
    // view must start at column 101 - 79 = 22. The shift holds for the whole view, so "short",
    // which ends at column 5, is out of sight on row 2.
    const Edited sideways = edit_file((long_line + "\r\nshort\r\n").c_str(), {end});
    // Columns 22-100 of the line, the cursor after them in the last column.
    EXPECT_SCREEN(crop(sideways.result.screen, 77, 1, 80, 2), "--> \n"
                                                              "    ");
    EXPECT_SCREEN(crop(sideways.result.screen, 1, 1, 3, 1), "---");
    EXPECT_EQ(sideways.result.screen.cursor_column, 80);
    // Home must bring the view back to column 1, and with it the start of both lines.
    const Edited back = edit_file((long_line + "\r\nshort\r\n").c_str(), {end, home});
    EXPECT_SCREEN(crop(back.result.screen, 1, 1, 3, 2), "<--\n"
                                                        "sho");
}

TEST(Edit, EscEndsAtOnceWithoutChangesAndAsksFirstWithThem) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        bool ended;
        std::string saved;
    };
    // In the last case the second Esc answers the question, not the text: the editor stays open
    // until the keys run out, and the file keeps its old bytes because nothing was saved.
    const Case cases[] = {
        {"no changes", {esc}, true, "abc\r\n"},
        {"N: without saving", {typed('X'), esc, typed('n')}, true, "abc\r\n"},
        {"Y: saved first", {typed('X'), esc, typed('Y')}, true, "Xabc\r\n"},
        {"Esc: back to the text", {typed('X'), esc, typed('q'), esc}, false, "abc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Edited run = edit_file("abc\r\n", c.keys);
        EXPECT_EQ(run.result.ended, c.ended);
        // A run that is still editing has not come to an exit code of its own, so the code is
        // compared only for runs that ended.
        if (c.ended) {
            EXPECT_EQ(run.result.exit_code, 0);
        }
        EXPECT_EQ(read_file(run.drive / "NOTES.TXT"), c.saved);
    }
    // The keys run out at the question, so the screen is caught while it is being asked.
    const Edited asking = edit_file("abc\r\n", {typed('X'), esc});
    EXPECT_SCREEN(
        row(asking.result.screen, 25),
        " Save the changes? Y: save and end, N: end without saving, Esc: go on           ");
    const Edited ended = edit_file("abc\r\n", {esc});
    EXPECT_SCREEN(crop(ended.result.screen, 1, 1, 4, 1), "    ") << "the screen cleared";
}

TEST(Edit, ANewFileIsMadeAtTheFirstSave) {
    // A null file leaves the drive empty: NOTES.TXT is only a name on the command line until F2.
    const Edited named = edit_file(nullptr, {typed('h'), typed('i'), enter, f2});
    EXPECT_EQ(read_file(named.drive / "NOTES.TXT"), "hi\r\n");
    // Column 12 is where the star of unsaved changes would be; it must be blank after the save.
    EXPECT_SCREEN(crop(named.result.screen, 1, 25, 12, 25), " NOTES.TXT  ");
    // The empty braces replace the default argument, so the editor starts without a file name and
    // falls back on UNTITLED.TXT.
    const Edited unnamed = edit_file(nullptr, {typed('h'), f2}, {});
    EXPECT_EQ(read_file(unnamed.drive / "UNTITLED.TXT"), "h");
}

TEST(Edit, ASaveThatFailsSaysSoAndKeepsTheChanges) {
    // The drive is read-only for the program alone; the test has written NOTES.TXT before the run
    // starts.
    const Edited run = edit_file("abc\r\n", {typed('X'), f2}, {"NOTES.TXT"}, true);
    EXPECT_TRUE(run.result.stuck);
    // The star must stay beside the error, since the typed X is still not on the disk.
    EXPECT_SCREEN(crop(run.result.screen, 1, 25, 40, 25),
                  " NOTES.TXT *        Not saved: error 150");
    EXPECT_EQ(read_file(run.drive / "NOTES.TXT"), "abc\r\n");
}

TEST(Edit, AFileThatCannotBeOpenedOrDoesNotFitEndsInTheReport) {
    struct Case {
        const char* what;
        std::string name;
        int exit_code;
        // The crop is 15 columns wide, so short reports are padded to that width and the DOS
        // errors stop after "at ", leaving out what follows.
        std::string report; // row 11 from column 11
    };
    const Case cases[] = {
        {"a directory", "SUB", 5, "DOS Error 5 at "},
        {"a directory that is not there", "NONE\\NOTES.TXT", 3, "DOS Error 3 at "},
        {"too big", "BIG.TXT", 1, "Exit Code = 1  "},
        {"no drive at all", "NOTES.TXT", 152, "Critical Error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets the same drive, with the directory SUB and a file of 40000 bytes, and
        // differs only in the name it asks for.
        const fs::path drive = fresh_drive();
        fs::create_directory(drive / "SUB");
        write_file(drive / "BIG.TXT", std::string(40000, 'x'));
        Options options;
        options.keys = {typed(key_enter)};
        options.arguments = {c.name};
        // The case with exit code 152 is the one meant to run without a drive, so its option stays
        // unset.
        if (c.exit_code != 152) options.drive = drive.string();
        const Result result = textscreen::headless::run(edit, options);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_SCREEN(crop(result.screen, 11, 11, 25, 11), c.report);
    }
    Options options;
    options.arguments = {"BIG.TXT"};
    options.drive = fresh_drive().string();
    // The line end counts as text: 32768 characters and CR LF make 32770 bytes, two more than fit.
    write_file(options.drive + "/BIG.TXT", std::string(32768, 'x') + "\r\n");
    const Result big = textscreen::headless::run(edit, options);
    EXPECT_SCREEN(crop(big.screen, 11, 12, 69, 12),
                  "BIG.TXT does not fit: the editor holds 32768 bytes of text.");
    // The same options are used again with the file cut to exactly the limit; the editor must now
    // open it and wait for a key.
    write_file(options.drive + "/BIG.TXT", std::string(32768, 'x'));
    EXPECT_TRUE(textscreen::headless::run(edit, options).stuck) << "32768 bytes fit";
}

} // namespace
