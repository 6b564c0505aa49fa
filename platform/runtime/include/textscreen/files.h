// Files for programs, over DOS's file services (INT 21h through bios.h), so
// that the same code runs on every machine: text files read a line, a
// character or a number at a time and written with the write statements'
// items; files of bytes read and written in blocks at a position; and
// deleting, renaming, directories and a listing.
//
// A file is a record the program owns (no allocation): a TextFile or a File,
// zero at start (a static one, or `TextFile log{}`), named by text_assign or
// file_assign, then opened, used and closed. A text file's buffer is the
// program's own (text_set_buffer), or else one of the machine's where it
// has them (the host and the web: 4 KiB, while one is free), or else the one
// in its record (text_buffer_bytes). While a file is open its record stays
// where it is and is not copied: the run time keeps the open files in a
// chain through their records.
//
// An operation that fails leaves its error in io_result: DOS's error code as
// DOS answered it (2: the file was not found), or one of the run time's:
//   100 a read past the end      101 a write the disk had no room for
//   102 a file never named       103 a file not open
//   104 not open for reading     105 not open for writing
//   106 a number that is none (or out of its type's range)
//   150 + code: a critical error (a write-protected drive: 150), which the
//       run time's critical-error handler recorded; DOS failed the call.
// The first error stands: while io_result holds one, every operation here
// does nothing (a read gives nothing, text_end_of_file true), until the
// program takes it (take_io_result) or check_io_result turns it into the
// run-time error of that number. Naming a file and giving it a buffer are
// done whatever io_result holds.
//
// At every ending but a crash or a misuse, the open files are flushed before
// the termination chain runs, so that their lines are on the disk whatever
// the exit hooks do (a report that waits for a key), and closed after it, so
// that the hooks may still write to them. Errors then are not reported. (A
// PROGRAM_MAIN procedure that returns ends the process without an ending;
// SCREEN_PROGRAM_MAIN halts with 0 after its body, which is one.)
#pragma once

#include <textscreen/version.h>

#include <textscreen/runtime.h>
#include <textscreen/services.h>
#include <textscreen/short_string.h>
#include <textscreen/write_items.h>

namespace textscreen {

constexpr uint16_t text_buffer_bytes = 512; // the buffer in a text file's record: a sector
constexpr uint8_t file_name_capacity = 79;  // a longer name is not found (error 3)

namespace detail {

// What every file record begins with. mode holds one of the file_mode_
// values; anything else is a record never named.
struct FileRecord {
    FileRecord* next_open; // the chain of open files
    uint16_t mode;
    uint16_t handle;
    bool text;
    bool name_refused; // too long, or a NUL inside
    char name[file_name_capacity + 1];
};
constexpr uint16_t file_mode_closed = 0x5E10;
constexpr uint16_t file_mode_reading = 0x5E11;
constexpr uint16_t file_mode_writing = 0x5E12;
constexpr uint16_t file_mode_both = 0x5E13;

} // namespace detail

struct TextFile {
    detail::FileRecord record;
    uint8_t* given_buffer; // the program's (text_set_buffer) for the next opening, or null
    uint16_t given_size;
    uint8_t* buffer; // this opening's: the given one, the run time's, or own_buffer
    uint16_t size;
    uint16_t position; // reading: the next byte; writing: the bytes held
    uint16_t end;      // reading: the bytes held
    bool at_end;       // reading: the file's end, or a Ctrl-Z, is in the buffer
    uint8_t own_buffer[text_buffer_bytes];
};

struct File {
    detail::FileRecord record;
};

// --- Text files ---
//
// Lines end in CR LF when written; when read, in CR LF, LF or CR alone. A
// Ctrl-Z (1Ah) read is the end of the file, as DOS's text files have it.

// Names the file (closing it first if it is open); no buffer is given again.
void text_assign(TextFile& file, Text name);
// The buffer of the next opening: `size` bytes at `bytes` (null or 0: none
// given, the run time's choice). A bigger one makes fewer DOS calls. Given
// while the file is open, it is a misuse: the program ends as for any misuse.
void text_set_buffer(TextFile& file, uint8_t* bytes, uint16_t size);
// Opens an existing file for reading, from its start.
void text_open_read(TextFile& file);
// Makes the file, or empties the one there, for writing.
void text_create(TextFile& file);
// Opens an existing file for writing at its end (at a Ctrl-Z in its last 128
// bytes, which is cut off).
void text_append(TextFile& file);

// Reading. At the end of the file, a read of anything is 100 (text_end_of_file says so first).
bool text_end_of_file(TextFile& file); // nothing left to read (or a read failed)
bool text_end_of_line(TextFile& file); // a line end next, or the end of the file
// The line's characters up to its end, at most the string's capacity; the
// rest of a longer line is skipped, and the line end.
template <uint8_t Capacity> void text_read_line(TextFile& file, ShortString<Capacity>& line);
// The same, but the line end, and what did not fit, stay for the next read.
template <uint8_t Capacity> void text_read(TextFile& file, ShortString<Capacity>& text);
// The next byte, a line end's CR and LF too. At the end: 1Ah (and 100).
char text_read_char(TextFile& file);
// A number in decimal, with an optional sign, after blanks, tabs and line
// ends; it ends at a blank, a tab, a line end or the end of the file, which
// stay. Anything else, or a number out of the type's range, is 106 (value 0).
template <WriteInteger Number> void text_read_number(TextFile& file, Number& value);

// Writing: the write statements' items (write_items.h), then CR LF for _line.
template <WriteItem... Items> void text_write(TextFile& file, const Items&... items);
template <WriteItem... Items> void text_write_line(TextFile& file, const Items&... items);
// Hands what the buffer holds to DOS (a file open for reading: nothing).
void text_flush(TextFile& file);
// Flushes and closes it; the name stays for another opening.
void text_close(TextFile& file);

// --- Files of bytes ---

// Names the file (closing it first if it is open).
void file_assign(File& file, Text name);
// Opens an existing file with `access` (open_read, open_write or
// open_read_write), at its start.
void file_open(File& file, uint8_t access = open_read_write);
// Makes the file, or empties the one there, for reading and writing.
void file_create(File& file);
// Reads `count` bytes at the position into `bytes`. With `done`, the bytes
// read go there and fewer (at the end) are no error; without, fewer are 100.
void file_read(File& file, void* bytes, size_t count, size_t* done = nullptr);
// Writes `count` bytes at the position, extending the file past its end.
// With `done`, the bytes written go there and fewer (the disk full) are no
// error; without, fewer are 101.
void file_write(File& file, const void* bytes, size_t count, size_t* done = nullptr);
void file_seek(File& file, uint32_t position); // from the start; past the end is allowed
uint32_t file_position(File& file);
uint32_t file_size(File& file);
bool file_end_of_file(File& file); // the position at or past the end
void file_truncate(File& file);    // the file ends at the position
void file_close(File& file);

// --- Names, directories and a listing ---

void delete_file(Text name);
void rename_file(Text from, Text to); // also into another directory
void make_directory(Text name);
void remove_directory(Text name);
void change_directory(Text name);
// The current drive and directory: "C:\" and the path ("C:\GAMES\SAVES").
String255 current_directory();

// One entry of a listing, as find_first and find_next leave it.
struct FileSearch {
    ShortString<12> name; // NAME.EXT
    uint8_t attributes;   // attribute_...
    uint32_t size;
    uint16_t time, date;     // as dos_time and dos_date pack them
    uint8_t area[dta_bytes]; // DOS's own: where find_next goes on from
};
// The first entry that matches `pattern` (wildcards * and ? in its last
// part), with `attributes` adding directories (attribute_directory), hidden
// and system files; then the next. false when there are no more (io_result
// 0), or on an error (io_result: 3, a path not found).
bool find_first(FileSearch& search, Text pattern, uint8_t attributes = 0);
bool find_next(FileSearch& search);

// --- The library's own ---

namespace detail {

uint8_t text_read_into(TextFile& file, uint8_t* text, uint8_t capacity, bool whole_line);
// The number's sign and magnitude, at most `largest` (or `largest_negative`
// for a negative one): else 106, and 0.
unsigned long long text_read_integer(TextFile& file, unsigned long long largest,
                                     unsigned long long largest_negative, bool* negative);
bool text_start_write(TextFile& file); // false: the statement writes nothing
void text_put(void* file, const uint8_t* bytes, size_t count);

template <WriteInteger Number> constexpr unsigned long long largest_of() {
    if constexpr (static_cast<Number>(-1) < static_cast<Number>(0))
        return (1ull << (8 * sizeof(Number) - 1)) - 1;
    else
        return static_cast<unsigned long long>(static_cast<Number>(-1));
}

} // namespace detail

template <uint8_t Capacity> void text_read_line(TextFile& file, ShortString<Capacity>& line) {
    line.length = detail::text_read_into(file, line.text, Capacity, true);
}

template <uint8_t Capacity> void text_read(TextFile& file, ShortString<Capacity>& text) {
    text.length = detail::text_read_into(file, text.text, Capacity, false);
}

template <WriteInteger Number> void text_read_number(TextFile& file, Number& value) {
    constexpr bool is_signed = static_cast<Number>(-1) < static_cast<Number>(0);
    constexpr unsigned long long largest = detail::largest_of<Number>();
    bool negative = false;
    const unsigned long long magnitude =
        detail::text_read_integer(file, largest, is_signed ? largest + 1 : 0, &negative);
    if constexpr (is_signed) {
        // -(m - 1) - 1: the most negative number too, without overflow.
        value = negative && magnitude != 0
                    ? static_cast<Number>(-static_cast<long long>(magnitude - 1) - 1)
                    : static_cast<Number>(magnitude);
    } else {
        value = static_cast<Number>(magnitude);
    }
}

template <WriteItem... Items> void text_write(TextFile& file, const Items&... items) {
    if (!detail::text_start_write(file)) return;
    const detail::WriteSink sink{detail::text_put, &file};
    (detail::write_item(sink, items), ...);
}

template <WriteItem... Items> void text_write_line(TextFile& file, const Items&... items) {
    text_write(file, items..., "\r\n");
}

} // namespace textscreen
