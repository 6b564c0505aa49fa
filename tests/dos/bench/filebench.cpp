// FILEBNCH MODE COUNT: copies C:\INPUT.TXT to C:\OUTPUT.TXT COUNT times, from
// a timer tick edge, and writes "bytes ticks" (bytes read, BIOS ticks taken)
// to standard output, for the files benchmark on DOS. MODE: LINES (the run
// time's text files, line by line, the records' own buffers), BIG (the same
// through 4 KiB buffers given), BLOCKS (the run time's files of bytes, 4 KiB
// at a time) or BARE (4 KiB at a time through INT 21h alone, no run time in
// the way: the floor).
#include "../tools/tool.h"
#include "files.h"
#include "program_main.h"
#include "runtime.h"

namespace {

constexpr uint16_t block_bytes = 4096;

char tail[32];
char line[32];
uint8_t block[block_bytes];
uint8_t in_buffer[block_bytes];
uint8_t out_buffer[block_bytes];
TextFile text_in, text_out;
File data_in, data_out;

uint16_t bios_ticks() {
    return dos_timer_ticks;
}

bool same(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

uint32_t copy_lines(bool big) {
    text_assign(text_in, "INPUT.TXT");
    text_assign(text_out, "OUTPUT.TXT");
    if (big) {
        text_set_buffer(text_in, in_buffer, sizeof in_buffer);
        text_set_buffer(text_out, out_buffer, sizeof out_buffer);
    }
    text_open_read(text_in);
    text_create(text_out);
    uint32_t bytes = 0;
    String255 text;
    while (!text_end_of_file(text_in)) {
        text_read_line(text_in, text);
        text_write_line(text_out, text);
        bytes += text.length + 2u;
    }
    text_close(text_in);
    text_close(text_out);
    return bytes;
}

uint32_t copy_blocks() {
    file_assign(data_in, "INPUT.TXT");
    file_assign(data_out, "OUTPUT.TXT");
    file_open(data_in, open_read);
    file_create(data_out);
    uint32_t bytes = 0;
    for (size_t got = block_bytes; got == block_bytes;) {
        file_read(data_in, block, block_bytes, &got);
        file_write(data_out, block, got);
        bytes += static_cast<uint32_t>(got);
    }
    file_close(data_in);
    file_close(data_out);
    return bytes;
}

uint32_t copy_bare() {
    static const char input[] = "INPUT.TXT", output[] = "OUTPUT.TXT";
    ServiceRegisters regs{};
    dos_open_file<tool::dos_call>(&regs, service_data(input, sizeof input), open_read);
    const uint16_t in = regs.ax;
    dos_create_file<tool::dos_call>(&regs, service_data(output, sizeof output));
    const uint16_t out = regs.ax;
    uint32_t bytes = 0;
    for (uint16_t got = block_bytes; got == block_bytes;) {
        dos_read_file<tool::dos_call>(&regs, in, service_data(block, 0), block_bytes);
        got = regs.ax;
        dos_write_file<tool::dos_call>(&regs, out, service_data(block, got), got);
        bytes += got;
    }
    dos_close_file<tool::dos_call>(&regs, in);
    dos_close_file<tool::dos_call>(&regs, out);
    return bytes;
}

void file_bench() {
    runtime_startup();
    tool::read_command_tail(tail, sizeof tail);
    char* cursor = tail;
    const char* mode = tool::next_word(cursor);
    const uint16_t count = tool::parse_number(tool::next_word(cursor), 10);
    const uint16_t before = bios_ticks();
    while (bios_ticks() == before) {
    }
    const uint16_t start = bios_ticks();
    uint32_t bytes = 0;
    for (uint16_t i = 0; i < count; ++i)
        bytes += same(mode, "LINES")    ? copy_lines(false)
                 : same(mode, "BIG")    ? copy_lines(true)
                 : same(mode, "BLOCKS") ? copy_blocks()
                                        : copy_bare();
    const uint16_t ticks = static_cast<uint16_t>(bios_ticks() - start);
    check_io_result();
    char* end = tool::put_decimal(line, bytes);
    *end++ = ' ';
    end = tool::put_decimal(end, ticks);
    *end++ = '\r';
    *end++ = '\n';
    ServiceRegisters regs{};
    const uint16_t length = static_cast<uint16_t>(end - line);
    dos_write_file(&regs, handle_standard_output, service_data(line, length), length);
    halt_program(0);
}

} // namespace

PROGRAM_MAIN(file_bench)
