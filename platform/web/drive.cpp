// The web machine's drive C: the PcDrive callbacks (pc_drive.h), each one
// call through the call record (web.h's WebDriveCall) that the drive's
// worker (drive.js) answers from the browser's storage, the program's worker
// sleeping until it has. A listing comes a batch of entries a call, as the
// core walks a folder's entries one by one to find a name; any other call
// ends the batch. Without a drive (the page gives none) every call answers
// that the drive is not ready.
#include "web.h"

#include "pc_drive.h"
#include <textscreen/services.h>

namespace textscreen {

namespace {

constexpr int32_t not_ready = pc_drive_critical | critical_drive_not_ready;
constexpr uint32_t batch_entries = 16; // a listing's entries a call

// The state of the drive: the call record, and the listing's batch last
// given: entries first.. of the folder at `path`.
struct WebDrive {
    WebDriveCall call;
    bool listed;
    uint8_t path[pc_drive_path_bytes];
    uint16_t path_length;
    uint32_t first, count;
    WebDriveEntry entries[batch_entries];
};
WebDrive drive;

int32_t address(const void* bytes) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(bytes));
}

int32_t bits(uint32_t value) {
    return static_cast<int32_t>(value);
}

// Asks the call filled in and sleeps until it is answered: the drive's
// worker stores the call's number in `answered` once the answer is there.
int32_t ask(WebDriveOperation operation) {
    WebDriveCall& call = drive.call;
    if (__atomic_load_n(&call.present, __ATOMIC_SEQ_CST) == 0) return not_ready;
    if (operation != WebDriveOperation::list) drive.listed = false; // it may change the folder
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
    drive.call.path = address(path);
    drive.call.path_length = length;
}

bool same_folder(const uint8_t* path, uint16_t length) {
    if (!drive.listed || length != drive.path_length) return false;
    for (uint16_t i = 0; i < length; ++i)
        if (path[i] != drive.path[i]) return false;
    return true;
}

// Index 0 starts a listing afresh; the next indexes come from the batch
// while it has them.
int32_t list(const uint8_t* directory, uint16_t length, uint32_t index, PcDriveEntry* entry) {
    if (index == 0 || !same_folder(directory, length) || index < drive.first ||
        index - drive.first >= drive.count) {
        WebDriveCall& call = drive.call;
        set_path(directory, length);
        call.how = bits(index);
        call.count = batch_entries;
        call.bytes = address(drive.entries);
        const int32_t result = ask(WebDriveOperation::list);
        drive.listed = false;
        if (result != pc_drive_ok) return result;
        const uint32_t given = static_cast<uint32_t>(call.done);
        if (given == 0) return dos_error_no_more_files;
        drive.listed = true;
        for (uint16_t i = 0; i < length; ++i) drive.path[i] = directory[i];
        drive.path_length = length;
        drive.first = index;
        drive.count = given < batch_entries ? given : batch_entries;
    }
    const WebDriveEntry& given = drive.entries[index - drive.first];
    const uint32_t name_length = static_cast<uint32_t>(given.name_length);
    entry->name_length =
        static_cast<uint8_t>(name_length < pc_drive_name_bytes ? name_length : pc_drive_name_bytes);
    const uint8_t* const name = reinterpret_cast<const uint8_t*>(given.name);
    for (uint8_t i = 0; i < entry->name_length; ++i) entry->name[i] = name[i];
    entry->directory = given.directory != 0;
    entry->read_only = given.read_only != 0;
    entry->size = entry->directory ? 0 : static_cast<uint32_t>(given.size);
    entry->time = static_cast<uint16_t>(given.time);
    entry->date = static_cast<uint16_t>(given.date);
    return pc_drive_ok;
}

int32_t open(const uint8_t* path, uint16_t length, uint8_t how, int32_t* handle) {
    set_path(path, length);
    drive.call.how = how;
    const int32_t result = ask(WebDriveOperation::open);
    if (result == pc_drive_ok) *handle = drive.call.done;
    return result;
}

int32_t transfer(WebDriveOperation operation, int32_t handle, uint32_t offset, const uint8_t* bytes,
                 uint32_t count, uint32_t* done) {
    WebDriveCall& call = drive.call;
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
    drive.call.handle = handle;
    const int32_t result = ask(WebDriveOperation::file_information);
    if (result != pc_drive_ok) return result;
    *size = static_cast<uint32_t>(drive.call.size);
    *time = static_cast<uint16_t>(drive.call.time);
    *date = static_cast<uint16_t>(drive.call.date);
    return pc_drive_ok;
}

int32_t set_size(int32_t handle, uint32_t size) {
    drive.call.handle = handle;
    drive.call.size = bits(size);
    return ask(WebDriveOperation::set_size);
}

int32_t set_time(int32_t handle, uint16_t time, uint16_t date) {
    drive.call.handle = handle;
    drive.call.time = time;
    drive.call.date = date;
    return ask(WebDriveOperation::set_time);
}

int32_t close(int32_t handle) {
    drive.call.handle = handle;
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
    drive.call.to = address(to);
    drive.call.to_length = to_length;
    return at_path(WebDriveOperation::rename, from, from_length);
}

int32_t make_directory(const uint8_t* path, uint16_t length) {
    return at_path(WebDriveOperation::make_directory, path, length);
}

int32_t remove_directory(const uint8_t* path, uint16_t length) {
    return at_path(WebDriveOperation::remove_directory, path, length);
}

int32_t set_read_only(const uint8_t* path, uint16_t length, bool read_only) {
    drive.call.how = read_only ? 1 : 0;
    return at_path(WebDriveOperation::set_read_only, path, length);
}

int32_t free_space(uint32_t* free_kib, uint32_t* total_kib) {
    const int32_t result = ask(WebDriveOperation::free_space);
    if (result != pc_drive_ok) return result;
    *free_kib = static_cast<uint32_t>(drive.call.size);
    *total_kib = static_cast<uint32_t>(drive.call.total);
    return pc_drive_ok;
}

} // namespace

void web_drive_reset() {
    drive = WebDrive{};
}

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

// Where the page's drive worker finds the call record.
extern "C" textscreen::WebDriveCall* web_drive_record() {
    return &textscreen::drive.call;
}

// The page gives a drive: from now on the calls go to its worker.
extern "C" void web_give_drive() {
    __atomic_store_n(&textscreen::drive.call.present, 1, __ATOMIC_SEQ_CST);
}
