// The run time's files (files.h): text files through a buffer, files of
// bytes, names, directories and listings, each over bios.h's DOS calls with
// the program's bytes crossing through service_data and service_result; and
// the chain of open files that every ending flushes and closes
// (files_internal.h).
#include <textscreen/files.h>

#include "files_internal.h"
#include "machine.h"
#include "runtime_internal.h"
#include <textscreen/bios.h>

namespace textscreen {

using namespace detail;

namespace {

// The module's state: the open files, the last opened first, and the
// machine's text buffers (a bit of `taken` for each one a file holds).
struct State {
    FileRecord* open_files;
    MachineTextBuffers buffers;
    uint32_t taken;
};
State state;

constexpr uint16_t error_read_past_end = 100;
constexpr uint16_t error_disk_full = 101;
constexpr uint16_t error_not_named = 102;
constexpr uint16_t error_not_open = 103;
constexpr uint16_t error_not_for_reading = 104;
constexpr uint16_t error_not_for_writing = 105;
constexpr uint16_t error_not_a_number = 106;

constexpr uint8_t ctrl_z = 0x1A;
constexpr uint16_t block_chunk = 0x8000;   // bytes a DOS call of file_read and file_write
constexpr uint16_t append_look_back = 128; // where text_append looks for a Ctrl-Z

// The first error stands: an operation does nothing while io_result holds one.
void fail(uint16_t code) {
    if (io_result == 0) io_result = code;
}

// False when the call failed: io_result is then DOS's error, or what the
// critical-error handler recorded during the call (DOS answers 83 then).
bool succeeded(const ServiceRegisters& regs) {
    if ((regs.flags & carry_flag) == 0) return true;
    fail(regs.ax);
    return false;
}

bool is_named(const FileRecord& record) {
    return record.mode >= file_mode_closed && record.mode <= file_mode_both;
}

bool is_open(const FileRecord& record) {
    return is_named(record) && record.mode != file_mode_closed;
}

constexpr uint8_t need_open = 0, need_reading = 1, need_writing = 2;

// Starts an operation on an open file: false when an error stands, or when
// it cannot be done (and why, in io_result).
bool ready(const FileRecord& record, uint8_t need) {
    if (io_result != 0) return false;
    if (!is_named(record))
        io_result = error_not_named;
    else if (record.mode == file_mode_closed)
        io_result = error_not_open;
    else if (need == need_reading && record.mode == file_mode_writing)
        io_result = error_not_for_reading;
    else if (need == need_writing && record.mode == file_mode_reading)
        io_result = error_not_for_writing;
    return io_result == 0;
}

// A name as DOS reads it, zero-terminated; false when it is too long or
// holds a NUL (DOS would not find it: path not found).
bool copy_name(Text name, char (&to)[file_name_capacity + 1]) {
    size_t length = 0;
    bool usable = name.length <= file_name_capacity;
    for (; length < name.length && length < file_name_capacity; ++length) {
        if (name.bytes[length] == 0) usable = false;
        to[length] = static_cast<char>(name.bytes[length]);
    }
    to[length] = 0;
    return usable;
}

uint16_t name_bytes(const char* name) {
    uint16_t length = 0;
    while (name[length] != 0) ++length;
    return static_cast<uint16_t>(length + 1);
}

FarAddress name_place(const char* name) {
    return service_data(name, name_bytes(name));
}

// A text file's record begins with its FileRecord.
TextFile& text_of(FileRecord& record) {
    return *reinterpret_cast<TextFile*>(&record);
}

uint8_t* buffer_of(TextFile& file) {
    return file.buffer;
}

uint16_t size_of(const TextFile& file) {
    return file.size;
}

// An opening's buffer: the program's, else a free one of the machine's,
// else the record's own.
void take_buffer(TextFile& file) {
    file.buffer = file.given_buffer;
    file.size = file.given_size;
    if (file.buffer != nullptr) return;
    for (uint8_t i = 0; i < state.buffers.count && i < 32; ++i) {
        if ((state.taken & (uint32_t{1} << i)) != 0) continue;
        state.taken |= uint32_t{1} << i;
        file.buffer = state.buffers.start + uint32_t{i} * machine_text_buffer_bytes;
        file.size = machine_text_buffer_bytes;
        return;
    }
    file.buffer = file.own_buffer;
    file.size = text_buffer_bytes;
}

// At the close: a buffer of the machine's is free again.
void give_buffer_back(TextFile& file) {
    for (uint8_t i = 0; i < state.buffers.count && i < 32; ++i)
        if (file.buffer == state.buffers.start + uint32_t{i} * machine_text_buffer_bytes)
            state.taken &= ~(uint32_t{1} << i);
    file.buffer = nullptr;
    file.size = 0;
}

void link(FileRecord& record) {
    record.next_open = state.open_files;
    state.open_files = &record;
}

// False when the record was not in the chain (one left open by a run
// before this start-up).
bool unlink(FileRecord& record) {
    bool found = false;
    for (FileRecord** at = &state.open_files; *at != nullptr; at = &(*at)->next_open) {
        if (*at != &record) continue;
        *at = record.next_open;
        found = true;
        break;
    }
    record.next_open = nullptr;
    return found;
}

// Hands the bytes held to DOS; fewer taken: the disk is full. The count is
// cleared after the call, so that an ending that starts inside it (a hang-up
// taken at the service call) writes them itself.
void flush_buffer(TextFile& file) {
    const uint16_t count = file.position;
    if (count == 0) return;
    ServiceRegisters regs{};
    dos_write_file(&regs, file.record.handle, service_data(buffer_of(file), count), count);
    file.position = 0;
    if (succeeded(regs) && regs.ax < count) fail(error_disk_full);
}

// Flushed while still in the chain (see flush_buffer), then out of it
// before DOS closes it.
void close_record(FileRecord& record) {
    if (record.text && record.mode == file_mode_writing) flush_buffer(text_of(record));
    if (unlink(record) && record.text) give_buffer_back(text_of(record));
    record.mode = file_mode_closed;
    ServiceRegisters regs{};
    dos_close_file(&regs, record.handle);
    succeeded(regs);
}

// Named whatever io_result holds; a name DOS cannot take is its opening's error.
void name_record(FileRecord& record, Text name, bool text) {
    if (is_open(record)) close_record(record);
    record.next_open = nullptr;
    record.mode = file_mode_closed;
    record.text = text;
    record.name_refused = !copy_name(name, record.name);
}

constexpr uint8_t opening_existing = 0, opening_new = 1;

// Opens (or makes) the record's file: its handle, and it joins the chain.
bool open_record(FileRecord& record, uint8_t how, uint8_t access) {
    if (io_result != 0) return false;
    if (!is_named(record)) {
        io_result = error_not_named;
        return false;
    }
    if (is_open(record)) close_record(record);
    if (io_result != 0) return false;
    if (record.name_refused) {
        io_result = dos_error_path_not_found;
        return false;
    }
    ServiceRegisters regs{};
    if (how == opening_new)
        dos_create_file(&regs, name_place(record.name));
    else
        dos_open_file(&regs, name_place(record.name), access);
    if (!succeeded(regs)) return false;
    record.handle = regs.ax;
    link(record);
    return true;
}

// Seeks; false on failure. The new position in *position when given.
bool seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* position = nullptr) {
    ServiceRegisters regs{};
    dos_seek_file(&regs, handle, origin, offset);
    if (!succeeded(regs)) return false;
    if (position != nullptr) *position = static_cast<uint32_t>(regs.dx) << 16 | regs.ax;
    return true;
}

// The first of `count` bytes at `bytes` that is `a` or `b`, or `count`: a
// word at a time (a word with neither has no zero byte in either of its
// differences from them), then byte by byte from the word that has one.
size_t find_either(const uint8_t* bytes, size_t count, uint8_t a, uint8_t b) {
    using Word = size_t;
    constexpr Word ones = static_cast<Word>(-1) / 0xFF;
    constexpr Word highs = ones * 0x80;
    const Word as = ones * a, bs = ones * b;
    size_t i = 0;
    for (; i + sizeof(Word) <= count; i += sizeof(Word)) {
        Word word;
        __builtin_memcpy(&word, bytes + i, sizeof word);
        const Word with_a = word ^ as, with_b = word ^ bs;
        if ((((with_a - ones) & ~with_a) | ((with_b - ones) & ~with_b)) & highs) break;
    }
    for (; i < count; ++i)
        if (bytes[i] == a || bytes[i] == b) return i;
    return count;
}

// Where a read answers into `bytes`: a place of no size copies nothing in.
FarAddress read_place(uint8_t* bytes) {
    return service_data(bytes, 0);
}

// Reads the next buffer when all of it is taken; false at the end (a read
// that failed is an end too, with its error). A Ctrl-Z ends the file.
bool fill(TextFile& file) {
    if (file.position < file.end) return true;
    if (file.at_end) return false;
    uint8_t* const buffer = buffer_of(file);
    const uint16_t size = size_of(file);
    ServiceRegisters regs{};
    const FarAddress where = read_place(buffer);
    dos_read_file(&regs, file.record.handle, where, size);
    file.position = file.end = 0;
    if (!succeeded(regs)) {
        file.at_end = true;
        return false;
    }
    uint16_t got = regs.ax < size ? regs.ax : size;
    service_result(buffer, where, got);
    const uint16_t kept = static_cast<uint16_t>(find_either(buffer, got, ctrl_z, ctrl_z));
    if (kept < got || kept == 0) file.at_end = true;
    file.end = kept;
    return kept != 0;
}

bool is_line_end(uint8_t byte) {
    return byte == '\r' || byte == '\n';
}

bool is_blank(uint8_t byte) {
    return byte == ' ' || byte == '\t';
}

// Past the rest of the line and its end: CR LF, LF or CR alone.
void skip_line(TextFile& file) {
    while (fill(file)) {
        const uint8_t* const buffer = buffer_of(file);
        file.position = static_cast<uint16_t>(file.position + find_either(buffer + file.position,
                                                                          file.end - file.position,
                                                                          '\r', '\n'));
        if (file.position < file.end) break;
    }
    if (!fill(file)) return;
    const uint8_t first = buffer_of(file)[file.position++];
    if (first == '\r' && fill(file) && buffer_of(file)[file.position] == '\n') ++file.position;
}

void start_text(TextFile& file, uint16_t mode) {
    take_buffer(file);
    file.record.mode = mode;
    file.position = file.end = 0;
    file.at_end = false;
}

// Where text_append writes from: the end, or a Ctrl-Z in the last bytes,
// which is cut off there. False on failure.
bool append_point(uint16_t handle) {
    uint32_t size = 0;
    if (!seek(handle, seek_from_end, 0, &size)) return false;
    if (size == 0) return true;
    uint8_t tail[append_look_back] = {};
    const uint16_t count = size < sizeof tail ? static_cast<uint16_t>(size) : sizeof tail;
    const uint32_t from = size - count;
    if (!seek(handle, seek_from_start, static_cast<int32_t>(from))) return false;
    ServiceRegisters regs{};
    const FarAddress where = read_place(tail);
    dos_read_file(&regs, handle, where, count);
    if (!succeeded(regs)) return false;
    const uint16_t got = regs.ax < count ? regs.ax : count;
    service_result(tail, where, got);
    uint16_t cut = 0;
    while (cut < got && tail[cut] != ctrl_z) ++cut;
    if (cut == got) return seek(handle, seek_from_end, 0);
    if (!seek(handle, seek_from_start, static_cast<int32_t>(from + cut))) return false;
    regs = ServiceRegisters{};
    dos_write_file(&regs, handle, FarAddress{0, 0}, 0);
    return succeeded(regs);
}

} // namespace

void detail::files_reset() {
    state = State{};
    state.buffers = machine_text_buffers();
}

void detail::flush_open_files() {
    for (FileRecord* record = state.open_files; record != nullptr; record = record->next_open)
        if (record->text && record->mode == file_mode_writing) flush_buffer(text_of(*record));
}

void detail::close_open_files() {
    while (state.open_files != nullptr) close_record(*state.open_files);
}

// --- Text files ---

void text_assign(TextFile& file, Text name) {
    name_record(file.record, name, true);
    file.given_buffer = nullptr;
    file.given_size = 0;
    file.position = file.end = 0;
    file.at_end = false;
}

void text_set_buffer(TextFile& file, uint8_t* bytes, uint16_t size) {
    if (is_open(file.record)) refuse("text_set_buffer of an open file (close it first)");
    const bool own = bytes == nullptr || size == 0;
    file.given_buffer = own ? nullptr : bytes;
    file.given_size = own ? 0 : size;
}

void text_open_read(TextFile& file) {
    if (open_record(file.record, opening_existing, open_read)) start_text(file, file_mode_reading);
}

void text_create(TextFile& file) {
    if (open_record(file.record, opening_new, 0)) start_text(file, file_mode_writing);
}

void text_append(TextFile& file) {
    if (!open_record(file.record, opening_existing, open_read_write)) return;
    if (append_point(file.record.handle))
        start_text(file, file_mode_writing);
    else
        close_record(file.record); // its error stands
}

bool text_end_of_file(TextFile& file) {
    if (!ready(file.record, need_reading)) return true;
    return !fill(file);
}

bool text_end_of_line(TextFile& file) {
    if (!ready(file.record, need_reading)) return true;
    return !fill(file) || is_line_end(buffer_of(file)[file.position]);
}

uint8_t detail::text_read_into(TextFile& file, uint8_t* text, uint8_t capacity, bool whole_line) {
    if (!ready(file.record, need_reading)) return 0;
    if (!fill(file)) {
        fail(error_read_past_end);
        return 0;
    }
    uint8_t length = 0;
    for (;;) {
        const uint8_t* const from = buffer_of(file) + file.position;
        const uint16_t room = static_cast<uint16_t>(capacity - length);
        const uint16_t held = static_cast<uint16_t>(file.end - file.position);
        const size_t run = find_either(from, held < room ? held : room, '\r', '\n');
        __builtin_memcpy(text + length, from, run);
        length = static_cast<uint8_t>(length + run);
        file.position = static_cast<uint16_t>(file.position + run);
        if (file.position < file.end || length == capacity || !fill(file)) break;
    }
    if (whole_line) skip_line(file);
    return length;
}

char text_read_char(TextFile& file) {
    if (!ready(file.record, need_reading)) return static_cast<char>(ctrl_z);
    if (!fill(file)) {
        fail(error_read_past_end);
        return static_cast<char>(ctrl_z);
    }
    return static_cast<char>(buffer_of(file)[file.position++]);
}

void detail::number_word_take(NumberWord& word, uint8_t byte) {
    // No 64-bit division: the bound of ten times the magnitude is a constant.
    constexpr unsigned long long tenth = 1844674407370955161ull; // (2^64 - 1) / 10
    const bool first = !word.started;
    word.started = true;
    if (first && (byte == '+' || byte == '-')) {
        word.negative = byte == '-';
    } else if (byte >= '0' && byte <= '9') {
        const uint8_t digit = static_cast<uint8_t>(byte - '0');
        word.digits = true;
        if (word.magnitude > tenth || (word.magnitude == tenth && digit > 5))
            word.malformed = true;
        else
            word.magnitude = word.magnitude * 10 + digit;
    } else {
        word.malformed = true;
    }
}

bool detail::number_word_value(const NumberWord& word, unsigned long long largest,
                               unsigned long long largest_negative, unsigned long long* magnitude) {
    if (!word.digits || word.malformed ||
        word.magnitude > (word.negative ? largest_negative : largest))
        return false;
    *magnitude = word.magnitude;
    return true;
}

unsigned long long detail::text_read_integer(TextFile& file, unsigned long long largest,
                                             unsigned long long largest_negative, bool* negative) {
    *negative = false;
    if (!ready(file.record, need_reading)) return 0;
    for (;;) {
        if (!fill(file)) {
            fail(error_read_past_end);
            return 0;
        }
        const uint8_t byte = buffer_of(file)[file.position];
        if (!is_blank(byte) && !is_line_end(byte)) break;
        ++file.position;
    }
    // The whole word is taken, a number or not.
    NumberWord word{};
    while (fill(file)) {
        const uint8_t byte = buffer_of(file)[file.position];
        if (is_blank(byte) || is_line_end(byte)) break;
        ++file.position;
        number_word_take(word, byte);
    }
    unsigned long long magnitude = 0;
    if (!number_word_value(word, largest, largest_negative, &magnitude)) {
        fail(error_not_a_number);
        return 0;
    }
    *negative = word.negative;
    return magnitude;
}

bool detail::text_start_write(TextFile& file) {
    return ready(file.record, need_writing);
}

void detail::text_put(void* context, const uint8_t* bytes, size_t count) {
    TextFile& file = *static_cast<TextFile*>(context);
    if (io_result != 0) return; // the statement failed before: nothing more of it
    uint8_t* const buffer = buffer_of(file);
    const uint16_t size = size_of(file);
    while (count != 0) {
        if (file.position == size) {
            flush_buffer(file);
            if (io_result != 0) return;
        }
        const size_t room = static_cast<size_t>(size - file.position);
        const size_t run = count < room ? count : room;
        __builtin_memcpy(buffer + file.position, bytes, run);
        file.position = static_cast<uint16_t>(file.position + run);
        bytes += run;
        count -= run;
    }
}

void text_flush(TextFile& file) {
    if (ready(file.record, need_open) && file.record.mode == file_mode_writing) flush_buffer(file);
}

void text_close(TextFile& file) {
    if (ready(file.record, need_open)) close_record(file.record);
}

// --- Files of bytes ---

void file_assign(File& file, Text name) {
    name_record(file.record, name, false);
}

void file_open(File& file, uint8_t access) {
    if (!open_record(file.record, opening_existing, access)) return;
    file.record.mode = access == open_read    ? file_mode_reading
                       : access == open_write ? file_mode_writing
                                              : file_mode_both;
}

void file_create(File& file) {
    if (open_record(file.record, opening_new, 0)) file.record.mode = file_mode_both;
}

void file_read(File& file, void* bytes, size_t count, size_t* done) {
    if (done != nullptr) *done = 0;
    if (!ready(file.record, need_reading)) return;
    if (bytes == nullptr && count != 0) refuse("file_read into a null pointer");
    uint8_t* const into = static_cast<uint8_t*>(bytes);
    size_t total = 0;
    while (total < count) {
        const uint16_t chunk =
            count - total < block_chunk ? static_cast<uint16_t>(count - total) : block_chunk;
        ServiceRegisters regs{};
        const FarAddress where = read_place(into + total);
        dos_read_file(&regs, file.record.handle, where, chunk);
        if (!succeeded(regs)) break;
        const uint16_t got = regs.ax < chunk ? regs.ax : chunk;
        service_result(into + total, where, got);
        total += got;
        if (got < chunk) break;
    }
    if (done != nullptr)
        *done = total;
    else if (total < count)
        fail(error_read_past_end);
}

void file_write(File& file, const void* bytes, size_t count, size_t* done) {
    if (done != nullptr) *done = 0;
    if (!ready(file.record, need_writing)) return;
    if (bytes == nullptr && count != 0) refuse("file_write of a null pointer");
    const uint8_t* const from = static_cast<const uint8_t*>(bytes);
    size_t total = 0;
    while (total < count) {
        const uint16_t chunk =
            count - total < block_chunk ? static_cast<uint16_t>(count - total) : block_chunk;
        ServiceRegisters regs{};
        dos_write_file(&regs, file.record.handle, service_data(from + total, chunk), chunk);
        if (!succeeded(regs)) break;
        const uint16_t put = regs.ax < chunk ? regs.ax : chunk;
        total += put;
        if (put < chunk) break;
    }
    if (done != nullptr)
        *done = total;
    else if (total < count)
        fail(error_disk_full);
}

void file_seek(File& file, uint32_t position) {
    if (ready(file.record, need_open))
        seek(file.record.handle, seek_from_start, static_cast<int32_t>(position));
}

uint32_t file_position(File& file) {
    uint32_t position = 0;
    if (ready(file.record, need_open)) seek(file.record.handle, seek_from_current, 0, &position);
    return position;
}

uint32_t file_size(File& file) {
    uint32_t position = 0, size = 0;
    if (ready(file.record, need_open) &&
        seek(file.record.handle, seek_from_current, 0, &position) &&
        seek(file.record.handle, seek_from_end, 0, &size))
        seek(file.record.handle, seek_from_start, static_cast<int32_t>(position));
    return size;
}

bool file_end_of_file(File& file) {
    const uint32_t position = file_position(file);
    if (io_result != 0) return true;
    return position >= file_size(file) || io_result != 0;
}

void file_truncate(File& file) {
    if (!ready(file.record, need_writing)) return;
    ServiceRegisters regs{};
    dos_write_file(&regs, file.record.handle, FarAddress{0, 0}, 0);
    succeeded(regs);
}

void file_close(File& file) {
    if (ready(file.record, need_open)) close_record(file.record);
}

// --- Names, directories and a listing ---

namespace {

using NameCall = void (*)(ServiceRegisters* regs, FarAddress name);

void name_call(NameCall call, Text name) {
    if (io_result != 0) return;
    char text[file_name_capacity + 1];
    if (!copy_name(name, text)) return fail(dos_error_path_not_found);
    ServiceRegisters regs{};
    call(&regs, name_place(text));
    succeeded(regs);
}

} // namespace

void delete_file(Text name) {
    name_call(dos_delete_file, name);
}

void make_directory(Text name) {
    name_call(dos_make_directory, name);
}

void remove_directory(Text name) {
    name_call(dos_remove_directory, name);
}

void change_directory(Text name) {
    name_call(dos_change_directory, name);
}

void rename_file(Text from, Text to) {
    if (io_result != 0) return;
    char old_name[file_name_capacity + 1], new_name[file_name_capacity + 1];
    if (!copy_name(from, old_name) || !copy_name(to, new_name))
        return fail(dos_error_path_not_found);
    ServiceRegisters regs{};
    const FarAddress old_place = name_place(old_name); // successive places: both stay
    dos_rename_file(&regs, old_place, name_place(new_name));
    succeeded(regs);
}

String255 current_directory() {
    String255 result{};
    if (io_result != 0) return result;
    uint8_t path[64] = {};
    ServiceRegisters regs{};
    const FarAddress where = read_place(path);
    dos_current_directory(&regs, 0, where);
    if (!succeeded(regs)) return result;
    service_result(path, where, sizeof path);
    result.text[0] = static_cast<uint8_t>('A' + dos_current_drive());
    result.text[1] = ':';
    result.text[2] = '\\';
    result.length = 3;
    for (size_t i = 0; i < sizeof path && path[i] != 0; ++i) result.text[result.length++] = path[i];
    return result;
}

namespace {

// Runs find first (a pattern) or next (none) with the disk transfer area at
// the record's own, put back after; the entry found into the record.
bool find(FileSearch& search, const char* pattern, uint8_t attributes) {
    const FarAddress previous = dos_get_dta();
    // Both places are taken before the calls that use them, so both stay.
    const FarAddress area = service_data(search.area, sizeof search.area);
    const FarAddress name = pattern != nullptr ? name_place(pattern) : FarAddress{0, 0};
    ServiceRegisters regs{};
    dos_set_dta(&regs, area);
    regs = ServiceRegisters{};
    if (pattern != nullptr)
        dos_find_first(&regs, name, attributes);
    else
        dos_find_next(&regs);
    const bool found = (regs.flags & carry_flag) == 0;
    if (found) service_result(search.area, area, sizeof search.area);
    dos_set_dta(previous);
    if (!found) {
        if (regs.ax != dos_error_no_more_files) succeeded(regs);
        return false;
    }
    const uint8_t* const entry = search.area;
    search.attributes = entry[dta_attribute];
    search.time = static_cast<uint16_t>(entry[dta_time] | entry[dta_time + 1] << 8);
    search.date = static_cast<uint16_t>(entry[dta_date] | entry[dta_date + 1] << 8);
    search.size = 0;
    for (int i = 3; i >= 0; --i) search.size = search.size << 8 | entry[dta_size + i];
    search.name.length = 0;
    for (uint16_t i = dta_name; i < dta_bytes && entry[i] != 0 && search.name.length < 12; ++i)
        search.name.text[search.name.length++] = entry[i];
    return true;
}

} // namespace

bool find_first(FileSearch& search, Text pattern, uint8_t attributes) {
    if (io_result != 0) return false;
    char text[file_name_capacity + 1];
    if (!copy_name(pattern, text)) {
        fail(dos_error_path_not_found);
        return false;
    }
    return find(search, text, attributes);
}

bool find_next(FileSearch& search) {
    if (io_result != 0) return false;
    return find(search, nullptr, 0);
}

} // namespace textscreen
