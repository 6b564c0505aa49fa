// The run time's files (files.h) on the host's drive C:: text files written
// with the write statements' items and read back by lines, characters and
// numbers across buffer edges; files of bytes in blocks; names, directories
// and listings; the errors each gives in io_result; and the open files
// flushed and closed at every ending. What a program read is shown on its
// screen; what it wrote is read from the drive's directory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "console.h"
#include "files.h"
#include "harness.h"
#include "machine.h"
#include "runtime.h"
#include "screen_program.h"

using namespace harness;
namespace fs = std::filesystem;

namespace {

// A picture of rows, each padded with blanks to `width` characters.
std::string rows_of(std::initializer_list<std::string> rows, size_t width = 20) {
    // A row must be no wider than `width`: the padding is an unsigned difference, which would wrap
    // round to a huge count. The test for an empty picture works as a test for the first row
    // because even an empty row has been padded to `width` blanks.
    std::string picture;
    for (const std::string& row : rows) {
        if (!picture.empty()) picture += '\n';
        size_t characters = 0;
        // Counts characters, not bytes: in UTF-8 a byte of the form 10xxxxxx continues a
        // character. "[a^b░^]" is 9 bytes but 7 characters, so at width 20 it gets 13 blanks.
        for (const char c : row) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
        picture += row + std::string(width - characters, ' ');
    }
    return picture;
}

// The rows from the screen's top left corner. The width here and in rows_of must be the same, or
// the two pictures can't match.
Picture top_rows(const PcState& state, int rows, int width = 20) {
    return crop(state, 1, 1, width, rows);
}

// Each line of a text file as the program read it, in brackets a row
// (control characters as '^'), then "end", or the error that ended it.
template <uint8_t Capacity> void show_lines(TextFile& file) {
    ShortString<Capacity> line{};
    // An error ends this loop too, since text_end_of_file answers true while io_result holds one.
    // Without that, a failing read would repeat for ever.
    while (!text_end_of_file(file)) {
        text_read_line(file, line);
        // The eight-bit index can't wrap round: the length is at most 255, and the loop stops when
        // the index gets there.
        for (uint8_t i = 0; i < line.length; ++i)
            if (line.text[i] < 0x20) line.text[i] = '^';
        console_write_line('[', line, ']');
    }
    if (io_result == 0)
        console_write_line("end");
    else
        console_write_line("error ", io_result);
}

uint16_t current_buffer; // the buffer a case reads through (0: the record's own)
bool current_short;      // into a ShortString<8>

// Reads LINES.TXT with the buffer and line capacity the test has put in the two variables above,
// since a program run this way takes no arguments. `current_buffer` must not be more than the 16
// bytes of `buffer`.
void read_lines_program() {
    start_up();
    static TextFile file;
    static uint8_t buffer[16];
    text_assign(file, "LINES.TXT");
    // Set between naming the file and opening it, so that the first bytes read already go through
    // the chosen buffer.
    text_set_buffer(file, buffer, current_buffer);
    text_open_read(file);
    check_io_result();
    if (current_short)
        show_lines<8>(file);
    else
        show_lines<255>(file);
}

// Each case gives a file's bytes and the screen they must lead to. The screen has to be the same
// at every buffer size, so a reader that loses a CR, an LF or a Ctrl-Z at a buffer's edge fails in
// at least one of the runs.
TEST(TextFiles, LinesEndInCrLfLfOrCrAloneAndTheFileAtItsEndOrACtrlZ) {
    struct Case {
        const char* name;
        std::string bytes;
        bool short_line;
        std::string screen;
    };
    // In "empty lines" the two CR LF pairs and the lone LF end three lines, and the x makes a
    // fourth. Where a screen has "" as its last row, that row is compared too, so anything printed
    // after "end" is noticed.
    const Case cases[] = {
        {"crlf", "one\r\ntwo\r\n", false, rows_of({"[one]", "[two]", "end", ""})},
        {"lf and cr alone", "one\ntwo\rthree", false,
         rows_of({"[one]", "[two]", "[three]", "end"})},
        {"empty lines", "\r\n\r\n\nx", false, rows_of({"[]", "[]", "[]", "[x]", "end"})},
        {"no line end at the end", "last", false, rows_of({"[last]", "end", ""})},
        {"a ctrl-z ends it", "one\r\ntwo\x1Ahidden\r\n", false,
         rows_of({"[one]", "[two]", "end", ""})},
        {"a ctrl-z first",
         "\x1A"
         "one\r\n",
         false, rows_of({"end", ""})},
        {"empty", "", false, rows_of({"end", ""})},
        {"tabs and bytes kept", "a\tb\xB0\x01", false, rows_of({"[a^b░^]", "end", ""})},
        {"cut at the capacity, the rest skipped", "0123456789abc\r\nnext\r\n", true,
         rows_of({"[01234567]", "[next]", "end", ""})},
    };
    for (const Case& c : cases) {
        // With 1 byte a CR and its LF are never in the buffer together. With 3, "one\r\ntwo" is
        // read as "one", "\r\nt", "wo", so a line's text and its end come from different fills.
        for (const int buffer : {0, 1, 3, 16}) { // the record's own, and lines across edges
            TemporaryDrive drive;
            drive.put("LINES.TXT", c.bytes);
            current_buffer = static_cast<uint16_t>(buffer);
            current_short = c.short_line;
            const auto result = run(read_lines_program, drive.setup());
            const int rows =
                static_cast<int>(std::count(c.screen.begin(), c.screen.end(), '\n')) + 1;
            EXPECT_SCREEN(top_rows(*result.state, rows), c.screen)
                << c.name << ", buffer " << buffer;
        }
    }
}

// Every text file a program can have open at once (its 20 handles less the
// five standard ones), more than the machine's buffers: the later ones
// write through their records' own. Lines written to each in turn, read
// back in turn after every close.
constexpr int most_text_files = 15;

// The text names both its file and its line, so a line that lands in another file or out of order
// can't pass for the right one. The program writes and checks with it, and the test builds the
// expected files from it.
std::string numbered_line(int file, int line) {
    return "file " + std::to_string(file) + " line " + std::to_string(line);
}

// Writes all the files, closes them, then reads them back, and shows only the number of wrong
// lines and the last io_result. Errors need no check on the way: the first one stands until it is
// taken.
void many_files_program() {
    start_up();
    static TextFile files[most_text_files];
    for (int f = 0; f < most_text_files; ++f) {
        const std::string name = "F" + std::to_string(f) + ".TXT";
        text_assign(files[f], name.c_str());
        text_create(files[f]);
    }
    // One line to each file in turn, so that all the buffers are partly filled at the same time. A
    // file with a one-digit number gets 10 lines of 15 bytes, 90 of 16 and 300 of 17, CR LF
    // included: 6690 bytes.
    for (int line = 0; line < 400; ++line)
        for (int f = 0; f < most_text_files; ++f)
            text_write_line(files[f], numbered_line(f, line).c_str());
    for (TextFile& file : files) text_close(file);
    // The names given before the files were made still hold after the close, so no second
    // text_assign is needed.
    for (TextFile& file : files) text_open_read(file);
    int wrong = 0;
    String255 read{};
    for (int line = 0; line < 400; ++line)
        for (int f = 0; f < most_text_files; ++f) {
            text_read_line(files[f], read);
            // The string is built from the length, not up to a zero byte, so leftovers of a longer
            // line read before are not compared.
            wrong += std::string(reinterpret_cast<const char*>(read.text), read.length) !=
                     numbered_line(f, line);
        }
    console_write_line("wrong ", wrong, " error ", io_result);
}

TEST(TextFiles, EveryFileOpenAtOnceKeepsItsBytesPastTheMachinesBuffers) {
    // With as many machine buffers as files, no file would have to use its record's own, and the
    // run would show nothing about that path. The test stops here then.
    ASSERT_LT(machine_text_buffers().count, most_text_files);
    TemporaryDrive drive;
    const auto result = run(many_files_program, drive.setup());
    EXPECT_SCREEN(top_rows(*result.state, 1), rows_of({"wrong 0 error 0"}));
    // The files are also compared from the host's side. A mistake that the writing and the reading
    // share, such as a wrong line end, would cancel out in the program's own count.
    for (int f = 0; f < most_text_files; ++f) {
        std::string expected;
        for (int line = 0; line < 400; ++line) expected += numbered_line(f, line) + "\r\n";
        EXPECT_EQ(drive.get("F" + std::to_string(f) + ".TXT"), expected) << f;
    }
}

uint16_t write_buffer; // the buffer a writing case writes through (0: the record's own)

void write_items_program() {
    start_up();
    static TextFile file;
    static uint8_t buffer[16];
    text_assign(file, "OUT.TXT");
    text_set_buffer(file, buffer, write_buffer);
    text_create(file);
    // Eight-bit integers are written as numbers and only a char as a character, so uint8_t{200}
    // gives three digits. ~0ull is the largest 64-bit value, with 20 digits.
    text_write_line(file, "n=", int16_t{-7}, ' ', ~0ull, ' ', int8_t{-128}, ' ', uint8_t{200});
    // The width is a minimum: 42 in 5 places gets three blanks before it, while -3 in 1 place is
    // written whole.
    text_write_line(file, true, ' ', false, '|', right_aligned(42, 5), '|', right_aligned(-3, 1));
    // Here too the width is only a minimum. The int16_t -1 gives the four digits of its own 16
    // bits, FFFF, though 2 were asked for; 0xAB is filled up with zeros to 00AB; without a width 0
    // is one digit.
    text_write_line(file, hexadecimal(int16_t{-1}, 2), ' ', hexadecimal(0xAB, 4), ' ',
                    hexadecimal(uint8_t{0}));
    const ShortString<5> name = short_text("short");
    const char* none = nullptr;
    // `name` fills its capacity of 5, and the Text takes 2 of the 3 characters. The null pointer
    // and the empty string add nothing, so with the 'c' after it the line is "short stdxyc".
    text_write(file, name, std::string(" std"), Text("xyz", 2), none, "");
    text_write(file, 'c');
    text_write_line(file);
    // Longer than a ShortString can hold and many times the 16-byte buffer, so one item has to go
    // out in several pieces.
    text_write_line(file, std::string(600, '='));
    text_close(file);
    // The exit code carries the first error of all the calls above, the close included, as none of
    // them takes it.
    halt_program(static_cast<int16_t>(io_result));
}

TEST(TextFiles, WriteTheWriteStatementsItemsWithCrLfLineEnds) {
    for (const int buffer : {0, 1, 16}) {
        TemporaryDrive drive;
        write_buffer = static_cast<uint16_t>(buffer);
        const auto result = run(write_items_program, drive.setup());
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(drive.get("OUT.TXT"), "n=-7 18446744073709551615 -128 200\r\n"
                                        "true false|   42|-3\r\n"
                                        "FFFF 00AB 0\r\n"
                                        "short stdxyc\r\n" +
                                            std::string(600, '=') + "\r\n")
            << "buffer " << buffer;
    }
}

// The number a case reads, and the type it reads it as.
std::string number_text;
int number_type;

template <typename Number> void show_number(TextFile& file) {
    // Starts at 1 so that the 0 shown beside an error is seen to come from the read, not from the
    // variable's first value.
    Number value = 1;
    text_read_number(file, value);
    // Taken before the rest is read: while an error stands, text_end_of_file answers true and the
    // rest of the line would not be shown.
    const uint16_t result = take_io_result();
    String255 rest{};
    // Shows where the number's read stopped. text_read leaves a line end alone, so after
    // "+5\r\nline" the rest is empty, not "line".
    if (!text_end_of_file(file)) text_read(file, rest);
    console_write(value, ' ', result, " [", rest, ']');
}

void read_number_program() {
    start_up();
    static TextFile file;
    text_assign(file, "NUMBER.TXT");
    text_open_read(file);
    check_io_result();
    // The type decides the range checked, so each width and sign needs its own instance. A value
    // not listed here prints nothing.
    switch (number_type) {
    case 8: show_number<int8_t>(file); break;
    case -8: show_number<uint8_t>(file); break;
    case 16: show_number<int16_t>(file); break;
    case -16: show_number<uint16_t>(file); break;
    case 32: show_number<int32_t>(file); break;
    case 64: show_number<int64_t>(file); break;
    case -64: show_number<uint64_t>(file); break;
    }
}

TEST(TextFiles, ReadNumbersInDecimalAfterBlanksAndLineEndsInTheirTypesRange) {
    struct Case {
        std::string text;
        int type; // bits, negative for unsigned
        const char* screen;
    };
    // The limits come in pairs, the last value that fits and the first that doesn't: 127 and 128
    // for int8_t, or 18446744073709551615 and one more for uint64_t. Leading zeros don't count
    // towards the size. The literal "7\x1A" is apart from "9" because a hexadecimal escape takes
    // all the hexadecimal digits that follow it.
    const Case cases[] = {
        {"42", 16, "42 0 []"},
        {"  \r\n\t-7 next", 16, "-7 0 [ next]"}, // what follows the number stays
        {"+5\r\nline", -8, "5 0 []"},            // the line end stays too
        {"0000000000000000000000042", 32, "42 0 []"},
        {"-128", 8, "-128 0 []"},
        {"127", 8, "127 0 []"},
        {"128", 8, "0 106 []"},
        {"-129", 8, "0 106 []"},
        {"255", -8, "255 0 []"},
        {"256", -8, "0 106 []"},
        {"-0", -16, "0 0 []"},
        {"-1", -16, "0 106 []"},
        {"18446744073709551615", -64, "18446744073709551615 0 []"},
        {"18446744073709551616", -64, "0 106 []"},
        {"99999999999999999999", -64, "0 106 []"},
        {"-9223372036854775808", 64, "-9223372036854775808 0 []"},
        {"9223372036854775808", 64, "0 106 []"},
        {"12abc def", 32, "0 106 [ def]"}, // the whole word is taken
        {"-", 32, "0 106 []"},
        {"+-1", 32, "0 106 []"},
        {"1-", 32, "0 106 []"},
        {"0x10", 32, "0 106 []"},
        {"7\x1A"
         "9",
         32, "7 0 []"}, // a Ctrl-Z ends the file
        {"", 32, "0 100 []"},
        {" \r\n\t \r\n", 32, "0 100 []"},
    };
    for (const Case& c : cases) {
        TemporaryDrive drive;
        drive.put("NUMBER.TXT", c.text);
        number_type = c.type;
        const auto result = run(read_number_program, drive.setup());
        const std::string screen = c.screen;
        // One cell more than the expected text is compared and must be blank. Otherwise a screen
        // that goes on after the text, with a few characters too many, would pass.
        EXPECT_SCREEN(crop(*result.state, 1, 1, static_cast<int>(screen.size()) + 1, 1),
                      screen + " ")
            << c.text;
    }
}

TEST(TextFiles, ReadCharactersLineEndsIncludedAndTextsThatLeaveTheRestOfTheLine) {
    TemporaryDrive drive;
    drive.put("CHARS.TXT", "ab\r\nc\n"
                           "abcdef\r\nxy");
    const auto result = run(
        [] {
            start_up();
            static TextFile file;
            text_assign(file, "CHARS.TXT");
            text_open_read(file);
            for (int i = 0; i < 6; ++i) {
                // Asked before the read, as it tells of the character still to come. It is true
                // before the CR and again before the LF, so the pair shows as T0D T0A.
                const bool line_end = text_end_of_line(file);
                const char c = text_read_char(file);
                console_write(line_end ? 'T' : 'F', hexadecimal(static_cast<uint8_t>(c), 2), ' ');
            }
            const uint16_t after_chars = io_result;
            console_write_line(after_chars);
            ShortString<4> part{};
            // With a capacity of 4, "abcdef" comes as "abcd" and "ef". The third read finds the
            // line end, gives an empty text and does not move on, however often it is repeated.
            for (int i = 0; i < 3; ++i) {
                text_read(file, part);
                console_write('[', part, ']');
            }
            text_read_line(file, part); // the line end the reads left
            console_write('[', part, ']');
            // "xy" has no line end after it. It is still a whole line without an error, and only
            // the next read gives 100.
            text_read_line(file, part);
            console_write('[', part, ']', text_end_of_file(file));
            text_read_line(file, part);
            console_write(' ', io_result);
        },
        drive.setup());
    EXPECT_SCREEN(crop(*result.state, 1, 1, 40, 2), "F61 F62 T0D T0A F63 T0A 0               \n"
                                                    "[abcd][ef][][][xy]true 100              ");
}

// What a case does, and the io_result it leaves.
struct ErrorCase {
    const char* name;
    void (*operation)();
    uint16_t io_result;
};

TextFile text_file;
File data_file;
uint8_t bytes[8];
size_t done;
String255 line_read;

// A.TXT made, holding "abc".
void make_a() {
    // A record of its own, so that text_file and data_file stay as new for the case that calls
    // this. It is closed before the case opens A.TXT through data_file.
    static TextFile made;
    text_assign(made, "A.TXT");
    text_create(made);
    text_write(made, "abc");
    text_close(made);
}

// `how` is the opening to use: text_create, text_open_read or text_append. Both steps leave their
// errors in io_result for the caller.
void open_text(const char* name, void (*how)(TextFile&)) {
    text_assign(text_file, name);
    how(text_file);
}

// The operations share the records above because a lambda used as a plain function pointer can't
// capture. As the first error stands, the number expected is that of the first step to fail; the
// steps that lead up to it must leave none.
const ErrorCase error_cases[] = {
    {"a text file never named", [] { text_open_read(text_file); }, 102},
    {"a write to one never named", [] { text_write(text_file, 1); }, 102},
    {"a file of bytes never named", [] { file_read(data_file, bytes, 1); }, 102},
    {"a record of garbage",
     [] {
         // A mode that is none of the known ones counts as a file never named. Even the close has
         // to check it before it uses anything else in the record.
         text_file.record.mode = 0x1234;
         text_close(text_file);
     },
     102},
    {"named, not opened",
     [] {
         text_assign(text_file, "A.TXT");
         text_read_line(text_file, line_read);
     },
     103},
    {"closed twice",
     [] {
         open_text("A.TXT", text_create);
         text_close(text_file);
         text_close(text_file);
     },
     103},
    {"a seek in a closed file",
     [] {
         file_assign(data_file, "A.TXT");
         file_seek(data_file, 0);
     },
     103},
    {"a read of a text file made for writing",
     [] {
         open_text("A.TXT", text_create);
         text_read_char(text_file);
     },
     104},
    {"end of file of one made for writing",
     [] {
         open_text("A.TXT", text_create);
         text_end_of_file(text_file);
     },
     104},
    {"a read of a file opened to write",
     [] {
         make_a();
         file_assign(data_file, "A.TXT");
         file_open(data_file, open_write);
         file_read(data_file, bytes, 1);
     },
     104},
    {"a write to a text file opened to read",
     [] {
         open_text("A.TXT", text_create);
         // Opens the same record again with no close between. This must leave no error, as it
         // would hide the 105 of the write.
         open_text("A.TXT", text_open_read);
         text_write_line(text_file, "no");
     },
     105},
    {"a write to a file opened to read",
     [] {
         make_a();
         file_assign(data_file, "A.TXT");
         file_open(data_file, open_read);
         file_write(data_file, bytes, 1);
     },
     105},
    {"a truncation of a file opened to read",
     [] {
         make_a();
         file_assign(data_file, "A.TXT");
         file_open(data_file, open_read);
         file_truncate(data_file);
     },
     105},
    {"a missing file", [] { open_text("MISSING.TXT", text_open_read); }, 2},
    {"an append to a missing file", [] { open_text("MISSING.TXT", text_append); }, 2},
    {"a missing file of bytes",
     [] {
         file_assign(data_file, "MISSING.DAT");
         file_open(data_file);
     },
     2},
    {"a missing directory", [] { open_text("NODIR\\A.TXT", text_create); }, 3},
    {"a name longer than a record's",
     [] {
         text_assign(text_file, std::string(80, 'A'));
         text_create(text_file);
     },
     3},
    {"a name with a NUL inside",
     [] {
         // The length of 7 takes in the NUL and the B. Given as a plain C string the name would
         // end at "A.TXT" and the file would be made without an error.
         text_assign(text_file, Text("A.TXT\0B", 7));
         text_create(text_file);
     },
     3},
    {"an access code DOS has none of",
     [] {
         file_assign(data_file, "A.TXT");
         file_open(data_file, 7);
     },
     12},
    {"a line past the end",
     [] {
         open_text("A.TXT", text_create);
         open_text("A.TXT", text_open_read);
         text_read_line(text_file, line_read);
     },
     100},
    {"a character past the end",
     [] {
         open_text("A.TXT", text_create);
         open_text("A.TXT", text_open_read);
         text_read_char(text_file);
     },
     100},
    {"a block past the end",
     [] {
         file_assign(data_file, "A.TXT");
         file_create(data_file);
         file_write(data_file, bytes, 3);
         // From position 1 only 2 of the 3 bytes are left. Without a place for the count, a block
         // that comes back short is an error.
         file_seek(data_file, 1);
         file_read(data_file, bytes, 3);
     },
     100},
    {"a block past the end, with the count read",
     [] {
         file_assign(data_file, "A.TXT");
         file_create(data_file);
         file_write(data_file, bytes, 3);
         file_seek(data_file, 1);
         // The same short read, but with a place for the count: it is no error now, and the caller
         // has to compare the count, here 2, with what it asked for.
         file_read(data_file, bytes, 3, &done);
         if (done != 2) halt_program(1);
     },
     0},
    {"a missing file deleted", [] { delete_file("MISSING.TXT"); }, 2},
    {"a missing directory removed", [] { remove_directory("NODIR"); }, 3},
    {"a rename onto a file there",
     [] {
         open_text("A.TXT", text_create);
         open_text("B.TXT", text_create);
         text_close(text_file);
         rename_file("A.TXT", "B.TXT");
     },
     5},
};

// One number for each case, at the same index as in error_cases, for the test to compare once the
// run has ended.
struct ErrorsSeen {
    uint16_t io_result[std::size(error_cases)];
};

TEST(FileErrors, EachOperationLeavesItsErrorInIoResult) {
    TemporaryDrive drive;
    const auto result = run<ErrorsSeen>(
        [](ErrorsSeen& seen) {
            start_up();
            for (size_t i = 0; i < std::size(error_cases); ++i) {
                // The first cases need a record that was never named, and a mode left by the case
                // before would change the error that later ones get.
                text_file = TextFile{};
                data_file = File{};
                error_cases[i].operation();
                // Kept before the clean-up, whose own calls can leave errors.
                seen.io_result[i] = take_io_result();
                text_close(text_file);
                file_close(data_file);
                delete_file("A.TXT");
                delete_file("B.TXT");
                io_result = 0; // what the clean-up met
            }
        },
        drive.setup());
    for (size_t i = 0; i < std::size(error_cases); ++i)
        EXPECT_EQ(result.seen.io_result[i], error_cases[i].io_result) << error_cases[i].name;
}

TEST(TextFiles, AppendWritesAtTheEndOrAtACtrlZInTheLast128Bytes) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    // Both files are 300 bytes long, so their last 128 begin at offset 172. The Ctrl-Z at offset
    // 10 lies before that and stays as data; the one at 200 lies within, and the append cuts the
    // file there, dropping the 99 bytes after it.
    const std::string early = std::string(10, 'a') + "\x1A" + std::string(289, 'b');
    const std::string late = std::string(200, 'a') + "\x1A" + std::string(99, 'b');
    const Case cases[] = {
        {"empty", "", "new\r\n"},
        {"a line", "old\r\n", "old\r\nnew\r\n"},
        {"no line end", "old", "oldnew\r\n"},
        {"a ctrl-z at the end", "old\r\n\x1A", "old\r\nnew\r\n"},
        {"a ctrl-z in the last 128 bytes", late, std::string(200, 'a') + "new\r\n"},
        {"a ctrl-z before them", early, early + "new\r\n"},
    };
    for (const Case& c : cases) {
        TemporaryDrive drive;
        drive.put("LOG.TXT", c.before);
        const auto result = run(
            [] {
                start_up();
                static TextFile file;
                text_assign(file, "LOG.TXT");
                text_append(file);
                text_write_line(file, "new");
                text_close(file);
                halt_program(static_cast<int16_t>(io_result));
            },
            drive.setup());
        EXPECT_EQ(result.exit_code, 0) << c.name;
        EXPECT_EQ(drive.get("LOG.TXT"), c.after) << c.name;
    }
}

struct BlocksSeen {
    uint32_t size_written, position_after_read, size_cut, size_extended;
    bool end_in_middle, end_at_end;
    size_t read_at_end;
    uint8_t middle[4];
    uint16_t errors; // io_result after each step: any non-zero one ends the run
};

TEST(FilesOfBytes, BlocksReadAndWrittenAtAPositionThatSeeksTruncatesAndExtends) {
    TemporaryDrive drive;
    const auto result = run<BlocksSeen>(
        [](BlocksSeen& seen) {
            start_up();
            static File file;
            static uint8_t block[100000]; // more than one DOS call takes
            // 7 is odd, so the low byte takes all 256 values before it repeats, and a read that is
            // off by a few bytes shows. At 50000 the product is 350000, whose low byte is 48; the
            // next three are 55, 62 and 69.
            for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 7);
            file_assign(file, "DATA.BIN");
            file_create(file);
            file_write(file, block, sizeof block);
            check_io_result();
            seen.size_written = file_size(file);
            file_seek(file, 50000);
            file_read(file, seen.middle, 4);
            seen.position_after_read = file_position(file);
            seen.end_in_middle = file_end_of_file(file);
            file_seek(file, 100000);
            seen.end_at_end = file_end_of_file(file);
            // At the end the count is 0 and there is no error. The buffer is the one that holds
            // the bytes from 50000, and the test compares those after the run, so this read must
            // leave them alone.
            file_read(file, seen.middle, 4, &seen.read_at_end);
            check_io_result();
            file_seek(file, 60000);
            // Cuts at the current position, so the seek before it sets the new size.
            file_truncate(file);
            seen.size_cut = file_size(file);
            file_seek(file, 70000); // past the end: a write fills the gap with zeros
            file_write(file, "!", 1);
            seen.size_extended = file_size(file);
            file_close(file);
            check_io_result();
        },
        drive.setup());
    // A step that failed has ended the run through check_io_result, and what `seen` holds is then
    // not complete enough to compare.
    ASSERT_EQ(result.exit_code, 0) << "io_result";
    EXPECT_EQ(result.seen.size_written, 100000u);
    const uint8_t expected_middle[4] = {uint8_t(50000 * 7), uint8_t(50001 * 7), uint8_t(50002 * 7),
                                        uint8_t(50003 * 7)};
    EXPECT_TRUE(std::equal(expected_middle, expected_middle + 4, result.seen.middle));
    EXPECT_EQ(result.seen.position_after_read, 50004u);
    EXPECT_FALSE(result.seen.end_in_middle);
    EXPECT_TRUE(result.seen.end_at_end);
    EXPECT_EQ(result.seen.read_at_end, 0u);
    EXPECT_EQ(result.seen.size_cut, 60000u);
    EXPECT_EQ(result.seen.size_extended, 70001u);
    const std::string data = drive.get("DATA.BIN");
    ASSERT_EQ(data.size(), 70001u);
    // ASSERT stops at the first wrong byte; EXPECT could report tens of thousands.
    for (size_t i = 0; i < 60000; ++i)
        ASSERT_EQ(static_cast<uint8_t>(data[i]), static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(data.substr(60000), std::string(10000, 0) + "!");
}

TEST(Names, DirectoriesRenamesDeletionsAndAListingWithSizesAndAttributes) {
    TemporaryDrive drive;
    drive.put("OLD.TXT", "12345");
    drive.put("NOTE.DOC", "");
    const auto result = run(
        [] {
            start_up();
            make_directory("SUB");
            // Given in small letters on purpose: the directory is found all the same and shown as
            // C:\SUB.
            change_directory("sub");
            console_write_line(current_directory());
            static TextFile file;
            text_assign(file, "IN.TXT");
            text_create(file);
            text_write(file, "1234567");
            text_close(file);
            // The old name starts at the root, the new one has no directory and so lands in SUB. A
            // rename can move a file between directories.
            rename_file("\\OLD.TXT", "MOVED.TXT"); // into the current directory
            change_directory("..");
            console_write_line(current_directory());
            FileSearch search{};
            // Without the directory attribute only files are listed. The end of the listing must
            // leave io_result at 0, as nothing here takes it before the next find_first, which
            // would do nothing with an error standing.
            for (bool found = find_first(search, "SUB\\*.*"); found; found = find_next(search))
                console_write_line(search.name, ' ', search.size, ' ',
                                   hexadecimal(search.attributes, 2));
            // The attribute adds directories to the plain files; it doesn't pick them out alone.
            // That is why NOTE.DOC is listed beside SUB.
            for (bool found = find_first(search, "*.*", attribute_directory); found;
                 found = find_next(search))
                console_write_line(search.name, ' ', hexadecimal(search.attributes, 2));
            // Each call apart: compilers take a call's arguments in orders of their own.
            const bool none = find_first(search, "*.XYZ");
            console_write_line(none, ' ', take_io_result());
            // No match in a directory that exists is just false, with io_result 0; a directory
            // that doesn't exist is false with error 3.
            const bool nowhere = find_first(search, "NODIR\\*.*");
            console_write_line(nowhere, ' ', take_io_result());
            delete_file("SUB\\IN.TXT");
            console_write(take_io_result());
            remove_directory("SUB"); // not empty
            console_write(' ', take_io_result(), ' ');
            delete_file("SUB\\MOVED.TXT");
            // The one number shown after this covers the deletion too: had that failed, its error
            // would stand and the directory would not be removed.
            remove_directory("SUB");
            console_write(take_io_result());
        },
        drive.setup());
    EXPECT_SCREEN(top_rows(*result.state, 9),
                  rows_of({"C:\\SUB", "C:\\", "IN.TXT 7 20", "MOVED.TXT 5 20", "NOTE.DOC 20",
                           "SUB 10", "false 0", "false 3", "0 5 0"}));
    EXPECT_EQ(fs::exists(fs::path(drive.dir) / "SUB"), false);
    EXPECT_EQ(drive.get("NOTE.DOC"), "");
}

// How a program that leaves its files open ends (its body, as
// SCREEN_PROGRAM_MAIN runs it: a body that returns halts with 0).
void (*current_ending)();
TextFile ending_file;

// Writes 9 lines of 8 bytes, 90 of 9, 900 of 10 and one of 11, together 9893, and leaves the file
// open for the ending. With a buffer of 4096 bytes, for example, a crash would keep the 8192 of
// two full buffers.
void leave_a_file_open() {
    text_assign(ending_file, "LEFT.TXT");
    text_create(ending_file);
    for (int i = 1; i <= 1000; ++i) text_write_line(ending_file, "line ", i);
    current_ending();
}

constexpr int still_waiting = -2; // the run stopped where its program waits for a key

TEST(Endings, FlushAndCloseTheFilesLeftOpenOnEveryEndingButACrash) {
    std::string lines;
    for (int i = 1; i <= 1000; ++i) lines += "line " + std::to_string(i) + "\r\n";
    // A crash loses what the file's buffer (the machine's) held.
    const std::string flushed =
        lines.substr(0, lines.size() / machine_text_buffer_bytes * machine_text_buffer_bytes);
    struct Case {
        const char* name;
        void (*ending)();
        PcSetup setup;
        int exit_code;
        std::string file;
    };
    // Noted at the second poll, serviced at the write after the key.
    const PcSetup break_typed = with_keys({ctrl_break(1), typed(key(' ', 0x39), 2)});
    const Case cases[] = {
        {"the body returns", [] {}, {}, 0, lines},
        {"a halt", [] { halt_program(3); }, {}, 3, lines},
        {"a run-time error, its report waiting for a key",
         [] {
             run_time_error(200, FarAddress{0, 1});
         },
         with_keys({typed(key(' ', 0x39), 1)}), 200, lines},
        // On the disk before the hooks: the report waits for a key that never comes.
        {"a run-time error, its report waiting for ever",
         [] {
             run_time_error(200, FarAddress{0, 1});
         },
         {},
         still_waiting,
         lines},
        {"Ctrl-Break",
         [] {
             // Each pass is one poll of the keyboard, which the keys in break_typed are timed by.
             // Once the blank ends the loop, the write after it is where the break takes effect,
             // with exit code 255.
             while (!console_key_waiting()) {
             }
             console_write("x");
         },
         break_typed, 255, lines},
        {"an exit hook that writes, after the report",
         [] {
             // Static because the hook is a plain function pointer and can't capture a local.
             static ExitHook previous;
             previous = exit_hook;
             // Puts the previous hook back first, so that the chain goes on after this one. The
             // line it writes must reach the disk, so the files have to stay open while hooks run
             // and be flushed once more after them.
             exit_hook = [] {
                 exit_hook = previous;
                 text_write_line(ending_file, "hook ", exit_code);
             };
             halt_program(4);
         },
         {},
         4,
         lines + "hook 4\r\n"},
        {"a crash", [] { std::raise(SIGSEGV); }, {}, -1, flushed},
    };
    for (const Case& c : cases) {
        TemporaryDrive drive;
        PcSetup setup = c.setup;
        setup.drive = drive.dir;
        current_ending = c.ending;
        // Goes through run_screen_program as a real program's main does, since the ending of a
        // body that returns is part of what is tested.
        const HeadlessResult result =
            host::run_headless([] { run_screen_program(leave_a_file_open); }, setup);
        // A run that is still waiting has no exit code to compare; that it stopped in the wait is
        // the result.
        if (c.exit_code == still_waiting)
            EXPECT_TRUE(result.stuck) << c.name;
        else
            EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(drive.get("LEFT.TXT"), c.file) << c.name;
    }
}

TEST(FileErrors, TheFirstErrorStandsAndTheOperationsAfterItDoNothingUntilItIsTaken) {
    TemporaryDrive drive;
    drive.put("KEEP.TXT", "kept");
    const auto result = run(
        [] {
            start_up();
            static TextFile file;
            static FileSearch search;
            text_assign(file, "MISSING.TXT");
            text_open_read(file);         // 2
            text_assign(file, "NEW.TXT"); // named all the same
            text_create(file);            // nothing, as everything after
            text_write_line(file, "lost");
            text_close(file);
            delete_file("KEEP.TXT");
            // True with an error standing, so that a loop reading up to the end of the file stops.
            // find_first says false for the same reason.
            const bool at_end = text_end_of_file(file);
            const bool found = find_first(search, "*.*");
            console_write_line(io_result, ' ', at_end, ' ', found);
            // Gives the error and sets io_result back to 0, from where operations work again.
            // Taken in a statement of its own, as the order in which a call's arguments are worked
            // out is not fixed.
            const uint16_t taken = take_io_result();
            console_write_line(taken, ' ', io_result);
            // Uses the name given while the error stood: naming is the one step here that was not
            // skipped.
            text_create(file); // now done
            text_close(file);
            console_write_line(io_result);
        },
        drive.setup());
    EXPECT_SCREEN(top_rows(*result.state, 3), rows_of({"2 true false", "2 0", "0"}));
    // The deletion came while the error stood, so the file must still be there with its contents.
    EXPECT_EQ(drive.get("KEEP.TXT"), "kept");
    EXPECT_TRUE(fs::exists(fs::path(drive.dir) / "NEW.TXT"));
}

} // namespace
