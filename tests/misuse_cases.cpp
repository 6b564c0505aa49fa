// Programs that use the library the wrong way, one a case, for the misuse
// test: `misuse_cases CASE`. "plain..." cases are plain programs with a
// main of their own and no entry point macro; "terminal..." ones start as
// PROGRAM_MAIN starts a program, in the terminal; the others run their body
// on a headless PC, as a program under PROGRAM_MAIN runs on the terminal's,
// and end with the status the body ended with.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bios.h"
#include "console.h"
#include "exit_report.h"
#include "files.h"
#include "frame.h"
#include "heap.h"
#include "program_main.h"
#include "runs.h"
#include "runtime.h"
#include "screen_unit.h"

using namespace textscreen;

namespace {

void start_up() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
}

struct Case {
    const char* name;
    void (*body)();
};

const Case headless_cases[] = {
    {"no_start_up", [] { console_write_line("lost"); }},
    {"no_console_startup",
     [] {
         runtime_startup();
         console_write("lost");
     }},
    {"console_before_runtime", [] { console_startup(); }},
    {"screen_unit_first",
     [] {
         runtime_startup();
         screen_unit_startup();
     }},
    {"halt_without_runtime", [] { halt_program(3); }},
    {"wait_key_without_console",
     [] {
         runtime_startup();
         console_wait_key();
     }},
    {"read_without_console",
     [] {
         runtime_startup();
         console_read_number();
     }},
    {"frame_without_console",
     [] {
         runtime_startup();
         draw_frame(1, 1, 10, 5);
     }},
    {"heap_without_runtime", [] { heap_allocate(16); }},
    // With TEXTSCREEN_HEAP set by the test.
    {"heap_setting",
     [] {
         runtime_startup();
         halt_program(7);
     }},
    {"null_registers",
     [] {
         start_up();
         raise_interrupt(0x10, nullptr);
     }},
    {"window_past_screen",
     [] {
         start_up();
         window_bottom_right = ScreenPosition{255, 255};
         console_clear_window();
         console_write("clipped");
         halt_program(7);
     }},
    {"window_inside_out",
     [] {
         start_up();
         window_top_left = ScreenPosition{70, 20};
         window_bottom_right = ScreenPosition{10, 5};
         console_write_line("shrunk");
         console_clear_line_end();
         halt_program(7);
     }},
    {"length_past_capacity",
     [] {
         start_up();
         frame_chars.length = 200;
         centre_title(frame_chars, 1);
         assign(exit_message, frame_chars);
         draw_frame(1, 1, 10, 5);
         halt_program(7);
     }},
    {"null_texts",
     [] {
         start_up();
         const char* none = nullptr;
         console_write(none, Text(none, 5));
         put_characters(1, 1, Text(none, 9), 0x1E);
         centre_title(none, 1);
         assign(exit_message, none);
         halt_program(7);
     }},
    {"buffer_of_an_open_file",
     [] {
         start_up();
         static TextFile file;
         static uint8_t buffer[64];
         text_assign(file, "NUL"); // a device: no drive needed
         text_create(file);
         if (io_result != 0) halt_program(static_cast<int16_t>(io_result));
         text_set_buffer(file, buffer, sizeof buffer);
     }},
    {"read_into_null",
     [] {
         start_up();
         static File file;
         file_assign(file, "NUL");
         file_open(file, open_read);
         if (io_result != 0) halt_program(static_cast<int16_t>(io_result));
         file_read(file, nullptr, 4);
     }},
    {"cells_without_screen_unit",
     [] {
         runtime_startup();
         console_startup();
         set_cell_attribute(1, 1, 0x1E);
         put_characters(1, 2, "on the screen", 0x1E);
         halt_program(7);
     }},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const char* name = argv[1];
    if (std::strcmp(name, "plain") == 0) { // as a program with no entry point macro
        console_write("x");
        console_wait_key();
        return 0;
    }
    if (std::strcmp(name, "plain_halt") == 0) halt_program(3);
    if (std::strcmp(name, "plain_wait") == 0) wait_milliseconds(10);
    if (std::strcmp(name, "plain_key_wait") == 0) {
        bios_read_key();
        return 0;
    }
    if (std::strcmp(name, "terminal_no_console_startup") == 0) { // as PROGRAM_MAIN does
        host::keep_arguments(argc, argv);
        return host::run_in_terminal([] {
            runtime_startup();
            console_write("lost");
        });
    }
    for (const Case& c : headless_cases) {
        if (std::strcmp(name, c.name) != 0) continue;
        const host::HeadlessResult result = host::run_headless(c.body);
        if (result.signal != 0) {
            std::signal(result.signal, SIG_DFL);
            std::raise(result.signal);
        }
        if (result.stuck) return 65;
        return result.exit_code;
    }
    std::fprintf(stderr, "no such case: %s\n", name);
    return 64;
}
