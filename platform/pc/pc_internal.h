// What the parts of the PC core share and no machine sees: the core's one
// state record, the data area's bytes, the machine's optional callbacks, and
// what one part's service takes from another's. The parts: pc_core.cpp (the
// state, the dispatch of software interrupts and the vectors, the programs'
// data), pc_video.cpp (INT 10h), pc_keyboard.cpp (the ring and INT 16h),
// pc_dos.cpp (INT 21h's console, clock and process), pc_dos_input.cpp
// (its buffered input), pc_names.cpp (DOS's names and paths over the
// drive), pc_files.cpp (the handles and the devices) and pc_directories.cpp
// (directories, searches and names' other services), pc_mouse.cpp (INT 33h)
// and pc_waits.cpp (the timed waits).
#pragma once

#include "pc_core.h"

#include <textscreen/services.h>

namespace textscreen::pc {

// --- Names and paths (pc_names.cpp) ---

// A name as DOS keeps it in a directory: 8 bytes of name and 3 of
// extension, upper case, padded with blanks; in a pattern '?' matches any
// byte. "." and ".." are ".       " and "..      ".
struct DosName {
    uint8_t bytes[11];
};

// A directory as DOS names it: its names from the root (depth 0: the root).
// DOS's paths hold at most 63 characters: 32 names fit any.
constexpr uint8_t most_depth = 32;
struct DosPath {
    uint8_t depth;
    DosName names[most_depth];
};

// A path of the drive (pc_drive.h).
struct RealPath {
    uint16_t length;
    uint8_t bytes[pc_drive_path_bytes];
};

enum Device : uint8_t { no_device, device_console, device_null, device_auxiliary, device_printer };

// A program's name as DOS reads it: the drive's directory it lies in and
// its last part. `error` (path not found) when the name cannot lie on the
// drive at all (another drive, `..` past the root, a character DOS refuses,
// a wildcard in a directory, more than 63 characters).
struct Name {
    uint16_t error;
    bool empty;        // "": nothing at all
    bool at_directory; // the name ends at `directory` ("C:", "SUB\", ".."): no last part
    bool wildcards;    // `last` holds '?'
    bool invalid_last; // `last` can be no entry's name ("A.B.C")
    Device device;     // `last` names a device, in any directory and with any extension
    DosPath directory;
    DosName last;
};
Name parse_name(FarAddress at);

// How an entry of the drive is shown: its own name when that is an 8.3
// name, else an alias made from a hash of the whole name (the same in
// every listing).
DosName dos_name_of(const PcDriveEntry& entry);
bool matches(const DosName& pattern, const DosName& name);
// NAME.EXT, zero-terminated; gives the length without the zero.
uint8_t display_name(const DosName& name, uint8_t text[13]);
// "DIR\SUB" as function 47h gives it, zero-terminated, in at most 64 bytes.
uint8_t display_path(const DosPath& path, uint8_t text[64]);
// The length of `path` with `name` appended, as DOS counts: DOS refuses more than 63.
uint16_t dos_path_length(const DosPath& path);
// Appends a name (a real one found in a listing, or the real name of DOS
// name `name` for an entry being made); false when the path would be too long.
bool append_real(RealPath* path, const uint8_t* name, uint8_t length);
bool append_new_name(RealPath* path, const DosName& name);

// The drive's answer, critical errors taken through INT 24h: 0, or a DOS
// error code (dos_error_failed_critical when the handler failed the call).
// take_critical raises INT 24h and says whether the handler asked to retry;
// a call is retried at most 100 times.
const PcDrive& drive();
bool take_critical(int32_t answer, bool writing);
template <class Call> uint16_t drive_call(bool writing, Call call) {
    for (int tries = 0;; ++tries) {
        const int32_t answer = call();
        if (answer < pc_drive_critical) return static_cast<uint16_t>(answer);
        if (!take_critical(answer, writing) || tries == 100) return dos_error_failed_critical;
    }
}

// The directory `path` names on the drive, and its own entry (for the
// root: a directory of no time). dos_error_path_not_found when one of its
// names is missing or a file.
uint16_t resolve_directory(const DosPath& path, RealPath* real, PcDriveEntry* entry);
// The entry named `name` in directory `directory`, with its path:
// dos_error_file_not_found when there is none.
uint16_t look_up(const RealPath& directory, const DosName& name, RealPath* real,
                 PcDriveEntry* entry);
// The path of a new entry `name` in `directory`: dos_error_access_denied
// when something of that name is there.
uint16_t new_entry(const RealPath& directory, const DosName& name, RealPath* path);
// The same for a program's name: its directory (resolved into
// `directory`), then its last part.
uint16_t look_up_name(const Name& name, RealPath* directory, RealPath* real, PcDriveEntry* entry);

// --- The file services (pc_files.cpp, pc_directories.cpp) ---

constexpr uint8_t most_handles = 20; // a program's table, 0-4 taken from the start
constexpr uint8_t most_searches = 8; // searches find next can go on with
constexpr uint16_t bounce_bytes = 16384;

struct OpenFile {
    uint8_t kind; // a Device, or open_file_kind
    uint8_t access;
    bool written;
    bool time_set; // by function 57h: kept, and given to the drive at the close
    uint16_t time, date;
    uint32_t position;
    int32_t drive_handle;
};
constexpr uint8_t free_handle = 0xFF;
constexpr uint8_t open_file_kind = 0x10;

// A search find next goes on with: the directory, found again through the
// slot and generation the disk transfer area holds.
struct Search {
    uint32_t generation;
    bool in_subdirectory; // "." and ".." come first
    uint16_t time, date;  // of the directory itself, for them
    RealPath directory;
};

struct Files {
    OpenFile handles[most_handles];
    DosPath current; // C:'s current directory
    FarAddress dta;
    Search searches[most_searches];
    uint32_t generation; // the last search's
    // Console input as DOS cooks it: a line, handed out over reads.
    uint8_t line[128];
    uint8_t line_length, line_taken;
    uint8_t bounce[bounce_bytes]; // bytes on their way between the drive and the PC's memory
};

// Where programs' data goes (machine_service_data): 1000:0000 up to the
// video memory, which nothing else of this PC uses. The default disk
// transfer area is at 0FF0:0080, where a program segment's would be.
constexpr uint32_t data_first = 0x10000;
constexpr uint32_t data_past = 0xA0000;
constexpr FarAddress default_dta = {0x0FF0, 0x0080};

void reset_files();
void file_services(ServiceRegisters* regs);
void directory_services(ServiceRegisters* regs);
void fail(ServiceRegisters* regs, uint16_t error);
void succeed(ServiceRegisters* regs);

// The PC's state beyond its memory: everything else a PC keeps is in the
// data area. pc_core_reset sets it afresh.
struct Core {
    const PcMachine* machine;
    InterruptHandler vectors[256];
    bool break_arrived; // during the current service call or wait
    bool break_checking;
    uint32_t data_used; // by service_data since the last service call
    Files files;
};
extern Core core;

// Copies `count` bytes into or out of the PC's memory from `at` on, the
// offset wrapping within its segment and the address at 1 MiB as byte by
// byte: plain copies, but byte by byte (machine_store_byte,
// machine_read_byte) over the data area and video memory, which the
// display reads while the program runs.
void copy_into_pc(FarAddress at, const uint8_t* bytes, uint32_t count);
void copy_from_pc(uint8_t* bytes, FarAddress at, uint32_t count);
// The PC's memory of those `count` bytes as one run of the program's own,
// for the drive to read into or write from in place; null where they wrap
// or the display reads them (they then go through a copy).
uint8_t* unshared_run(FarAddress at, uint32_t count);

inline uint8_t load(uint16_t offset) {
    return machine_read_byte(bda_segment, offset);
}
inline void store(uint16_t offset, uint8_t value) {
    machine_store_byte(bda_segment, offset, value);
}
inline void store_word(uint16_t segment, uint16_t offset, uint16_t value) {
    machine_store_byte(segment, offset, static_cast<uint8_t>(value));
    machine_store_byte(segment, static_cast<uint16_t>(offset + 1),
                       static_cast<uint8_t>(value >> 8));
}

// The callbacks a machine may leave null.
inline void service_done() {
    if (core.machine->service_done != nullptr) core.machine->service_done();
}
inline void screen_changed() {
    if (core.machine->screen_changed != nullptr) core.machine->screen_changed();
}
inline void count_poll() {
    if (core.machine->count_poll != nullptr) core.machine->count_poll();
}

// The services, by the function in AH; a function they lack does nothing.
void video_service(ServiceRegisters* regs);
void keyboard_service(ServiceRegisters* regs);
void dos_services(ServiceRegisters* regs);
void mouse_service(ServiceRegisters* regs);

// The mouse: its state as at power-on (no reset has found the mouse yet);
// and around a mode set, the pointer taken off the screen before and drawn
// again after, in the new mode, if it shows.
void reset_mouse_state();
// The program's handler (function 0Ch) taken back, as every ending does.
void mouse_drop_handler();
void mouse_before_mode_set();
void mouse_after_mode_set();
// The events of the mouse that moved the pointer or changed its buttons,
// counted (wrapping) since power-on: a wait for input ends when it moves.
uint32_t mouse_events_counted();

// Video: a mode set as function 00h makes it (bit 7 of `requested`: keep the
// memory), and teletype output as function 0Eh writes it (with `attribute`
// when `with_attribute`, else the cell's own).
void set_mode(uint8_t requested);
void teletype(uint8_t character, bool with_attribute, uint8_t attribute);

// The keyboard: the ring emptied as at power-on, the ring emptied of what
// waits (DOS's flush), and a wait for a key as function 00h waits (0 when a
// Ctrl-Break came first).
void reset_keyboard_ring();
void flush_keyboard_ring();
uint16_t wait_for_key();

// DOS: a character written on the console (function 06h's output and the
// echo of 0Ah), and the buffered input of function 0Ah.
void console_output(uint8_t character);
void buffered_input(ServiceRegisters* regs);

} // namespace textscreen::pc
