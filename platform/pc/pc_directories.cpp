// The emulated PC's DOS services over names (pc_internal.h): the drives,
// the current directory, making and removing directories, deleting and
// renaming, attributes, the free space, and find first and next through the
// disk transfer area, which holds the search as DOS's does: its first 21
// bytes the pattern and where the search goes on, then the entry found.
#include "pc_internal.h"

namespace textscreen {

using namespace pc;

namespace {

Files& files() {
    return core.files;
}

uint8_t attributes_of(const PcDriveEntry& entry) {
    if (entry.directory) return attribute_directory;
    return static_cast<uint8_t>(attribute_archive | (entry.read_only ? attribute_read_only : 0));
}

// The directory a name ends at, as a path: `directory` for "SUB\\", else
// `directory` and `last`; false when that is too deep.
bool target_of(const Name& name, DosPath* target) {
    *target = name.directory;
    if (name.at_directory) return true;
    if (target->depth == most_depth) return false;
    target->names[target->depth++] = name.last;
    return dos_path_length(*target) <= 63;
}

bool same_path(const DosPath& a, const DosPath& b, uint8_t depth) {
    if (a.depth < depth || b.depth < depth) return false;
    for (uint8_t i = 0; i < depth; ++i)
        for (int k = 0; k < 11; ++k)
            if (a.names[i].bytes[k] != b.names[i].bytes[k]) return false;
    return true;
}

void make_directory(ServiceRegisters* regs) {
    const Name name = parse_name(FarAddress{regs->ds, regs->dx});
    if (name.error != 0 || name.empty) return fail(regs, dos_error_path_not_found);
    RealPath directory, path;
    PcDriveEntry entry;
    uint16_t error = resolve_directory(name.directory, &directory, &entry);
    if (error != 0) return fail(regs, error);
    if (name.at_directory || name.device != no_device) return fail(regs, dos_error_access_denied);
    DosPath target;
    if (name.wildcards || name.invalid_last || !target_of(name, &target))
        return fail(regs, dos_error_path_not_found);
    error = new_entry(directory, name.last, &path);
    if (error != 0) return fail(regs, error);
    error = drive_call(true, [&] { return drive().make_directory(path.bytes, path.length); });
    if (error != 0) return fail(regs, error);
    succeed(regs);
}

// The directory a name for functions 3Ah and 3Bh names, resolved.
uint16_t directory_named(const Name& name, DosPath* target, RealPath* real) {
    if (name.error != 0 || name.empty || name.device != no_device || name.wildcards ||
        name.invalid_last || !target_of(name, target))
        return dos_error_path_not_found;
    PcDriveEntry entry;
    return resolve_directory(*target, real, &entry);
}

void remove_directory(ServiceRegisters* regs) {
    DosPath target;
    RealPath real;
    const uint16_t error =
        directory_named(parse_name(FarAddress{regs->ds, regs->dx}), &target, &real);
    if (error != 0) return fail(regs, error);
    if (target.depth == 0 ||
        (target.depth == files().current.depth && same_path(target, files().current, target.depth)))
        return fail(regs, dos_error_current_directory);
    const uint16_t removed =
        drive_call(true, [&] { return drive().remove_directory(real.bytes, real.length); });
    if (removed != 0) return fail(regs, removed);
    succeed(regs);
}

void change_directory(ServiceRegisters* regs) {
    DosPath target;
    RealPath real;
    const uint16_t error =
        directory_named(parse_name(FarAddress{regs->ds, regs->dx}), &target, &real);
    if (error != 0) return fail(regs, error);
    files().current = target;
    succeed(regs);
}

void current_directory(ServiceRegisters* regs) {
    if (regs->dl != 0 && regs->dl != 3) return fail(regs, dos_error_invalid_drive);
    uint8_t text[64];
    const uint8_t length = display_path(files().current, text);
    for (uint8_t i = 0; i <= length; ++i)
        machine_store_byte(regs->ds, static_cast<uint16_t>(regs->si + i), text[i]);
    succeed(regs);
}

// An existing file's or directory's entry, for functions 41h, 43h and 56h:
// a device, a wildcard or no name at all is not found.
uint16_t entry_named(const Name& name, RealPath* real, PcDriveEntry* entry) {
    if (name.error != 0) return name.error;
    if (name.empty) return dos_error_file_not_found;
    RealPath directory;
    const uint16_t error = resolve_directory(name.directory, &directory, entry);
    if (error != 0) return error;
    *real = directory;
    if (name.at_directory) return 0; // the directory itself
    if (name.device != no_device || name.wildcards || name.invalid_last)
        return dos_error_file_not_found;
    return look_up(directory, name.last, real, entry);
}

void delete_file(ServiceRegisters* regs) {
    const Name name = parse_name(FarAddress{regs->ds, regs->dx});
    RealPath path;
    PcDriveEntry entry;
    uint16_t error = entry_named(name, &path, &entry);
    if (error == 0 && entry.directory) error = dos_error_file_not_found;
    if (error == 0 && entry.read_only) error = dos_error_access_denied;
    if (error == 0)
        error = drive_call(true, [&] { return drive().remove_file(path.bytes, path.length); });
    if (error != 0) return fail(regs, error);
    succeed(regs);
}

// Only read-only is kept of what function 4301h sets; volume label and
// directory bits are refused, as DOS refuses them.
void file_attributes(ServiceRegisters* regs) {
    if (regs->al != attributes_get && regs->al != attributes_set)
        return fail(regs, dos_error_invalid_function);
    const Name name = parse_name(FarAddress{regs->ds, regs->dx});
    RealPath path;
    PcDriveEntry entry;
    const uint16_t error = entry_named(name, &path, &entry);
    if (error != 0) return fail(regs, error);
    if (regs->al == attributes_get) {
        regs->cx = attributes_of(entry);
        regs->ax = regs->cx;
        return succeed(regs);
    }
    const uint16_t refused =
        attribute_volume_label | 0xC0 | (entry.directory ? 0 : attribute_directory);
    if ((regs->cx & refused) != 0 || (entry.directory && path.length == 0))
        return fail(regs, dos_error_access_denied);
    const bool read_only = (regs->cx & attribute_read_only) != 0;
    if (!entry.directory && read_only != entry.read_only) {
        const uint16_t set = drive_call(
            true, [&] { return drive().set_read_only(path.bytes, path.length, read_only); });
        if (set != 0) return fail(regs, set);
    }
    succeed(regs);
}

// A file or directory renamed, also into another directory; a directory
// may not go inside itself.
void rename(ServiceRegisters* regs) {
    const Name from = parse_name(FarAddress{regs->ds, regs->dx});
    const Name to = parse_name(FarAddress{regs->es, regs->di});
    RealPath source, directory, target;
    PcDriveEntry entry;
    uint16_t error = entry_named(from, &source, &entry);
    if (error == 0 && from.at_directory) error = dos_error_file_not_found;
    if (error != 0) return fail(regs, error);
    const bool moving_directory = entry.directory;
    if (to.error != 0 || to.empty || to.wildcards || to.invalid_last)
        return fail(regs, dos_error_path_not_found);
    error = resolve_directory(to.directory, &directory, &entry);
    if (error != 0) return fail(regs, error);
    DosPath moved, into;
    if (to.at_directory || to.device != no_device) return fail(regs, dos_error_access_denied);
    if (!target_of(from, &moved) || !target_of(to, &into))
        return fail(regs, dos_error_path_not_found);
    if (moving_directory && same_path(into, moved, moved.depth))
        return fail(regs, dos_error_access_denied);
    error = new_entry(directory, to.last, &target);
    if (error != 0) return fail(regs, error);
    error = drive_call(true, [&] {
        return drive().rename(source.bytes, source.length, target.bytes, target.length);
    });
    if (error != 0) return fail(regs, error);
    succeed(regs);
}

// 64 sectors of 512 bytes a cluster, at most 65535 clusters: up to 2 GiB
// shown, as DOS shows a large disk.
void free_space(ServiceRegisters* regs) {
    if (regs->dl != 0 && regs->dl != 3) {
        regs->ax = 0xFFFF;
        return;
    }
    uint32_t free_kib = 0, total_kib = 0;
    const uint16_t error =
        drive_call(false, [&] { return drive().free_space(&free_kib, &total_kib); });
    if (error != 0) {
        regs->ax = 0xFFFF;
        return;
    }
    const uint32_t total = total_kib / 32 < 0xFFFF ? total_kib / 32 : 0xFFFF;
    const uint32_t free = free_kib / 32 < total ? free_kib / 32 : total;
    regs->ax = 64;
    regs->bx = static_cast<uint16_t>(free);
    regs->cx = 512;
    regs->dx = static_cast<uint16_t>(total);
}

// --- Find first and next ---

// The disk transfer area's first 21 bytes, as this PC keeps a search there.
constexpr uint16_t dta_drive = 0x00;
constexpr uint16_t dta_pattern = 0x01;    // 11 bytes
constexpr uint16_t dta_attributes = 0x0C; // the search's
constexpr uint16_t dta_next = 0x0D;       // a word: the listing's index to go on from
constexpr uint16_t dta_slot = 0x0F;       // the core's search, 0xFF: none to go on with
constexpr uint16_t dta_generation = 0x10; // a double word
constexpr uint8_t no_slot = 0xFF;

uint8_t dta_byte(uint16_t offset) {
    return machine_read_byte(files().dta.segment,
                             static_cast<uint16_t>(files().dta.offset + offset));
}

void put_dta(uint16_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        machine_store_byte(files().dta.segment,
                           static_cast<uint16_t>(files().dta.offset + offset + i),
                           static_cast<uint8_t>(value >> (8 * i)));
}

void put_found(const DosName& name, uint8_t attributes, const PcDriveEntry& entry) {
    put_dta(dta_attribute, attributes, 1);
    put_dta(dta_time, entry.time, 2);
    put_dta(dta_date, entry.date, 2);
    put_dta(dta_size, entry.size, 4);
    uint8_t text[13];
    const uint8_t length = display_name(name, text);
    for (uint8_t i = 0; i < 13; ++i)
        put_dta(static_cast<uint16_t>(dta_name + i), i < length ? text[i] : 0, 1);
}

// From listing index `next` on: the first entry that matches. The
// subdirectory's listing starts with "." and "..".
void search_from(ServiceRegisters* regs, uint8_t slot, uint16_t next) {
    const Search& search = files().searches[slot];
    DosName pattern;
    for (int i = 0; i < 11; ++i)
        pattern.bytes[i] = dta_byte(static_cast<uint16_t>(dta_pattern + i));
    const uint8_t attributes = dta_byte(dta_attributes);
    for (uint32_t index = next; index < 0xFFFF; ++index) {
        PcDriveEntry entry{};
        DosName name;
        const uint32_t dots = search.in_subdirectory ? 2 : 0;
        if (index < dots) {
            for (uint8_t& byte : name.bytes) byte = ' ';
            name.bytes[0] = name.bytes[index] = '.';
            entry.directory = true;
            entry.time = search.time;
            entry.date = search.date;
        } else {
            const uint16_t error = drive_call(false, [&] {
                return drive().list(search.directory.bytes, search.directory.length, index - dots,
                                    &entry);
            });
            if (error != 0) return fail(regs, error);
            name = dos_name_of(entry);
        }
        if (!matches(pattern, name) || (entry.directory && (attributes & attribute_directory) == 0))
            continue;
        put_dta(dta_next, index + 1, 2);
        put_found(name, attributes_of(entry), entry);
        return succeed(regs);
    }
    fail(regs, dos_error_no_more_files);
}

// A device found by its name: one entry, attribute 40h.
void find_device(ServiceRegisters* regs, const DosName& name) {
    put_dta(dta_slot, no_slot, 1);
    DosName shown = name;
    for (int i = 3; i < 11; ++i) shown.bytes[i] = ' ';
    put_found(shown, 0x40, PcDriveEntry{});
    succeed(regs);
}

void find_first(ServiceRegisters* regs) {
    const Name name = parse_name(FarAddress{regs->ds, regs->dx});
    if (name.error != 0) return fail(regs, name.error);
    if (name.empty) return fail(regs, dos_error_file_not_found);
    RealPath directory;
    PcDriveEntry entry;
    const uint16_t error = resolve_directory(name.directory, &directory, &entry);
    if (error != 0) return fail(regs, error);
    if (name.device != no_device) return find_device(regs, name.last);
    put_dta(dta_slot, no_slot, 1);
    if (name.at_directory || name.invalid_last || regs->cx == attribute_volume_label)
        return fail(regs, dos_error_no_more_files); // this drive has no volume label
    Files& f = files();
    const uint8_t slot = static_cast<uint8_t>(++f.generation % most_searches);
    f.searches[slot] =
        Search{f.generation, name.directory.depth > 0, entry.time, entry.date, directory};
    put_dta(dta_drive, 3, 1);
    for (int i = 0; i < 11; ++i)
        put_dta(static_cast<uint16_t>(dta_pattern + i), name.last.bytes[i], 1);
    put_dta(dta_attributes, regs->cl, 1);
    put_dta(dta_slot, slot, 1);
    put_dta(dta_generation, f.generation, 4);
    search_from(regs, slot, 0);
}

void find_next(ServiceRegisters* regs) {
    const uint8_t slot = dta_byte(dta_slot);
    uint32_t generation = 0;
    for (int i = 0; i < 4; ++i)
        generation |= static_cast<uint32_t>(dta_byte(static_cast<uint16_t>(dta_generation + i)))
                      << (8 * i);
    if (slot >= most_searches || files().searches[slot].generation != generation || generation == 0)
        return fail(regs, dos_error_no_more_files);
    search_from(regs, slot,
                static_cast<uint16_t>(dta_byte(dta_next) | dta_byte(dta_next + 1) << 8));
}

} // namespace

void pc::directory_services(ServiceRegisters* regs) {
    Files& f = files();
    switch (regs->ah) {
    case int21_select_drive: regs->al = 5; break; // A: to E:, DOS's LASTDRIVE; C: stays
    case int21_current_drive: regs->al = 2; break;
    case int21_set_dta: f.dta = FarAddress{regs->ds, regs->dx}; break;
    case int21_get_dta:
        regs->es = f.dta.segment;
        regs->bx = f.dta.offset;
        break;
    case int21_free_space: free_space(regs); break;
    case int21_make_directory: make_directory(regs); break;
    case int21_remove_directory: remove_directory(regs); break;
    case int21_change_directory: change_directory(regs); break;
    case int21_current_directory: current_directory(regs); break;
    case int21_delete_file: delete_file(regs); break;
    case int21_file_attributes: file_attributes(regs); break;
    case int21_rename_file: rename(regs); break;
    case int21_find_first: find_first(regs); break;
    case int21_find_next: find_next(regs); break;
    default: break;
    }
}

} // namespace textscreen
