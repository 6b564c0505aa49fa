// A program that answers every key at once: its character written at the
// cursor (Enter starts a new line, Ctrl-G rings the bell), an extended key
// as <scan code in hexadecimal>; Escape ends it with exit code 0. The page's
// tests type and paste into it, and the latency benchmark times its answers.
#include <textscreen/console.h>
#include <textscreen/keys.h>
#include <textscreen/screen_program.h>

using namespace textscreen;

void echo_keys_program() {
    console_clear_window();
    for (;;) {
        const uint8_t key = console_wait_key();
        if (key == key_escape) return;
        if (key == key_extended)
            console_write('<', hexadecimal(console_wait_key(), 2), '>');
        else if (key == key_enter)
            console_write_line();
        else
            console_write(static_cast<char>(key));
    }
}

SCREEN_PROGRAM_MAIN(echo_keys_program)
