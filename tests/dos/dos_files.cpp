// DOS's file services through INT 21h, each call's outcome a line of
// C:\LOG.TXT: drives and directories, files created, written, read, sought
// and truncated, attributes and times, find first and next, renames and
// deletes, the devices and the five handles every program starts with, and
// a table of hostile names. The lines say only what DOS decides (error
// codes, handles, positions, bytes, names found), nothing a machine picks
// for itself (times it was not given, free space), so that the same log
// comes from every machine. Standard input holds "hi" and Enter, typed ahead.
#include "bios.h"
#include "decimal.h"
#include "programs.h"
#include "runtime.h"

namespace {

uint16_t length_of(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// A name where DOS finds it, with its terminating zero.
FarAddress name_at(const char* name) {
    return service_data(name, static_cast<uint16_t>(length_of(name) + 1));
}

// The log: a line is built up, then written through DOS as it ends.
struct Log {
    uint16_t handle;
    char text[480];
    uint16_t length;
};
Log log;

void put_char(char c) {
    if (log.length < sizeof log.text - 2) log.text[log.length++] = c;
}

void put(const char* text) {
    for (; *text != 0; ++text) put_char(*text);
}

void put_hex(uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        put_char("0123456789ABCDEF"[(value >> shift) & 0x0F]);
}

void put_decimal(uint32_t value) {
    char digits[11];
    *::put_decimal(digits, value) = 0;
    put(digits);
}

// Bytes as they are where they print, else as \xNN; at most 40 of them.
void put_bytes(const char* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count && i < 40; ++i) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            put_char(static_cast<char>(byte));
        } else if (byte == '\\') {
            put("\\\\");
        } else {
            put("\\x");
            put_hex(byte, 2);
        }
    }
    if (count > 40) put("...");
}

void end_line() {
    log.text[log.length++] = '\r';
    log.text[log.length++] = '\n';
    ServiceRegisters regs{};
    dos_write_file(&regs, log.handle, service_data(log.text, log.length), log.length);
    log.length = 0;
}

// "LABEL NAME: " then "ok" or "error N"; true when the call succeeded.
void begin(const char* label, const char* name = nullptr) {
    put(label);
    if (name != nullptr) {
        put(" ");
        put_bytes(name, length_of(name));
    }
    put(":");
}

bool outcome(const ServiceRegisters& regs) {
    if ((regs.flags & carry_flag) != 0) {
        put(" error ");
        put_decimal(regs.ax);
        return false;
    }
    put(" ok");
    return true;
}

void value(const char* what, uint32_t number, int digits) {
    put(" ");
    put(what);
    put("=");
    put_hex(number, digits);
}

// A call whose whole answer is its outcome, on a line of its own.
bool logged(const char* label, const char* name, const ServiceRegisters& regs) {
    begin(label, name);
    const bool ok = outcome(regs);
    end_line();
    return ok;
}

// Each call below logs one line whatever it answers, so that a machine
// that answers differently leaves the lines after it where they were.

// The line of a call that answers a handle: the handle, 0xFFFF for none.
uint16_t handle_line(const char* label, const char* name, const ServiceRegisters& regs) {
    begin(label, name);
    const bool ok = outcome(regs);
    if (ok) value("handle", regs.ax, 2);
    end_line();
    return ok ? regs.ax : 0xFFFF;
}

uint16_t open_file(const char* name, uint8_t mode, const char* label = "open") {
    ServiceRegisters regs{};
    dos_open_file(&regs, name_at(name), mode);
    return handle_line(label, name, regs);
}

// Opened, and closed at once if it opened: one line.
void open_and_close(const char* name, uint8_t mode, const char* label = "open") {
    ServiceRegisters regs{};
    dos_open_file(&regs, name_at(name), mode);
    begin(label, name);
    if (outcome(regs)) {
        value("handle", regs.ax, 2);
        dos_close_file(&regs, regs.ax);
        put(", closed");
    }
    end_line();
}

uint16_t create_file(const char* name, uint16_t attributes = 0, const char* label = "create") {
    ServiceRegisters regs{};
    dos_create_file(&regs, name_at(name), attributes);
    return handle_line(label, name, regs);
}

// Created, and closed at once if it was: one line.
void create_and_close(const char* name, const char* label) {
    ServiceRegisters regs{};
    dos_create_file(&regs, name_at(name));
    begin(label);
    if (outcome(regs)) {
        dos_close_file(&regs, regs.ax);
        put(", closed");
    }
    end_line();
}

void close_file(uint16_t handle, const char* label = "close") {
    ServiceRegisters regs{};
    dos_close_file(&regs, handle);
    logged(label, nullptr, regs);
}

void write_text(uint16_t handle, const char* text, const char* label = "write") {
    ServiceRegisters regs{};
    const uint16_t count = length_of(text);
    dos_write_file(&regs, handle, service_data(text, count), count);
    begin(label);
    if (outcome(regs)) value("count", regs.ax, 4);
    end_line();
}

// A file of `text`, unlogged: the state the lines after it start from,
// whatever a machine did before.
void make_file(const char* name, const char* text) {
    ServiceRegisters regs{};
    dos_set_attributes(&regs, name_at(name), 0);
    dos_create_file(&regs, name_at(name));
    if ((regs.flags & carry_flag) != 0) return;
    const uint16_t handle = regs.ax;
    dos_write_file(&regs, handle, service_data(text, length_of(text)), length_of(text));
    dos_close_file(&regs, handle);
}

void read_bytes(uint16_t handle, uint16_t count, const char* label = "read") {
    char buffer[64] = {};
    if (count > sizeof buffer) count = sizeof buffer;
    ServiceRegisters regs{};
    const FarAddress where = service_data(buffer, count);
    dos_read_file(&regs, handle, where, count);
    begin(label);
    if (outcome(regs)) {
        value("count", regs.ax, 4);
        service_result(buffer, where, regs.ax);
        put(" [");
        put_bytes(buffer, regs.ax);
        put("]");
    }
    end_line();
}

void seek(uint16_t handle, uint8_t origin, int32_t offset, const char* label = "seek") {
    ServiceRegisters regs{};
    dos_seek_file(&regs, handle, origin, offset);
    begin(label);
    if (outcome(regs)) value("position", static_cast<uint32_t>(regs.dx) << 16 | regs.ax, 8);
    end_line();
}

void device_information(uint16_t handle, const char* label = "device-information") {
    ServiceRegisters regs{};
    dos_device_information(&regs, handle);
    begin(label);
    if (outcome(regs)) value("DX", regs.dx, 4);
    end_line();
}

void attributes_of(const char* name, const char* label = "attributes") {
    ServiceRegisters regs{};
    dos_get_attributes(&regs, name_at(name));
    begin(label, name);
    if (outcome(regs)) value("CX", regs.cx, 4);
    end_line();
}

void set_attributes(const char* name, uint16_t attributes, const char* label = "set-attributes") {
    ServiceRegisters regs{};
    dos_set_attributes(&regs, name_at(name), attributes);
    begin(label, name);
    value("CX", attributes, 2);
    outcome(regs);
    end_line();
}

void current_directory(uint8_t drive, const char* label = "current-directory") {
    char path[64] = {};
    ServiceRegisters regs{};
    const FarAddress where = service_data(path, sizeof path);
    dos_current_directory(&regs, drive, where);
    begin(label);
    value("DL", drive, 2);
    if (outcome(regs)) {
        service_result(path, where, sizeof path);
        path[sizeof path - 1] = 0;
        put(" [");
        put_bytes(path, length_of(path));
        put("]");
    }
    end_line();
}

void directory_call(void (*call)(ServiceRegisters*, FarAddress), const char* label,
                    const char* name) {
    ServiceRegisters regs{};
    call(&regs, name_at(name));
    logged(label, name, regs);
}

void make_directory(const char* name) {
    directory_call(dos_make_directory<dos_service>, "mkdir", name);
}
void remove_directory(const char* name) {
    directory_call(dos_remove_directory<dos_service>, "rmdir", name);
}
void change_directory(const char* name) {
    directory_call(dos_change_directory<dos_service>, "chdir", name);
}
void delete_file(const char* name) {
    directory_call(dos_delete_file<dos_service>, "delete", name);
}

void rename_file(const char* from, const char* to) {
    ServiceRegisters regs{};
    // Two names before one call: two places.
    const FarAddress from_at = name_at(from);
    const FarAddress to_at = name_at(to);
    dos_rename_file(&regs, from_at, to_at);
    begin("rename", from);
    put(" to ");
    put_bytes(to, length_of(to));
    put(":");
    outcome(regs);
    end_line();
}

// The entries a search finds, sorted by name (machines list a directory in
// their own order): name, attribute and size each.
struct Found {
    char name[13];
    uint8_t attribute;
    uint32_t size;
    uint16_t time, date;
};

bool less(const Found& a, const Found& b) {
    for (int i = 0; i < 13; ++i) {
        if (a.name[i] != b.name[i])
            return static_cast<uint8_t>(a.name[i]) < static_cast<uint8_t>(b.name[i]);
        if (a.name[i] == 0) return false;
    }
    return false;
}

uint16_t word_at(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

Found found_in(FarAddress dta) {
    uint8_t area[dta_bytes];
    service_result(area, dta, sizeof area);
    Found entry{};
    for (int i = 0; i < 12 && area[dta_name + i] != 0; ++i)
        entry.name[i] = static_cast<char>(area[dta_name + i]);
    entry.attribute = area[dta_attribute];
    entry.time = word_at(area + dta_time);
    entry.date = word_at(area + dta_date);
    entry.size = word_at(area + dta_size) | static_cast<uint32_t>(word_at(area + dta_size + 2))
                                                << 16;
    return entry;
}

FarAddress current_dta() {
    ServiceRegisters regs{};
    dos_get_dta(&regs);
    return FarAddress{regs.es, regs.bx};
}

// The entries of a search, on the line begun: up to 16 of them, sorted, as
// NAME/attribute/size (no size for directories, whose sizes machines give
// differently).
void put_search(const char* pattern, uint16_t attributes) {
    Found entries[16];
    int count = 0;
    const FarAddress dta = current_dta();
    ServiceRegisters regs{};
    dos_find_first(&regs, name_at(pattern), attributes);
    while ((regs.flags & carry_flag) == 0) {
        if (count < 16) entries[count++] = found_in(dta);
        dos_find_next(&regs);
    }
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && less(entries[j], entries[j - 1]); --j) {
            const Found swap = entries[j];
            entries[j] = entries[j - 1];
            entries[j - 1] = swap;
        }
    put(" found ");
    put_decimal(static_cast<uint32_t>(count));
    put(", then error ");
    put_decimal(regs.ax);
    for (int i = 0; i < count; ++i) {
        put(i == 0 ? ": " : " ");
        put_bytes(entries[i].name, length_of(entries[i].name));
        put("/");
        put_hex(entries[i].attribute, 2);
        // The log's own size depends on what was logged before.
        const bool the_log = less(entries[i], Found{"LOG.TXT", 0, 0, 0, 0}) ==
                             less(Found{"LOG.TXT", 0, 0, 0, 0}, entries[i]);
        if ((entries[i].attribute & attribute_directory) == 0 && !the_log) {
            put("/");
            put_decimal(entries[i].size);
        }
    }
}

void find(const char* pattern, uint16_t attributes, const char* label = "find") {
    begin(label, pattern);
    value("CX", attributes, 2);
    put_search(pattern, attributes);
    end_line();
}

// The time and date of the first entry a search finds.
void find_time(const char* pattern, const char* label) {
    const FarAddress dta = current_dta();
    ServiceRegisters regs{};
    dos_find_first(&regs, name_at(pattern), 0);
    begin(label, pattern);
    if (outcome(regs)) {
        const Found entry = found_in(dta);
        value("time", entry.time, 4);
        value("date", entry.date, 4);
    }
    end_line();
}

void drives_and_directories() {
    ServiceRegisters regs{};
    dos_current_drive(&regs);
    begin("current-drive");
    value("AL", regs.al, 2);
    end_line();
    dos_select_drive(&regs, 5); // F:, which there is not: C: stays
    dos_current_drive(&regs);
    begin("select-drive F: then current-drive");
    value("AL", regs.al, 2);
    end_line();
    dos_select_drive(&regs, 2);
    constexpr uint8_t drives[] = {0, 3, 1, 4, 24};
    for (const uint8_t drive : drives) current_directory(drive);
    for (const uint8_t drive : drives) {
        dos_free_space(&regs, drive);
        begin("free-space");
        value("DL", drive, 2);
        put(regs.ax == 0xFFFF ? " no such drive" : " a drive");
        if (regs.ax != 0xFFFF) put(regs.cx != 0 && regs.bx <= regs.dx ? ", sizes sane" : ", odd");
        end_line();
    }
}

void files() {
    uint16_t file = create_file("TEST.TXT");
    device_information(file, "device-information new file");
    write_text(file, "Hello, DOS!\r\n");
    device_information(file, "device-information written file");
    seek(file, seek_from_current, 0);
    seek(file, seek_from_start, 7);
    read_bytes(file, 4);
    seek(file, seek_from_end, -2);
    read_bytes(file, 10);
    read_bytes(file, 10, "read at the end");
    seek(file, 3, 0, "seek origin 3");
    seek(file, seek_from_current, -100, "seek before the start");
    seek(file, seek_from_start, 0);
    seek(file, seek_from_end, 100, "seek past the end");
    write_text(file, "X", "write past the end");
    seek(file, seek_from_end, 0);
    seek(file, seek_from_start, 5);
    write_text(file, "", "write 0 bytes");
    seek(file, seek_from_end, 0, "seek to the end after truncating");
    close_file(file);
    close_file(file, "close again");

    file = open_file("test.txt", open_read, "open lower case");
    read_bytes(file, 64);
    read_bytes(file, 64, "read at the end");
    write_text(file, "no", "write to a file open for reading");
    close_file(file);
    file = open_file("TEST.TXT", open_write, "open for writing");
    read_bytes(file, 4, "read from a file open for writing");
    write_text(file, "J");
    close_file(file);
    file = open_file(".\\TEST.TXT", open_read_write, "open for both");
    read_bytes(file, 64);
    close_file(file);
    open_and_close("TEST.TXT", 3, "open with access 3");
    open_and_close("TEST.TXT", 0x40, "open sharing deny none");
    open_and_close("TEST.TXT", 0x70, "open sharing 7");
    open_and_close("TEST.TXT", 0x80, "open private");
    open_and_close("NOFILE.TXT", open_read);
    open_and_close("NODIR\\X.TXT", open_read);

    // Blocks: 4000 bytes in 40 writes, read back from the middle.
    file = create_file("BIG.DAT");
    uint8_t block[100];
    uint16_t written = 0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 100; ++i) block[i] = static_cast<uint8_t>((round * 100 + i) * 7);
        ServiceRegisters regs{};
        dos_write_file(&regs, file, service_data(block, 100), 100);
        if ((regs.flags & carry_flag) == 0) written = static_cast<uint16_t>(written + regs.ax);
    }
    begin("write 40 blocks of 100 bytes");
    value("written", written, 4);
    end_line();
    close_file(file);
    file = open_file("BIG.DAT", open_read);
    seek(file, seek_from_start, 1234);
    read_bytes(file, 16);
    seek(file, seek_from_end, -3);
    read_bytes(file, 16);
    close_file(file);

    // Handles: the table holds 20, five taken from the start and one by the log.
    uint16_t handles[20];
    int opened = 0;
    uint16_t refusal = 0;
    for (int i = 0; i < 20; ++i) {
        ServiceRegisters regs{};
        dos_open_file(&regs, name_at("TEST.TXT"), open_read);
        if ((regs.flags & carry_flag) != 0) {
            refusal = regs.ax;
            break;
        }
        handles[opened++] = regs.ax;
    }
    begin("open until refused");
    put(" opened ");
    put_decimal(static_cast<uint32_t>(opened));
    put(", last handle ");
    put_decimal(opened > 0 ? handles[opened - 1] : 0);
    put(", then error ");
    put_decimal(refusal);
    end_line();
    for (int i = 0; i < opened; ++i) {
        ServiceRegisters regs{};
        dos_close_file(&regs, handles[i]);
    }
    constexpr uint16_t invalid_handles[] = {20, 99, 0xFFFF};
    for (const uint16_t handle : invalid_handles) {
        read_bytes(handle, 4, "read an invalid handle");
        write_text(handle, "x", "write an invalid handle");
        seek(handle, seek_from_start, 0, "seek an invalid handle");
        device_information(handle, "device-information of an invalid handle");
        close_file(handle, "close an invalid handle");
    }
}

void attributes_and_times() {
    attributes_of("TEST.TXT");
    set_attributes("TEST.TXT", attribute_read_only);
    attributes_of("TEST.TXT", "attributes after read-only");
    open_and_close("TEST.TXT", open_write, "open a read-only file for writing");
    open_and_close("TEST.TXT", open_read_write, "open a read-only file for both");
    open_and_close("TEST.TXT", open_read, "open a read-only file for reading");
    create_and_close("TEST.TXT", "create over a read-only file");
    delete_file("TEST.TXT"); // refused: read-only
    make_file("TEST.TXT", "Jello");
    set_attributes("TEST.TXT", attribute_read_only, "set-attributes again");
    rename_file("TEST.TXT", "RO.TXT"); // a read-only file may be renamed
    rename_file("RO.TXT", "TEST.TXT");
    set_attributes("TEST.TXT", attribute_archive);
    attributes_of("TEST.TXT", "attributes after archive");
    set_attributes("TEST.TXT", attribute_directory);
    set_attributes("TEST.TXT", attribute_volume_label);
    set_attributes("TEST.TXT", 0);
    make_file("TEST.TXT", "Jello");
    attributes_of("NOFILE.TXT");
    ServiceRegisters regs{};
    attributes_of("NODIR\\X.TXT");
    regs.ax = int21_file_attributes << 8 | 0x02;
    const FarAddress name = name_at("TEST.TXT");
    regs.ds = name.segment;
    regs.dx = name.offset;
    dos_service(&regs);
    logged("attributes function 4302h", nullptr, regs);

    // A file created read-only is open for writing all the same.
    const uint16_t read_only = create_file("RO.TXT", attribute_read_only, "create read-only");
    write_text(read_only, "ro");
    close_file(read_only);
    attributes_of("RO.TXT", "attributes of a file created read-only");
    set_attributes("RO.TXT", 0);
    delete_file("RO.TXT");

    // The time and date: set on an open file, seen after it is closed.
    uint16_t timed = open_file("TEST.TXT", open_read_write);
    dos_set_file_time(&regs, timed, dos_time(12, 34, 56), dos_date(2001, 2, 3));
    logged("set-time", nullptr, regs);
    close_file(timed);
    timed = open_file("TEST.TXT", open_read);
    dos_get_file_time(&regs, timed);
    begin("time after set-time");
    if (outcome(regs)) {
        value("time", regs.cx, 4);
        value("date", regs.dx, 4);
    }
    end_line();
    regs.ax = int21_file_time << 8 | 0x02;
    regs.bx = timed;
    dos_service(&regs);
    logged("time function 5702h", nullptr, regs);
    close_file(timed);
    regs = ServiceRegisters{};
    dos_get_file_time(&regs, timed);
    begin("time of a closed handle");
    put((regs.flags & carry_flag) != 0 ? " refused" : " answered");
    end_line();
    find_time("TEST.TXT", "find-time after set-time");
}

void directories() {
    make_directory("SUB");
    make_directory("sub");
    make_directory("NODIR\\SUB");
    make_directory("TEST.TXT");
    attributes_of("SUB", "attributes of a directory");
    open_and_close("SUB", open_read, "open a directory");
    create_and_close("SUB", "create over a directory");
    ServiceRegisters regs{};
    delete_file("SUB");
    change_directory("SUB");
    current_directory(0);
    uint16_t file = create_file("IN.TXT");
    write_text(file, "inside");
    close_file(file);
    make_directory("DEEP");
    change_directory("DEEP");
    current_directory(0);
    change_directory("..\\..");
    current_directory(0);
    change_directory("SUB\\DEEP\\");
    current_directory(0);
    change_directory("\\");
    change_directory("NOSUCH");
    change_directory("TEST.TXT");
    change_directory("C:SUB");
    current_directory(3);
    change_directory("/");
    change_directory("..");
    change_directory("\\");
    remove_directory("SUB");
    change_directory("SUB");
    remove_directory("C:\\SUB");
    remove_directory(".");
    change_directory("\\");
    remove_directory("NOSUCH");
    remove_directory("TEST.TXT");
    remove_directory("\\");

    rename_file("TEST.TXT", "SUB\\MOVED.TXT");
    file = open_file("SUB\\MOVED.TXT", open_read);
    read_bytes(file, 8);
    close_file(file);
    rename_file("SUB\\MOVED.TXT", "TEST.TXT");
    rename_file("TEST.TXT", "BIG.DAT");
    rename_file("NOFILE.TXT", "OTHER.TXT");
    rename_file("TEST.TXT", "D:OTHER.TXT");
    rename_file("TEST.TXT", "NODIR\\OTHER.TXT");
    rename_file("TEST.TXT", "TEST.TXT");
    make_file("W.TXT", "w");
    rename_file("W.TXT", "*.TXT");
    rename_file("*.TXT", "W2.TXT");
    dos_delete_file(&regs, name_at("W.TXT"));
    dos_delete_file(&regs, name_at("W2.TXT"));
    rename_file("SUB\\DEEP", "SUB\\DEEPER");
    rename_file("SUB\\DEEPER", "MOVED");
    rename_file("MOVED", "MOVED\\INSIDE");
    delete_file("SUB\\IN.TXT");
    delete_file("SUB\\IN.TXT");
    delete_file("*.DAT");
    delete_file("NODIR\\X.TXT");
}

void searches() {
    constexpr const char* names[] = {"SUB\\A1.TXT", "SUB\\A2.TXT", "SUB\\B1.DAT",
                                     "SUB\\LONGNAME.TXT"};
    for (const char* name : names) {
        const uint16_t file = create_file(name);
        write_text(file, name);
        close_file(file);
    }
    find("SUB\\*.TXT", 0);
    find("SUB\\*.*", 0);
    find("SUB\\*.*", attribute_directory, "find with directories");
    find("SUB\\*", 0);
    find("SUB\\?1.*", 0);
    find("SUB\\A*B.TXT", 0);
    find("SUB\\LONG????.T*", 0);
    find("SUB\\a1.txt", 0);
    find("SUB\\A1", 0);
    find("SUB\\*.", 0);
    find("SUB\\NOMATCH.*", 0);
    find("NODIR\\*.*", 0);
    find("*.*", attribute_directory | attribute_hidden | attribute_system, "find the root");
    find("", 0);
    find("SUB\\", 0);
    ServiceRegisters regs{};
    dos_find_next(&regs);
    logged("find-next after the end", nullptr, regs);

    // A disk transfer area of the program's own, where the PC finds one,
    // for one search: then DOS's again, as this one's place goes away.
    uint8_t area[dta_bytes] = {};
    const FarAddress dos_area = current_dta();
    const FarAddress mine = service_data(area, sizeof area);
    dos_set_dta(&regs, mine);
    dos_get_dta(&regs);
    begin("set-dta then get-dta");
    put(regs.es == mine.segment && regs.bx == mine.offset ? " the same" : " another");
    end_line();
    dos_find_first(&regs, name_at("SUB\\B1.DAT"), 0);
    begin("find into the program's area");
    if (outcome(regs)) {
        const Found entry = found_in(mine);
        put(" ");
        put_bytes(entry.name, length_of(entry.name));
        value("size", entry.size, 8);
    }
    end_line();
    dos_set_dta(&regs, dos_area);
}

void devices() {
    const char* const labels[] = {
        "device-information standard input", "device-information standard output",
        "device-information standard error", "device-information AUX", "device-information PRN"};
    for (uint16_t handle = 0; handle <= 4; ++handle) device_information(handle, labels[handle]);
    write_text(handle_standard_output, "to standard output\r\n", "write standard output");
    write_text(handle_standard_error, "to standard error\r\n", "write standard error");
    write_text(handle_printer, "to the printer\r\n", "write PRN");
    read_bytes(handle_standard_input, 16, "read standard input");
    uint16_t device = open_file("CON", open_read_write);
    device_information(device, "device-information CON");
    write_text(device, "to CON\r\n");
    close_file(device);
    device = open_file("NUL", open_read_write);
    device_information(device, "device-information NUL");
    write_text(device, "nothing");
    read_bytes(device, 8, "read NUL");
    seek(device, seek_from_end, 0);
    close_file(device);
    device = open_file("PRN", open_write);
    device_information(device, "device-information opened PRN");
    close_file(device);
    open_and_close("AUX", open_write);
    create_and_close("NUL", "create NUL");
    open_and_close("nul.txt", open_read);
    open_and_close("SUB\\NUL", open_read);
    open_and_close("NODIR\\NUL", open_read);
    attributes_of("NUL");
    delete_file("NUL");
    rename_file("SUB\\A1.TXT", "PRN");
    find("NUL", 0);
}

// Names a program may give with mischief in them: each is opened, looked
// up, changed to as a directory and (unless `create` is false) created; what
// a create made is shown by a search with the same name, then deleted.
struct Hostile {
    const char* name;
    bool create;
};
// clang-format off
constexpr Hostile hostile_names[] = {
    {"..\\..\\X", true}, {"C:\\..\\X", true}, {"\\..\\X", true}, {"..", true}, {"...", true},
    {"/etc/passwd", true}, {"\\etc\\passwd", true}, {"C:/../../etc/passwd", true},
    {"D:X", true}, {"A:X", true}, {"B:\\X", true}, {"E:X", true}, {"1:X", true}, {"C::X", true},
    {"\\\\SERVER\\SHARE\\X", true}, {"SUB\\\\X", true}, {"SUB\\..\\..\\X", true},
    {"CON", false}, {"NUL.TXT", false}, {"PRN.DAT", false},
    {"A\0B", true}, {"A\x01" "B.TXT", true}, {"\x1B[2J", true}, {"TAB\tX", true}, {"A\rB", true},
    {"ABCDEFGHI.TXT", true}, {"ABC.TEXT", true}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
    {"*", false}, {"?", true}, {"*.*", false}, {"A*B.TXT", true}, {"A?B.TXT", true},
    {"A.B.C", true}, {"X.TXT.", true}, {".\\X.TXT", true}, {"", true}, {"C:", true},
    {"\"Q\".TXT", true}, {"A<B", true}, {"A|B", true}, {"A+B", true}, {"A=B", true},
    {"A;B", true}, {"A,B", true}, {"A[B]", true}, {" LEAD", true}, {"A B.TXT", true},
    {"CAF\x82.TXT", true}, {"OUTLINK.TXT", false}, {"OUTDIR\\SECRET.TXT", true},
    {"OUTDIR", false},
};
// clang-format on

// A path of 40 directories, longer than DOS takes, and one longer than a
// DOS path can be at all.
char long_path[130];
char longer_path[300];

// One line a name: "hostile NAME: open ...; attributes ...; chdir ...; create ...".
void hostile(const char* name, bool may_create) {
    begin("hostile", name);
    ServiceRegisters regs{};
    dos_open_file(&regs, name_at(name), open_read);
    put(" open");
    if (outcome(regs)) dos_close_file(&regs, regs.ax);
    dos_get_attributes(&regs, name_at(name));
    put("; attributes");
    if (outcome(regs)) value("CX", regs.cx, 2);
    dos_change_directory(&regs, name_at(name));
    put("; chdir");
    if (outcome(regs)) dos_change_directory(&regs, name_at("\\"));
    if (may_create) {
        dos_create_file(&regs, name_at(name));
        put("; create");
        if (outcome(regs)) {
            dos_close_file(&regs, regs.ax);
            put(", then");
            put_search(name, 0);
            dos_delete_file(&regs, name_at(name));
            put(", deleted");
            outcome(regs);
        }
    }
    end_line();
}

void hostile_names_table() {
    for (const Hostile& entry : hostile_names) hostile(entry.name, entry.create);
    for (int i = 0; i < 40; ++i) {
        long_path[i * 3] = 'A';
        long_path[i * 3 + 1] = 'B';
        long_path[i * 3 + 2] = '\\';
    }
    long_path[120] = 'X';
    hostile(long_path, true);
    for (int i = 0; i < 290; ++i) longer_path[i] = i % 2 == 0 ? 'S' : '\\';
    longer_path[0] = 'S';
    hostile(longer_path, true);
    // From a directory: past the root from below it.
    change_directory("SUB");
    hostile("..\\..\\X", true);
    hostile("..\\SUB\\..\\..\\X", true);
    change_directory("\\");
}

} // namespace

void dos_files_program() {
    runtime_startup();
    ServiceRegisters regs{};
    dos_create_file(&regs, name_at("C:\\LOG.TXT"));
    if ((regs.flags & carry_flag) != 0) halt_program(1);
    log.handle = regs.ax;
    put("log handle ");
    put_decimal(log.handle);
    end_line();
    drives_and_directories();
    files();
    attributes_and_times();
    directories();
    searches();
    devices();
    hostile_names_table();
    find("*.*", attribute_directory, "find the root at the end");
    find("SUB\\*.*", attribute_directory, "find SUB at the end");
    dos_close_file(&regs, log.handle);
    halt_program(0);
}
