#include <textscreen/exit_report.h>

#include "screen_internal.h"
#include <textscreen/bios.h>
#include <textscreen/console.h>
#include <textscreen/frame.h>
#include <textscreen/screen_unit.h>

namespace textscreen {

using namespace detail;

String255 exit_message;
ExitHook detail::saved_exit_hook;

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Each class text starts with BEL: writing it sounds the bell.
constexpr auto dos_error_text = short_text("\aDOS Error ");
constexpr auto io_error_text = short_text("\aI/O Error ");
constexpr auto critical_error_text = short_text("\aCritical Error ");
constexpr auto fatal_error_text = short_text("\aFatal Error ");

void open_report_box(const uint8_t* title, uint8_t title_length) {
    console_clear_window();
    assign(frame_chars, "\xC9\xCD\xBB\xC8\xBC\xBA"); // ╔═╗╚╝║
    draw_frame(1, 1, 61, 6);
    centre_title(title, title_length, 1);
    console_set_window(11, 11, 69, 14);
}

template <uint8_t Capacity> void write_class_text(const ShortString<Capacity>& text) {
    console_write(text);
    check_io_result();
}

void show_halt_report() {
    constexpr auto title = short_text(" Program Halted ");
    console_set_window(10, 10, 70, 15);
    console_set_foreground(15);
    console_set_background(1);
    open_report_box(title.text, title.length);
    console_write_line("Exit Code = ", exit_code);
    check_io_result();
}

void show_error_report() {
    constexpr auto title = short_text(" ERROR ");
    console_set_window(10, 10, 70, 15);
    set_colours(15, 4);
    open_report_box(title.text, title.length);
    const ShortString<4> segment = hex_word(fault_address.segment);
    const ShortString<4> offset = hex_word(fault_address.offset);
    fault_address = FarAddress{0, 0};
    if (exit_code >= 1 && exit_code <= 99)
        write_class_text(dos_error_text);
    else if (exit_code >= 100 && exit_code <= 149)
        write_class_text(io_error_text);
    else if (exit_code >= 150 && exit_code <= 199)
        write_class_text(critical_error_text);
    else if (exit_code >= 200 && exit_code <= 255)
        write_class_text(fatal_error_text);
    console_write_line(exit_code, " at ", segment, ':', offset);
    check_io_result();
    console_write("Press a key...");
    check_io_result();
    console_wait_key();
}

} // namespace

ShortString<4> detail::hex_word(uint16_t value) {
    ShortString<4> result{};
    const uint16_t divisors[] = {4096, 256, 16, 1};
    for (uint16_t divisor : divisors) {
        const uint16_t digit = static_cast<uint16_t>(value / divisor);
        value = static_cast<uint16_t>(value % divisor);
        result.text[result.length++] = static_cast<uint8_t>(hex_digits[digit]);
    }
    return result;
}

void detail::show_exit_report() {
    if (exit_code == 0) return;
    if (is_null(fault_address))
        show_halt_report();
    else
        show_error_report();
}

void detail::on_program_exit() {
    exit_hook = saved_exit_hook; // first: a failure below cannot enter this hook again
    show_exit_report();
    if (exit_message.length != 0) {
        console_write_line(exit_message);
        check_io_result();
    }
    dos_set_break_checking(&service_regs, saved_break_state);
    console_set_window(1, 1, 80, 25);
}

} // namespace textscreen
