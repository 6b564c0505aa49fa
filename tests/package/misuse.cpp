// Misuses that must not compile, each at its own line with a message that
// names the reason. check_package.sh compiles each case (-DMISUSE=n) and
// looks for the error on the line marked "misuse n: <word in the message>".
#include <textscreen/console.h>
#include <textscreen/cp437.h>

using namespace textscreen;

void misuse() {
#if MISUSE == 1
    console_write("pi=", 3.14); // misuse 1: ConsoleWritable
#elif MISUSE == 2
    int n = 0;
    console_write_line(&n); // misuse 2: ConsoleWritable
#elif MISUSE == 3
    console_write(u8"╔"); // misuse 3: ConsoleWritable
#elif MISUSE == 4
    constexpr auto euro = cp437("5 €"); // misuse 4: no_such_character_in_code_page_437
    console_write(euro);
#elif MISUSE == 5
    constexpr auto bytes = cp437("\xC9\xCD"); // misuse 5: text_is_not_utf8
    console_write(bytes);
#elif MISUSE == 6
    constexpr auto long_title = cp437( // misuse 6: text_is_longer_than_255_characters
        "════════════════════════════════════════════════════════════════════════════════"
        "════════════════════════════════════════════════════════════════════════════════"
        "════════════════════════════════════════════════════════════════════════════════"
        "════════════════");
    console_write(long_title);
#elif MISUSE == 7
    constexpr auto overlong = cp437("\xC1\x81"); // misuse 7: text_is_not_utf8
    console_write(overlong);
#endif
}
