// The web machine's drive C: the PcDrive callbacks (pc_drive.h), each one
// call through the call record (web.h's WebDriveCall) that the drive's
// worker (drive.js) answers from the browser's storage, the program's worker
// sleeping until it has. Without a drive (no record given by the page) every
// call answers that the drive is not ready.
#include "web.h"

#include "pc_drive.h"
#include <textscreen/services.h>

namespace textscreen {

WebDriveCall web_drive_call;

namespace {

constexpr int32_t not_ready = pc_drive_critical | critical_drive_not_ready;

int32_t address(const void* bytes) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(bytes));
}

int32_t bits(uint32_t value) {
    return static_cast<int32_t>(value);
}

// Asks the call filled in and sleeps until it is answered: the drive's
// worker stores the call's number in `answered` once the answer is there.
int32_t ask(WebDriveOperation operation) {
    WebDriveCall& call = web_drive_call;
    if (__atomic_load_n(&call.present, __ATOMIC_SEQ_CST) == 0) return not_ready;
    call.operation = static_cast<int32_t>(operation);
    const int32_t number = bits(static_cast<uint32_t>(call.asked) + 1);
    __atomic_store_n(&call.asked, number, __ATOMIC_SEQ_CST);
    __builtin_wasm_memory_atomic_notify(&call.asked, 1);
    for (;;) {
        const int32_t answered = __atomic_load_n(&call.answered, __ATOMIC_SEQ_CST);
        if (answered == number) return call.result;
        __builtin_wasm_memory_atomic_wait32(&call.answered, answered, -1);
    }
}

void set_path(const uint8_t* path, uint16_t length) {
    web_drive_call.path = address(path);
    web_drive_call.path_length = length;
}

int32_t list(const uint8_t* directory, uint16_t length, uint32_t index, PcDriveEntry* entry) {
    WebDriveCall& call = web_drive_call;
    set_path(directory, length);
    call.how = bits(index);
    call.bytes = address(entry->name);
    const int32_t result = ask(WebDriveOperation::list);
    if (result != pc_drive_ok) return result;
    const uint32_t name_length = static_cast<uint32_t>(call.name_length);
    entry->name_length =
        static_cast<uint8_t>(name_length < pc_drive_name_bytes ? name_length : pc_drive_name_bytes);
    entry->directory = call.directory != 0;
    entry->read_only = call.read_only != 0;
    entry->size = entry->directory ? 0 : static_cast<uint32_t>(call.size);
    entry->time = static_cast<uint16_t>(call.time);
    entry->date = static_cast<uint16_t>(call.date);
    return pc_drive_ok;
}

int32_t open(const uint8_t* path, uint16_t length, uint8_t how, int32_t* handle) {
    set_path(path, length);
    web_drive_call.how = how;
    const int32_t result = ask(WebDriveOperation::open);
    if (result == pc_drive_ok) *handle = web_drive_call.done;
    return result;
}

int32_t transfer(WebDriveOperation operation, int32_t handle, uint32_t offset, const uint8_t* bytes,
                 uint32_t count, uint32_t* done) {
    WebDriveCall& call = web_drive_call;
    call.handle = handle;
    call.offset = bits(offset);
    call.count = bits(count);
    call.bytes = address(bytes);
    const int32_t result = ask(operation);
    const uint32_t given = static_cast<uint32_t>(call.done);
    *done = result != pc_drive_ok ? 0 : given < count ? given : count;
    return result;
}

int32_t read(int32_t handle, uint32_t offset, uint8_t* bytes, uint32_t count, uint32_t* done) {
    return transfer(WebDriveOperation::read, handle, offset, bytes, count, done);
}

int32_t write(int32_t handle, uint32_t offset, const uint8_t* bytes, uint32_t count,
              uint32_t* done) {
    return transfer(WebDriveOperation::write, handle, offset, bytes, count, done);
}

int32_t file_information(int32_t handle, uint32_t* size, uint16_t* time, uint16_t* date) {
    web_drive_call.handle = handle;
    const int32_t result = ask(WebDriveOperation::file_information);
    if (result != pc_drive_ok) return result;
    *size = static_cast<uint32_t>(web_drive_call.size);
    *time = static_cast<uint16_t>(web_drive_call.time);
    *date = static_cast<uint16_t>(web_drive_call.date);
    return pc_drive_ok;
}

int32_t set_size(int32_t handle, uint32_t size) {
    web_drive_call.handle = handle;
    web_drive_call.size = bits(size);
    return ask(WebDriveOperation::set_size);
}

int32_t set_time(int32_t handle, uint16_t time, uint16_t date) {
    web_drive_call.handle = handle;
    web_drive_call.time = time;
    web_drive_call.date = date;
    return ask(WebDriveOperation::set_time);
}

int32_t close(int32_t handle) {
    web_drive_call.handle = handle;
    return ask(WebDriveOperation::close);
}

int32_t at_path(WebDriveOperation operation, const uint8_t* path, uint16_t length) {
    set_path(path, length);
    return ask(operation);
}

int32_t remove_file(const uint8_t* path, uint16_t length) {
    return at_path(WebDriveOperation::remove_file, path, length);
}

int32_t rename(const uint8_t* from, uint16_t from_length, const uint8_t* to, uint16_t to_length) {
    web_drive_call.to = address(to);
    web_drive_call.to_length = to_length;
    return at_path(WebDriveOperation::rename, from, from_length);
}

int32_t make_directory(const uint8_t* path, uint16_t length) {
    return at_path(WebDriveOperation::make_directory, path, length);
}

int32_t remove_directory(const uint8_t* path, uint16_t length) {
    return at_path(WebDriveOperation::remove_directory, path, length);
}

int32_t set_read_only(const uint8_t* path, uint16_t length, bool read_only) {
    web_drive_call.how = read_only ? 1 : 0;
    return at_path(WebDriveOperation::set_read_only, path, length);
}

int32_t free_space(uint32_t* free_kib, uint32_t* total_kib) {
    const int32_t result = ask(WebDriveOperation::free_space);
    if (result != pc_drive_ok) return result;
    *free_kib = static_cast<uint32_t>(web_drive_call.size);
    *total_kib = static_cast<uint32_t>(web_drive_call.total);
    return pc_drive_ok;
}

} // namespace

const PcDrive web_drive = {
    .list = list,
    .open = open,
    .read = read,
    .write = write,
    .file_information = file_information,
    .set_size = set_size,
    .set_time = set_time,
    .close = close,
    .remove_file = remove_file,
    .rename = rename,
    .make_directory = make_directory,
    .remove_directory = remove_directory,
    .set_read_only = set_read_only,
    .free_space = free_space,
};

} // namespace textscreen

// Where the page's drive worker finds the call record; the program's worker
// sets `present` there before web_main when the page gives a drive.
extern "C" textscreen::WebDriveCall* web_drive_record() {
    return &textscreen::web_drive_call;
}
