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
#include "runtime.h"

using namespace harness;
namespace fs = std::filesystem;

namespace {

// A fresh drive directory for the test, the process's own (ctest runs tests side by side).
struct Drive {
    fs::path dir;
    Drive() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("textscreen-files-test-" + std::string(test->name()) +
                                           "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Drive() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    PcSetup setup(bool read_only = false) const {
        PcSetup setup;
        setup.drive = dir;
        setup.drive_read_only = read_only;
        return setup;
    }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A picture of rows, each padded with blanks to `width` characters.
std::string rows_of(std::initializer_list<std::string> rows, size_t width = 20) {
    std::string picture;
    for (const std::string& row : rows) {
        if (!picture.empty()) picture += '\n';
        size_t characters = 0;
        for (const char c : row) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
        picture += row + std::string(width - characters, ' ');
    }
    return picture;
}

Picture top_rows(const PcState& state, int rows, int width = 20) {
    return crop(state, 1, 1, width, rows);
}

// Each line of a text file as the program read it, in brackets a row
// (control characters as '^'), then "end", or the error that ended it.
template <uint8_t Capacity> void show_lines(TextFile& file) {
    ShortString<Capacity> line{};
    while (!text_end_of_file(file)) {
        text_read_line(file, line);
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

void read_lines_program() {
    start_up();
    static TextFile file;
    static uint8_t buffer[16];
    text_assign(file, "LINES.TXT");
    text_set_buffer(file, buffer, current_buffer);
    text_open_read(file);
    check_io_result();
    if (current_short)
        show_lines<8>(file);
    else
        show_lines<255>(file);
}

TEST(TextFiles, LinesEndInCrLfLfOrCrAloneAndTheFileAtItsEndOrACtrlZ) {
    struct Case {
        const char* name;
        std::string bytes;
        bool short_line;
        std::string screen;
    };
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
        for (const int buffer : {0, 1, 3, 16}) { // the record's own, and lines across edges
            Drive drive;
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

uint16_t write_buffer; // the buffer a writing case writes through (0: the record's own)

void write_items_program() {
    start_up();
    static TextFile file;
    static uint8_t buffer[16];
    text_assign(file, "OUT.TXT");
    text_set_buffer(file, buffer, write_buffer);
    text_create(file);
    text_write_line(file, "n=", int16_t{-7}, ' ', ~0ull, ' ', int8_t{-128}, ' ', uint8_t{200});
    text_write_line(file, true, ' ', false, '|', right_aligned(42, 5), '|', right_aligned(-3, 1));
    text_write_line(file, hexadecimal(int16_t{-1}, 2), ' ', hexadecimal(0xAB, 4), ' ',
                    hexadecimal(uint8_t{0}));
    const ShortString<5> name = short_text("short");
    const char* none = nullptr;
    text_write(file, name, std::string(" std"), Text("xyz", 2), none, "");
    text_write(file, 'c');
    text_write_line(file);
    text_write_line(file, std::string(600, '='));
    text_close(file);
    halt_program(static_cast<int16_t>(io_result));
}

TEST(TextFiles, WriteTheWriteStatementsItemsWithCrLfLineEnds) {
    for (const int buffer : {0, 1, 16}) {
        Drive drive;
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
    Number value = 1;
    text_read_number(file, value);
    const uint16_t result = io_result;
    String255 rest{};
    if (!text_end_of_file(file)) text_read(file, rest);
    console_write(value, ' ', result, " [", rest, ']');
}

void read_number_program() {
    start_up();
    static TextFile file;
    text_assign(file, "NUMBER.TXT");
    text_open_read(file);
    check_io_result();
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
        Drive drive;
        drive.put("NUMBER.TXT", c.text);
        number_type = c.type;
        const auto result = run(read_number_program, drive.setup());
        const std::string screen = c.screen;
        EXPECT_SCREEN(crop(*result.state, 1, 1, static_cast<int>(screen.size()) + 1, 1),
                      screen + " ")
            << c.text;
    }
}

TEST(TextFiles, ReadCharactersLineEndsIncludedAndTextsThatLeaveTheRestOfTheLine) {
    Drive drive;
    drive.put("CHARS.TXT", "ab\r\nc\n"
                           "abcdef\r\nxy");
    const auto result = run(
        [] {
            start_up();
            static TextFile file;
            text_assign(file, "CHARS.TXT");
            text_open_read(file);
            for (int i = 0; i < 6; ++i) {
                const bool line_end = text_end_of_line(file);
                const char c = text_read_char(file);
                console_write(line_end ? 'T' : 'F', hexadecimal(static_cast<uint8_t>(c), 2), ' ');
            }
            const uint16_t after_chars = io_result;
            console_write_line(after_chars);
            ShortString<4> part{};
            for (int i = 0; i < 3; ++i) {
                text_read(file, part);
                console_write('[', part, ']');
            }
            text_read_line(file, part); // the line end the reads left
            console_write('[', part, ']');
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
    static TextFile made;
    text_assign(made, "A.TXT");
    text_create(made);
    text_write(made, "abc");
    text_close(made);
}

void open_text(const char* name, void (*how)(TextFile&)) {
    text_assign(text_file, name);
    how(text_file);
}

const ErrorCase error_cases[] = {
    {"a text file never named", [] { text_open_read(text_file); }, 102},
    {"a write to one never named", [] { text_write(text_file, 1); }, 102},
    {"a file of bytes never named", [] { file_read(data_file, bytes, 1); }, 102},
    {"a record of garbage",
     [] {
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

struct ErrorsSeen {
    uint16_t io_result[std::size(error_cases)];
};

TEST(FileErrors, EachOperationLeavesItsErrorInIoResult) {
    Drive drive;
    const auto result = run<ErrorsSeen>(
        [](ErrorsSeen& seen) {
            start_up();
            for (size_t i = 0; i < std::size(error_cases); ++i) {
                text_file = TextFile{};
                data_file = File{};
                error_cases[i].operation();
                seen.io_result[i] = io_result;
                text_close(text_file);
                file_close(data_file);
                delete_file("A.TXT");
                delete_file("B.TXT");
            }
        },
        drive.setup());
    for (size_t i = 0; i < std::size(error_cases); ++i)
        EXPECT_EQ(result.seen.io_result[i], error_cases[i].io_result) << error_cases[i].name;
}

} // namespace
