// A program that does to drive C: what its arguments say, a line on the
// screen for each, for the page's drive tests and the drive's round trip:
//   show NAME        the file's first bytes: "NAME: [BYTES]" (a control
//                    character as \xNN), or its error
//   write NAME TEXT  the file made with TEXT in it: "NAME: wrote N"; a
//                    critical error is the run time's report
//   list PATTERN     what find first and next find: "NAME SIZE" each
//   free             the drive's free space: "free N KiB"
//   calls N NAME     N calls of the drive (a seek from the end of NAME
//                    each): "N calls, N us each"
//   opens N NAME     N opens and closes of NAME, each a walk through its
//                    directory's listing: "N opens, N us each"
// Ends with exit code 0.
#include <textscreen/bios.h>
#include <textscreen/screen_program.h>

using namespace textscreen;

namespace {

// The argument's text with a zero after it, as DOS takes a name.
struct Name {
    char text[256];
    uint16_t length;
};

Name argument(uint8_t index) {
    const String255 given = program_argument(index);
    Name name{};
    for (uint16_t i = 0; i < given.length; ++i) name.text[i] = given.text[i];
    name.length = given.length;
    return name;
}

FarAddress name_at(const Name& name) {
    return service_data(name.text, static_cast<uint16_t>(name.length + 1));
}

bool failed(const ServiceRegisters& regs, const Name& name) {
    if ((regs.flags & carry_flag) == 0) return false;
    console_write_line(Text(name.text, name.length), ": error ", regs.ax);
    return true;
}

void show(const Name& name) {
    ServiceRegisters regs{};
    dos_open_file(&regs, name_at(name), open_read);
    if (failed(regs, name)) return;
    const uint16_t handle = regs.ax;
    char bytes[70];
    const FarAddress where = service_data(bytes, sizeof bytes);
    dos_read_file(&regs, handle, where, sizeof bytes);
    const uint16_t count = (regs.flags & carry_flag) != 0 ? 0 : regs.ax;
    service_result(bytes, where, count);
    dos_close_file(&regs, handle);
    console_write(Text(name.text, name.length), ": [");
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F)
            console_write("\\x", hexadecimal(byte, 2));
        else
            console_write(static_cast<char>(byte));
    }
    console_write_line("]");
}

void write(const Name& name, const Name& text) {
    ServiceRegisters regs{};
    dos_create_file(&regs, name_at(name));
    check_io_result();
    if (failed(regs, name)) return;
    const uint16_t handle = regs.ax;
    dos_write_file(&regs, handle, service_data(text.text, text.length), text.length);
    check_io_result();
    const uint16_t written = (regs.flags & carry_flag) != 0 ? 0 : regs.ax;
    dos_close_file(&regs, handle);
    console_write_line(Text(name.text, name.length), ": wrote ", written);
}

void list(const Name& pattern) {
    const FarAddress dta = dos_get_dta();
    ServiceRegisters regs{};
    dos_find_first(&regs, name_at(pattern), 0);
    while ((regs.flags & carry_flag) == 0) {
        uint8_t found[dta_bytes];
        service_result(found, dta, sizeof found);
        const char* const name = reinterpret_cast<const char*>(found + dta_name);
        const uint32_t size = found[dta_size] | found[dta_size + 1] << 8 |
                              static_cast<uint32_t>(found[dta_size + 2] | found[dta_size + 3] << 8)
                                  << 16;
        console_write_line(name, ' ', size);
        dos_find_next(&regs);
    }
}

void free_space() {
    ServiceRegisters regs{};
    dos_free_space(&regs, 0);
    console_write_line("free ", static_cast<uint32_t>(regs.ax) * regs.bx * regs.cx / 1024, " KiB");
}

void calls(uint32_t count, const Name& name) {
    ServiceRegisters regs{};
    dos_open_file(&regs, name_at(name), open_read);
    if (failed(regs, name)) return;
    const uint16_t handle = regs.ax;
    const uint32_t start = elapsed_milliseconds();
    for (uint32_t i = 0; i < count; ++i) dos_seek_file(&regs, handle, seek_from_end, 0);
    const uint32_t spent = elapsed_milliseconds() - start;
    dos_close_file(&regs, handle);
    console_write_line(count, " calls, ", count == 0 ? 0 : spent * 1000 / count, " us each");
}

void opens(uint32_t count, const Name& name) {
    ServiceRegisters regs{};
    const uint32_t start = elapsed_milliseconds();
    for (uint32_t i = 0; i < count; ++i) {
        dos_open_file(&regs, name_at(name), open_read);
        if (failed(regs, name)) return;
        dos_close_file(&regs, regs.ax);
    }
    const uint32_t spent = elapsed_milliseconds() - start;
    console_write_line(count, " opens, ", count == 0 ? 0 : spent * 1000 / count, " us each");
}

uint32_t number(const Name& text) {
    uint32_t value = 0;
    for (uint16_t i = 0; i < text.length && text.text[i] >= '0' && text.text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint32_t>(text.text[i] - '0');
    return value < 100000 ? value : 100000;
}

bool is(const Name& word, const char* command) {
    uint16_t i = 0;
    for (; command[i] != 0; ++i)
        if (i >= word.length || word.text[i] != command[i]) return false;
    return i == word.length;
}

void drive_files() {
    const uint8_t count = program_argument_count();
    for (uint8_t i = 1; i <= count;) {
        const Name command = argument(i++);
        if (is(command, "show") && i <= count) {
            show(argument(i++));
        } else if (is(command, "write") && i + 1 <= count) {
            write(argument(i), argument(static_cast<uint8_t>(i + 1)));
            i = static_cast<uint8_t>(i + 2);
        } else if (is(command, "list") && i <= count) {
            list(argument(i++));
        } else if (is(command, "free")) {
            free_space();
        } else if ((is(command, "calls") || is(command, "opens")) && i + 1 <= count) {
            (is(command, "calls") ? calls : opens)(number(argument(i)),
                                                   argument(static_cast<uint8_t>(i + 1)));
            i = static_cast<uint8_t>(i + 2);
        } else {
            console_write_line("no command: ", Text(command.text, command.length));
        }
    }
}

} // namespace

SCREEN_PROGRAM_MAIN(drive_files)
