// DOS's names over the machine's drive (pc_internal.h): a program's name
// read as DOS reads it (a drive, `\` or `/`, "." and "..", 8.3 names cut to
// length, in any case, wildcards, the devices), the DOS name of each real
// name of the drive (an alias for one that is no 8.3 name), and the walk
// from DOS's names to the drive's paths through its listings, critical
// errors taken through INT 24h.
#include "pc_internal.h"

#include <textscreen/cp437.h>

namespace textscreen {

using namespace pc;

namespace {

constexpr uint16_t longest_name = 128; // DOS reads a name of at most 128 bytes
constexpr uint16_t longest_path = 63;  // a directory's, as function 47h gives it

uint8_t upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool separator(uint8_t c) {
    return c == '\\' || c == '/';
}

// A byte DOS takes in a name (wildcards aside): code page 437's letters and
// signs above 7Fh too, no blank, no control, none of "*+,./:;<=>?[\]|.
bool valid_in_name(uint8_t c) {
    if (c >= 0x80) return true;
    if (c <= 0x20 || c == 0x7F) return false;
    for (const char* refused = "\"*+,./:;<=>?[\\]|"; *refused != 0; ++refused)
        if (c == static_cast<uint8_t>(*refused)) return false;
    return true;
}

DosName blank_name() {
    DosName name{};
    for (uint8_t& byte : name.bytes) byte = ' ';
    return name;
}

bool same_name(const DosName& a, const DosName& b) {
    for (int i = 0; i < 11; ++i)
        if (a.bytes[i] != b.bytes[i]) return false;
    return true;
}

// One part of a name, as DOS turns it into its 11 bytes: the name cut at 8,
// the extension at 3, '*' filling its part with '?'. Sets `refused` for a
// byte DOS never takes, `invalid` for what is no name (a second dot, an
// empty name, a blank).
struct Part {
    DosName name;
    bool wildcards, refused, invalid;
};

Part parse_part(const uint8_t* text, uint16_t length) {
    Part part{blank_name(), false, false, false};
    int field_start = 0, field_size = 8, used = 0;
    bool star = false, in_extension = false;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t c = text[i];
        if (c == '.') {
            if (in_extension) part.invalid = true;
            in_extension = true;
            field_start = 8;
            field_size = 3;
            used = 0;
            star = false;
            continue;
        }
        if (star) continue; // what follows a '*' in its part counts for nothing
        if (c == '*') {
            for (; used < field_size; ++used) part.name.bytes[field_start + used] = '?';
            part.wildcards = star = true;
        } else if (c == '?' || valid_in_name(c)) {
            if (used < field_size) part.name.bytes[field_start + used++] = upper(c);
            part.wildcards |= c == '?';
        } else if (c == ' ') {
            part.invalid = true; // a blank is in no entry's name, and in none made
        } else {
            part.refused = true;
        }
    }
    if (part.name.bytes[0] == ' ') part.invalid = true;
    return part;
}

Device device_named(const DosName& name) {
    const char* const devices[] = {"CON", "NUL", "AUX", "PRN"};
    constexpr Device kinds[] = {device_console, device_null, device_auxiliary, device_printer};
    for (int d = 0; d < 4; ++d) {
        bool same = name.bytes[3] == ' ';
        for (int i = 0; i < 3; ++i) same &= name.bytes[i] == static_cast<uint8_t>(devices[d][i]);
        if (same) return kinds[d];
    }
    return no_device;
}

uint8_t part_length(const uint8_t* bytes, uint8_t size) {
    uint8_t length = size;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    return length;
}

// A real name in code page 437, when all of it is UTF-8 of characters the
// code page has: its length, else -1.
int real_name_in_cp437(const PcDriveEntry& entry, uint8_t* text) {
    size_t at = 0;
    int length = 0;
    for (; at < entry.name_length; ++length) {
        const detail::Utf8Character c =
            detail::utf8_character(entry.name + at, entry.name_length - at);
        if (c.length == 0) return -1;
        const int byte = c.code_point < 0x80 ? static_cast<int>(c.code_point)
                                             : detail::cp437_byte_of(c.code_point);
        if (byte < 0) return -1;
        text[length] = static_cast<uint8_t>(byte);
        at += c.length;
    }
    return length;
}

// Whether `text` is an 8.3 name as it stands (in any case): a name of 1 to
// 8 bytes DOS takes, then maybe a dot and an extension of 1 to 3.
bool is_8_3(const uint8_t* text, uint8_t length, DosName* name) {
    *name = blank_name();
    int used = 0, field_start = 0, field_size = 8;
    for (uint8_t i = 0; i < length; ++i) {
        if (text[i] == '.') {
            if (field_start == 8 || used == 0 || i + 1 == length) return false;
            field_start = 8;
            field_size = 3;
            used = 0;
            continue;
        }
        if (!valid_in_name(text[i]) || used == field_size) return false;
        name->bytes[field_start + used++] = upper(text[i]);
    }
    return used > 0;
}

// A long name's alias, from the whole name's hash so that it is the same in
// every listing whatever else the directory holds: up to two of its first
// characters DOS takes, hexadecimal digits of the hash to six, "~1", and up
// to three characters of its extension. "My notes.text" is MY4F2A~1.TEX.
DosName alias_of(const PcDriveEntry& entry) {
    uint32_t hash = 2166136261u; // FNV-1a
    for (uint8_t i = 0; i < entry.name_length; ++i) hash = (hash ^ entry.name[i]) * 16777619u;
    uint8_t dot = 0;
    for (uint8_t i = 1; i < entry.name_length; ++i)
        if (entry.name[i] == '.') dot = i;
    DosName name = blank_name();
    int used = 0;
    for (uint8_t i = 0; i < (dot == 0 ? entry.name_length : dot) && used < 2; ++i) {
        const uint8_t c = entry.name[i];
        if (c < 0x80 && valid_in_name(c)) name.bytes[used++] = upper(c);
    }
    for (int digits = 6 - used; used < 6; ++used, --digits)
        name.bytes[used] =
            static_cast<uint8_t>("0123456789ABCDEF"[(hash >> (4 * (digits - 1))) & 0x0F]);
    name.bytes[6] = '~';
    name.bytes[7] = '1';
    used = 0;
    for (uint8_t i = static_cast<uint8_t>(dot + 1); dot != 0 && i < entry.name_length && used < 3;
         ++i) {
        const uint8_t c = entry.name[i];
        if (c < 0x80 && valid_in_name(c)) name.bytes[8 + used++] = upper(c);
    }
    return name;
}

// The drive of a machine that gave none: never ready.
constexpr int32_t not_ready = pc_drive_critical | critical_drive_not_ready;
constexpr PcDrive absent_drive = {
    .list = [](const uint8_t*, uint16_t, uint32_t, PcDriveEntry*) { return not_ready; },
    .open = [](const uint8_t*, uint16_t, uint8_t, int32_t*) { return not_ready; },
    .read = [](int32_t, uint32_t, uint8_t*, uint32_t, uint32_t*) { return not_ready; },
    .write = [](int32_t, uint32_t, const uint8_t*, uint32_t, uint32_t*) { return not_ready; },
    .file_information = [](int32_t, uint32_t*, uint16_t*, uint16_t*) { return not_ready; },
    .set_size = [](int32_t, uint32_t) { return not_ready; },
    .set_time = [](int32_t, uint16_t, uint16_t) { return not_ready; },
    .close = [](int32_t) { return not_ready; },
    .remove_file = [](const uint8_t*, uint16_t) { return not_ready; },
    .rename = [](const uint8_t*, uint16_t, const uint8_t*, uint16_t) { return not_ready; },
    .make_directory = [](const uint8_t*, uint16_t) { return not_ready; },
    .remove_directory = [](const uint8_t*, uint16_t) { return not_ready; },
    .set_read_only = [](const uint8_t*, uint16_t, bool) { return not_ready; },
    .free_space = [](uint32_t*, uint32_t*) { return not_ready; },
};

} // namespace

Name pc::parse_name(FarAddress at) {
    Name name{};
    uint8_t text[longest_name];
    uint16_t length = 0;
    for (;; ++length) {
        if (length == longest_name) {
            name.error = dos_error_path_not_found;
            return name;
        }
        text[length] = machine_read_byte(at.segment, static_cast<uint16_t>(at.offset + length));
        if (text[length] == 0) break;
    }
    name.directory = core.files.current;
    if (length == 0) {
        name.empty = true;
        return name;
    }
    uint16_t i = 0;
    if (length >= 2 && text[1] == ':') {
        if (upper(text[0]) != 'C') { // the one drive; a letter or not, any other is none
            name.error = dos_error_path_not_found;
            return name;
        }
        i = 2;
    }
    if (i < length && separator(text[i])) name.directory.depth = 0;
    name.at_directory = true;
    while (i < length) {
        while (i < length && separator(text[i])) ++i;
        if (i == length) break;
        uint16_t end = i;
        while (end < length && !separator(text[end])) ++end;
        const bool last = end == length;
        uint16_t dots = 0;
        while (i + dots < end && text[i + dots] == '.') ++dots;
        if (dots == end - i) {
            if (dots > 2 || (dots == 2 && name.directory.depth == 0)) {
                name.error = dos_error_path_not_found; // "..." or `..` past the root
                return name;
            }
            if (dots == 2) --name.directory.depth;
        } else {
            const Part part = parse_part(text + i, static_cast<uint16_t>(end - i));
            if (part.refused || (!last && (part.wildcards || part.invalid))) {
                name.error = dos_error_path_not_found;
                return name;
            }
            if (last) {
                name.at_directory = false;
                name.last = part.name;
                name.wildcards = part.wildcards;
                name.invalid_last = part.invalid;
                if (!part.wildcards && !part.invalid) name.device = device_named(part.name);
            } else {
                if (name.directory.depth == most_depth) {
                    name.error = dos_error_path_not_found;
                    return name;
                }
                name.directory.names[name.directory.depth++] = part.name;
            }
        }
        i = end;
    }
    if (dos_path_length(name.directory) > longest_path) name.error = dos_error_path_not_found;
    return name;
}

DosName pc::dos_name_of(const PcDriveEntry& entry) {
    uint8_t text[pc_drive_name_bytes];
    DosName name;
    const int length = real_name_in_cp437(entry, text);
    if (length > 0 && is_8_3(text, static_cast<uint8_t>(length), &name)) return name;
    return alias_of(entry);
}

bool pc::matches(const DosName& pattern, const DosName& name) {
    for (int i = 0; i < 11; ++i)
        if (pattern.bytes[i] != '?' && pattern.bytes[i] != name.bytes[i]) return false;
    return true;
}

uint8_t pc::display_name(const DosName& name, uint8_t text[13]) {
    uint8_t length = part_length(name.bytes, 8);
    for (uint8_t i = 0; i < length; ++i) text[i] = name.bytes[i];
    const uint8_t extension = part_length(name.bytes + 8, 3);
    if (extension > 0) {
        text[length++] = '.';
        for (uint8_t i = 0; i < extension; ++i) text[length++] = name.bytes[8 + i];
    }
    text[length] = 0;
    return length;
}

uint16_t pc::dos_path_length(const DosPath& path) {
    uint16_t length = 0;
    uint8_t text[13];
    for (uint8_t i = 0; i < path.depth; ++i)
        length =
            static_cast<uint16_t>(length + (i > 0 ? 1 : 0) + display_name(path.names[i], text));
    return length;
}

uint8_t pc::display_path(const DosPath& path, uint8_t text[64]) {
    uint8_t length = 0;
    uint8_t name[13];
    for (uint8_t i = 0; i < path.depth; ++i) {
        const uint8_t size = display_name(path.names[i], name);
        if (length + (i > 0 ? 1 : 0) + size > longest_path) break;
        if (i > 0) text[length++] = '\\';
        for (uint8_t k = 0; k < size; ++k) text[length++] = name[k];
    }
    text[length] = 0;
    return length;
}

bool pc::append_real(RealPath* path, const uint8_t* name, uint8_t length) {
    const uint32_t needed = path->length + (path->length > 0 ? 1u : 0u) + length;
    if (needed > pc_drive_path_bytes) return false;
    if (path->length > 0) path->bytes[path->length++] = '/';
    for (uint8_t i = 0; i < length; ++i) path->bytes[path->length++] = name[i];
    return true;
}

// The entry a program makes is named by its DOS name, in UTF-8.
bool pc::append_new_name(RealPath* path, const DosName& name) {
    uint8_t text[13];
    const uint8_t length = display_name(name, text);
    uint8_t utf8[13 * 3];
    uint8_t size = 0;
    for (uint8_t i = 0; i < length; ++i) {
        const uint32_t code_point =
            text[i] < 0x7F ? text[i] : detail::cp437_high_glyphs[text[i] - 0x7F];
        if (code_point < 0x80) {
            utf8[size++] = static_cast<uint8_t>(code_point);
        } else if (code_point < 0x800) {
            utf8[size++] = static_cast<uint8_t>(0xC0 | code_point >> 6);
            utf8[size++] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        } else {
            utf8[size++] = static_cast<uint8_t>(0xE0 | code_point >> 12);
            utf8[size++] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
            utf8[size++] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        }
    }
    return append_real(path, utf8, size);
}

const PcDrive& pc::drive() {
    return core.machine->drive != nullptr ? *core.machine->drive : absent_drive;
}

// INT 24h as DOS raises it for a disk: AH the kind (a write or a read in
// the data area, fail and retry allowed), AL the drive, DI the error.
// Without a handler DOS's own fails the call. Ignore is not allowed, so it
// fails too; abort ends the program through INT 23h, as Ctrl-C does.
bool pc::take_critical(int32_t answer, bool writing) {
    InterruptHandler const handler = core.vectors[vector_critical_error];
    if (handler == nullptr) return false;
    InterruptContext context{};
    context.regs.ah = static_cast<uint8_t>((writing ? 0x01 : 0x00) | 0x06 | 0x08 | 0x10);
    context.regs.al = 2; // C:
    context.regs.di = static_cast<uint16_t>(answer & 0xFF);
    handler(&context);
    if (context.regs.al == critical_answer_abort) {
        if (core.vectors[vector_ctrl_break] != nullptr) {
            InterruptContext ending{};
            core.vectors[vector_ctrl_break](&ending);
        }
        machine_end_process(0);
    }
    return context.regs.al == critical_answer_retry;
}

uint16_t pc::look_up(const RealPath& directory, const DosName& name, RealPath* real,
                     PcDriveEntry* entry) {
    for (uint32_t index = 0;; ++index) {
        const uint16_t error = drive_call(
            false, [&] { return drive().list(directory.bytes, directory.length, index, entry); });
        if (error == dos_error_no_more_files) return dos_error_file_not_found;
        if (error != 0) return error;
        if (!same_name(dos_name_of(*entry), name)) continue;
        *real = directory;
        return append_real(real, entry->name, entry->name_length) ? 0 : dos_error_path_not_found;
    }
}

uint16_t pc::new_entry(const RealPath& directory, const DosName& name, RealPath* path) {
    PcDriveEntry entry;
    const uint16_t error = look_up(directory, name, path, &entry);
    if (error == 0) return dos_error_access_denied;
    if (error != dos_error_file_not_found) return error;
    *path = directory;
    return append_new_name(path, name) ? 0 : dos_error_path_not_found;
}

uint16_t pc::resolve_directory(const DosPath& path, RealPath* real, PcDriveEntry* entry) {
    real->length = 0;
    *entry = PcDriveEntry{};
    entry->directory = true;
    for (uint8_t i = 0; i < path.depth; ++i) {
        RealPath next;
        const uint16_t error = look_up(*real, path.names[i], &next, entry);
        if (error == dos_error_file_not_found || (error == 0 && !entry->directory))
            return dos_error_path_not_found;
        if (error != 0) return error;
        *real = next;
    }
    return 0;
}

uint16_t pc::look_up_name(const Name& name, RealPath* directory, RealPath* real,
                          PcDriveEntry* entry) {
    const uint16_t error = resolve_directory(name.directory, directory, entry);
    if (error != 0) return error;
    return look_up(*directory, name.last, real, entry);
}

} // namespace textscreen
