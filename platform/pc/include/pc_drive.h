// The drive C: of the emulated PC, as the PC core asks a machine for it: a
// record of callbacks in terms of the drive's own relative paths. The core
// does all of DOS's work (8.3 names, matching, the handles, the devices,
// refusing escapes); a drive only lists, reads and changes what the core
// names, and never sees a DOS name.
//
// A path is relative to the drive's root: real names, each one found in a
// listing of its directory (or, for what the core creates, a DOS name in
// upper case), separated by '/', never "." or ".." and never empty except
// for the root itself (length 0). Names are bytes: UTF-8 on the host and the
// web, turned into code page 437 by the core. A drive reads and writes bytes
// only at the pointer a call gives: the core's own buffer or, for a file's
// data that nothing but the program touches meanwhile (anywhere but the BIOS
// data area and video memory), the PC's memory itself; it never reaches
// pc_memory on its own. Every pointer a call is given is good for that call
// alone.
//
// Each callback answers pc_drive_ok, one of DOS's error codes
// (dos_error_file_not_found...), or pc_drive_critical with a critical
// error's code in its low byte (critical_write_protected for a write to a
// read-only drive, critical_drive_not_ready...): the core then raises INT
// 24h as DOS does and fails the call. A drive blocks until it has the answer.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen {

constexpr int32_t pc_drive_ok = 0;
constexpr int32_t pc_drive_critical = 0x100;

constexpr uint16_t pc_drive_name_bytes = 255;  // a real name's longest
constexpr uint16_t pc_drive_path_bytes = 1024; // a relative path's longest

// An entry of a listing.
struct PcDriveEntry {
    uint8_t name[pc_drive_name_bytes];
    uint8_t name_length;
    bool directory; // else a file
    bool read_only;
    uint32_t size; // a file's bytes (at most 4 GiB - 1); 0 for a directory
    uint16_t time; // of its last change, local, packed as dos_time packs it
    uint16_t date; // packed as dos_date packs it
};

// `how` of open: the access as DOS's (open_read, open_write,
// open_read_write), and at most one of these.
constexpr uint8_t pc_drive_create = 0x10;   // a new file: nothing of that name may exist
constexpr uint8_t pc_drive_truncate = 0x20; // an existing file, emptied

struct PcDrive {
    // Entry `index` (0 up) of the directory at `directory`: pc_drive_ok, or
    // dos_error_no_more_files past the last. Index 0 starts a listing: a
    // drive may take a snapshot of the directory then and answer the
    // following indexes from it; a listing is in the same order each time
    // while the directory does not change. An entry a drive cannot open (a
    // link leading out, a device) is not listed.
    int32_t (*list)(const uint8_t* directory, uint16_t length, uint32_t index, PcDriveEntry* entry);
    // Opens the file at `path` as `how` says, giving a handle of the drive's own.
    int32_t (*open)(const uint8_t* path, uint16_t length, uint8_t how, int32_t* handle);
    // Reads or writes up to `count` bytes at `offset`, a write extending the
    // file with zeros up to `offset`. *done: the bytes read (fewer at the
    // end) or written (fewer: the drive is full).
    int32_t (*read)(int32_t handle, uint32_t offset, uint8_t* bytes, uint32_t count,
                    uint32_t* done);
    int32_t (*write)(int32_t handle, uint32_t offset, const uint8_t* bytes, uint32_t count,
                     uint32_t* done);
    // The file's size and the time and date of its last change.
    int32_t (*file_information)(int32_t handle, uint32_t* size, uint16_t* time, uint16_t* date);
    // Cuts or extends (with zeros) the file to `size` bytes.
    int32_t (*set_size)(int32_t handle, uint32_t size);
    int32_t (*set_time)(int32_t handle, uint16_t time, uint16_t date);
    int32_t (*close)(int32_t handle);
    int32_t (*remove_file)(const uint8_t* path, uint16_t length);
    // Renames a file or directory; nothing may exist at `to`.
    int32_t (*rename)(const uint8_t* from, uint16_t from_length, const uint8_t* to,
                      uint16_t to_length);
    int32_t (*make_directory)(const uint8_t* path, uint16_t length);
    // Removes an empty directory (dos_error_access_denied if it is not).
    int32_t (*remove_directory)(const uint8_t* path, uint16_t length);
    int32_t (*set_read_only)(const uint8_t* path, uint16_t length, bool read_only);
    // The drive's free space and its size, in KiB.
    int32_t (*free_space)(uint32_t* free_kib, uint32_t* total_kib);
};

} // namespace textscreen
