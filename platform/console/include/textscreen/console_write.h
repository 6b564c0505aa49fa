// The console's write statements; the characters go out by the console's
// rules (console.h), the items formatted as write_items.h says.
//
// Write statements: console_write(items...) writes its items one after the
// other and then ends the statement (the cursor follows, a Ctrl-Break is
// serviced); console_write_line writes CR LF after its items. An item is a
// character, a number of any integer type, bool, right_aligned(number,
// width), hexadecimal(number, digits) or a text (write_items.h). Anything
// else (a double, a pointer to anything but char, a u8"" literal, which
// needs cp437()) makes the statement fail to compile, at its own line,
// because the type does not satisfy ConsoleWritable.
//     console_write("Score: ", score, " of ", uint16_t{500});
//     console_write(right_aligned(count, 6), " at ", hexadecimal(address, 4), 'h');
//     console_write_line(cp437("╔═ "), name, ' ', Text(buffer, count));
#pragma once

#include <textscreen/version.h>

#include <textscreen/short_string.h>
#include <textscreen/write_items.h>

namespace textscreen {

// The numbers right_aligned and hexadecimal take, and the console's items:
// write_items.h's, by the console's names.
template <typename Number>
concept ConsoleInteger = WriteInteger<Number>;
template <typename Item>
concept ConsoleWritable = WriteItem<Item>;

namespace detail {
// The console's output as a statement's sink: each byte by the console's rules.
extern const WriteSink console_sink;
} // namespace detail

void console_put_line_end(); // CR LF
void console_end_write();    // ends a write statement: cursor shown, break serviced

template <ConsoleWritable... Items> void console_write(const Items&... items) {
    (detail::write_item(detail::console_sink, items), ...);
    console_end_write();
}
template <ConsoleWritable... Items> void console_write_line(const Items&... items) {
    (detail::write_item(detail::console_sink, items), ...);
    console_put_line_end();
    console_end_write();
}

} // namespace textscreen
