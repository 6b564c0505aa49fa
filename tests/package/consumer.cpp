// A program of its own against the installed package. It has names of its
// own that the library also uses (exit_code, put_cell, assign); it writes
// its arguments, every kind of write item and cp437 literals in a frame, then
// halts with 42: the blue report shows the code, the exit message follows.
#include <textscreen/cp437.h>
#include <textscreen/exit_report.h>
#include <textscreen/frame.h>
#include <textscreen/screen_program.h>

#include <stdint.h>

// The program's own, in the global namespace.
int exit_code = 3;
int put_cell(int a, int b) {
    return a + b;
}
template <typename T> void assign(T& target, const T& value) {
    target = value;
}

namespace {

constexpr auto title = textscreen::cp437("╡ Hello from a consumer ╞");
constexpr auto frame_set = textscreen::cp437("┌─┐└┘│");

void body() {
    using namespace textscreen;
    set_colours(15, 2);
    console_set_window(5, 5, 75, 13);
    console_clear_window();
    assign(frame_chars, frame_set);
    draw_frame(1, 1, 71, 9);
    centre_title(title, 1);
    console_move_cursor(3, 2);
    console_write("args=", program_argument_count());
    for (uint8_t i = 1; i <= program_argument_count(); ++i)
        console_write(" <", program_argument(i), '>');
    console_move_cursor(3, 3);
    console_write(int8_t{-128}, ' ', uint8_t{255}, ' ', int16_t{-32768}, ' ', uint16_t{65535}, ' ',
                  INT32_MIN, ' ', UINT32_MAX);
    console_move_cursor(3, 4);
    console_write(-9223372036854775807LL - 1, ' ', 18446744073709551615ULL, ' ', 42L, ' ', 42UL,
                  ' ', true, ' ', 'c');
    console_move_cursor(3, 5);
    const char buffer[] = "pointer and length!";
    console_write("literal ", short_text("short "), Text(buffer, 18), ' ', cp437("√½ ▓"));
    textscreen::assign(exit_message, "consumer done");
    ::assign(::exit_code, put_cell(20, 19)); // 39
    halt_program(static_cast<int16_t>(::exit_code + 3));
}

} // namespace

SCREEN_PROGRAM_MAIN(body)
