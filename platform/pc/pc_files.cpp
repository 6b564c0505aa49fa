// The emulated PC's DOS handles (pc_internal.h): the table of 20 a program
// has, 0-4 standard input, output and error (the console), AUX and PRN;
// opening, creating, reading, writing, seeking and closing files of the
// drive and the devices, a handle's device information and its file's time.
// Bytes pass between the drive and the PC's memory through the core's
// bounce buffer.
#include "pc_internal.h"

namespace textscreen {

using namespace pc;

namespace {

Files& files() {
    return core.files;
}

OpenFile* handle_of(uint16_t handle) {
    if (handle >= most_handles || files().handles[handle].kind == free_handle) return nullptr;
    return &files().handles[handle];
}

// The lowest free handle, as DOS gives them; most_handles when none is.
uint8_t free_slot() {
    uint8_t slot = 0;
    while (slot < most_handles && files().handles[slot].kind != free_handle) ++slot;
    return slot;
}

void take_slot(ServiceRegisters* regs, uint8_t slot, uint8_t kind, uint8_t access,
               int32_t drive_handle) {
    files().handles[slot] = OpenFile{kind, access, false, false, 0, 0, 0, drive_handle};
    regs->ax = slot;
    succeed(regs);
}

// Device information as DOS gives it (function 44h 00h).
uint16_t information_of(const OpenFile& file) {
    switch (file.kind) {
    case device_console: return 0x80D3; // standard input and output, special, not at its end
    case device_null: return 0x8084;
    case device_auxiliary: return 0x80C0;
    case device_printer: return 0xA8C0; // output until busy, open and close
    default: return static_cast<uint16_t>(2 | (file.written ? 0 : file_not_written)); // C:
    }
}

void console_echo(uint8_t character) {
    if (core.machine->dos_output != nullptr) core.machine->dos_output(character);
    teletype(character, false, 0);
}

// A line typed at the console as DOS cooks it: echoed, Backspace taking a
// character back, Esc starting again, Enter ending it with CR LF; an
// extended key is nothing. A Ctrl-Break (its vector returning) ends it
// with what was typed.
void read_console_line() {
    Files& f = files();
    f.line_length = f.line_taken = 0;
    for (;;) {
        const uint16_t key = wait_for_key();
        if (key == 0 && core.break_arrived) break;
        const uint8_t c = static_cast<uint8_t>(key);
        if (c == 0x0D) {
            f.line[f.line_length++] = 0x0D;
            f.line[f.line_length++] = 0x0A;
            console_echo(0x0D);
            console_echo(0x0A);
            return;
        }
        if (c == 0x08) {
            if (f.line_length == 0) continue;
            --f.line_length;
            console_echo(0x08);
            console_echo(' ');
            console_echo(0x08);
        } else if (c == 0x1B) {
            f.line_length = 0;
            console_echo('\\');
            console_echo(0x0D);
            console_echo(0x0A);
        } else if (c != 0 && f.line_length < sizeof f.line - 2) {
            f.line[f.line_length++] = c;
            console_echo(c);
        }
    }
}

uint16_t read_console(FarAddress buffer, uint16_t count) {
    Files& f = files();
    if (f.line_taken >= f.line_length) read_console_line();
    uint16_t given = 0;
    while (given < count && f.line_taken < f.line_length)
        machine_store_byte(buffer.segment, static_cast<uint16_t>(buffer.offset + given++),
                           f.line[f.line_taken++]);
    return given;
}

// Files end before 2 GiB, FAT's limit: what lies past it (a position
// sought before the start is one) reads and writes nothing.
constexpr uint32_t file_limit = 0x80000000u;

uint32_t chunk_at(const OpenFile& file, uint32_t wanted) {
    if (file.position >= file_limit) return 0;
    if (wanted > file_limit - file.position) wanted = file_limit - file.position;
    return wanted < bounce_bytes ? wanted : bounce_bytes;
}

// Reads or writes CX bytes at DS:DX a chunk at a time, from the file's
// position; fewer where the file ends or the drive is full. The drive reads
// into or writes from the PC's memory in place where nothing else reads it,
// else through the bounce buffer.
void transfer(ServiceRegisters* regs, OpenFile& file, bool writing) {
    const FarAddress at{regs->ds, regs->dx};
    uint32_t total = 0;
    while (total < regs->cx) {
        const uint32_t chunk = chunk_at(file, regs->cx - total);
        if (chunk == 0) break;
        const FarAddress here{at.segment, static_cast<uint16_t>(at.offset + total)};
        uint8_t* const in_place = unshared_run(here, chunk);
        uint8_t* const bytes = in_place != nullptr ? in_place : files().bounce;
        if (writing && in_place == nullptr) copy_from_pc(bytes, here, chunk);
        uint32_t done = 0;
        const uint16_t error = drive_call(writing, [&] {
            return writing ? drive().write(file.drive_handle, file.position, bytes, chunk, &done)
                           : drive().read(file.drive_handle, file.position, bytes, chunk, &done);
        });
        if (error != 0 && total == 0) return fail(regs, error);
        if (error != 0) break;
        if (done > chunk) done = chunk;
        if (!writing && in_place == nullptr) copy_into_pc(here, bytes, done);
        total += done;
        file.position += done;
        if (done < chunk) break;
    }
    regs->ax = static_cast<uint16_t>(total);
    succeed(regs);
}

// A write of no bytes sets the file's end at its position, as DOS does.
void write_file(ServiceRegisters* regs, OpenFile& file) {
    file.written = true;
    if (regs->cx != 0) return transfer(regs, file, true);
    if (file.position >= file_limit) return fail(regs, dos_error_access_denied);
    const uint16_t error =
        drive_call(true, [&] { return drive().set_size(file.drive_handle, file.position); });
    if (error != 0) return fail(regs, error);
    regs->ax = 0;
    succeed(regs);
}

void open_existing(ServiceRegisters* regs) {
    const uint8_t access = regs->al & 0x07;
    if (access > open_read_write || (regs->al & 0x08) != 0)
        return fail(regs, dos_error_invalid_access_code);
    const Name name = parse_name(FarAddress{regs->ds, regs->dx});
    if (name.error != 0) return fail(regs, name.error);
    const uint8_t slot = free_slot();
    RealPath directory, path;
    PcDriveEntry entry;
    if (name.device != no_device || name.empty || name.at_directory || name.wildcards ||
        name.invalid_last) {
        if (name.empty) return fail(regs, dos_error_file_not_found);
        const uint16_t error = resolve_directory(name.directory, &directory, &entry);
        if (error != 0) return fail(regs, error);
        if (name.at_directory) return fail(regs, dos_error_access_denied);
        if (name.device == no_device) return fail(regs, dos_error_file_not_found);
        if (slot == most_handles) return fail(regs, dos_error_too_many_open_files);
        return take_slot(regs, slot, name.device, access, 0);
    }
    const uint16_t error = look_up_name(name, &directory, &path, &entry);
    if (error != 0) return fail(regs, error);
    if (entry.directory || (entry.read_only && access != open_read))
        return fail(regs, dos_error_access_denied);
    if (slot == most_handles) return fail(regs, dos_error_too_many_open_files);
    int32_t handle = 0;
    const uint16_t opened = drive_call(access != open_read, [&] {
        return drive().open(path.bytes, path.length, access, &handle);
    });
    if (opened != 0) return fail(regs, opened);
    take_slot(regs, slot, open_file_kind, access, handle);
}

// Functions 3Ch and 5Bh (`new_only`): a file made or emptied, open for
// reading and writing. Of the attributes only read-only is kept; DOS
// ignores the volume label and directory bits here.
void create(ServiceRegisters* regs, bool new_only) {
    const Name name = parse_name(FarAddress{regs->ds, regs->dx});
    if (name.error != 0 || name.empty) return fail(regs, dos_error_path_not_found);
    const uint8_t slot = free_slot();
    RealPath directory, path;
    PcDriveEntry entry;
    uint16_t error = resolve_directory(name.directory, &directory, &entry);
    if (error != 0) return fail(regs, error);
    if (name.device != no_device) {
        if (slot == most_handles) return fail(regs, dos_error_too_many_open_files);
        return take_slot(regs, slot, name.device, open_read_write, 0);
    }
    if (name.at_directory) return fail(regs, dos_error_access_denied);
    if (name.wildcards || name.invalid_last) return fail(regs, dos_error_path_not_found);
    error = look_up(directory, name.last, &path, &entry);
    uint8_t how = open_read_write | pc_drive_truncate;
    if (error == 0) {
        if (new_only) return fail(regs, dos_error_file_exists);
        if (entry.directory || entry.read_only) return fail(regs, dos_error_access_denied);
    } else if (error == dos_error_file_not_found) {
        path = directory;
        if (!append_new_name(&path, name.last)) return fail(regs, dos_error_path_not_found);
        how = open_read_write | pc_drive_create;
    } else {
        return fail(regs, error);
    }
    if (slot == most_handles) return fail(regs, dos_error_too_many_open_files);
    int32_t handle = 0;
    error = drive_call(true, [&] { return drive().open(path.bytes, path.length, how, &handle); });
    if (error != 0) return fail(regs, error);
    if ((regs->cx & attribute_read_only) != 0)
        drive_call(true, [&] { return drive().set_read_only(path.bytes, path.length, true); });
    take_slot(regs, slot, open_file_kind, open_read_write, handle);
}

void close(ServiceRegisters* regs, OpenFile& file) {
    uint16_t error = 0;
    if (file.kind == open_file_kind) {
        if (file.time_set)
            error = drive_call(
                true, [&] { return drive().set_time(file.drive_handle, file.time, file.date); });
        const uint16_t closed = drive_call(false, [&] { return drive().close(file.drive_handle); });
        if (error == 0) error = closed;
    }
    file.kind = free_handle;
    if (error != 0) return fail(regs, error);
    succeed(regs);
}

// Positions are 32 bits, DOS's: a seek may go before the start or past the
// end, where a write extends the file.
void seek(ServiceRegisters* regs, OpenFile& file) {
    if (regs->al > seek_from_end) return fail(regs, dos_error_invalid_function);
    uint32_t base = 0;
    if (file.kind != open_file_kind) {
        regs->dx = regs->ax = 0;
        return succeed(regs);
    }
    if (regs->al == seek_from_current) base = file.position;
    if (regs->al == seek_from_end) {
        uint16_t time = 0, date = 0;
        const uint16_t error = drive_call(false, [&] {
            return drive().file_information(file.drive_handle, &base, &time, &date);
        });
        if (error != 0) return fail(regs, error);
    }
    file.position = base + (static_cast<uint32_t>(regs->cx) << 16 | regs->dx);
    regs->dx = static_cast<uint16_t>(file.position >> 16);
    regs->ax = static_cast<uint16_t>(file.position);
    succeed(regs);
}

void file_time(ServiceRegisters* regs, OpenFile& file) {
    if (regs->al == file_time_set) {
        file.time = regs->cx;
        file.date = regs->dx;
        file.time_set = true;
        return succeed(regs);
    }
    if (regs->al != file_time_get) return fail(regs, dos_error_invalid_function);
    if (file.kind == open_file_kind && !file.time_set) {
        uint32_t size = 0;
        const uint16_t error = drive_call(false, [&] {
            return drive().file_information(file.drive_handle, &size, &file.time, &file.date);
        });
        if (error != 0) return fail(regs, error);
    }
    regs->cx = file.time;
    regs->dx = file.date;
    succeed(regs);
}

} // namespace

void pc::fail(ServiceRegisters* regs, uint16_t error) {
    regs->ax = error;
    regs->flags |= carry_flag;
}

void pc::succeed(ServiceRegisters* regs) {
    regs->flags = static_cast<uint16_t>(regs->flags & ~carry_flag);
}

void pc::reset_files() {
    Files& f = files();
    for (OpenFile& file : f.handles) file.kind = free_handle;
    constexpr uint8_t predefined[] = {device_console, device_console, device_console,
                                      device_auxiliary, device_printer};
    for (uint8_t i = 0; i < 5; ++i)
        f.handles[i] = OpenFile{predefined[i], open_read_write, false, false, 0, 0, 0, 0};
    f.current.depth = 0;
    f.dta = default_dta;
}

void pc::file_services(ServiceRegisters* regs) {
    if (regs->ah == int21_open_file) return open_existing(regs);
    if (regs->ah == int21_create_file || regs->ah == int21_create_new_file)
        return create(regs, regs->ah == int21_create_new_file);
    if (regs->ah == int21_device_control && regs->al != device_information)
        return fail(regs, dos_error_invalid_function);
    OpenFile* const file = handle_of(regs->bx);
    if (file == nullptr) return fail(regs, dos_error_invalid_handle);
    switch (regs->ah) {
    case int21_close_file: return close(regs, *file);
    case int21_read_file:
        if (file->access == open_write) return fail(regs, dos_error_access_denied);
        if (file->kind == open_file_kind) return transfer(regs, *file, false);
        regs->ax = file->kind == device_console
                       ? read_console(FarAddress{regs->ds, regs->dx}, regs->cx)
                       : 0;
        return succeed(regs);
    case int21_write_file:
        if (file->access == open_read) return fail(regs, dos_error_access_denied);
        if (file->kind == open_file_kind) return write_file(regs, *file);
        if (file->kind == device_console)
            for (uint16_t i = 0; i < regs->cx; ++i)
                console_echo(machine_read_byte(regs->ds, static_cast<uint16_t>(regs->dx + i)));
        regs->ax = regs->cx; // the other devices take everything and keep nothing
        return succeed(regs);
    case int21_seek_file: return seek(regs, *file);
    case int21_device_control: regs->dx = information_of(*file); return succeed(regs);
    case int21_file_time: return file_time(regs, *file);
    default: return;
    }
}

} // namespace textscreen
