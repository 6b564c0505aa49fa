// The console's write statements and the formatting of their items; the
// characters go out by the console's rules (console.h).
//
// Write statements: console_write(items...) writes its items one after the
// other and then ends the statement (the cursor follows, a Ctrl-Break is
// serviced); console_write_line writes CR LF after its items. An item is
//   - a character: char, written as its code page 437 byte;
//   - a number: any integer type, signed or unsigned, 8 to 64 bits, in
//     decimal at its natural width ("-7", "65535"). int8_t and uint8_t are
//     numbers too: the library's colours, columns and keys are uint8_t, and
//     console_write(colour) writes "14". Write a byte as a character with
//     static_cast<char>(byte);
//   - bool, written "true" or "false";
//   - right_aligned(number, width): the number as above, after as many
//     blanks as bring it to `width` characters (a longer one is written whole);
//   - hexadecimal(number, digits): uppercase hexadecimal digits, with leading
//     zeros to at least `digits` (1 if not given); a signed number as the
//     two's complement of its own width: hexadecimal(int16_t{-1}, 2) is FFFF;
//   - a text: a literal or other zero-terminated char pointer (a null one is
//     empty), a ShortString, a cp437("...") literal, a Text (a pointer with a
//     length), or any run of char with data() and size() (a std::string...).
// Anything else (a double, a pointer to anything but char, a u8"" literal,
// which needs cp437()) makes the statement fail to compile, at its own line,
// because the type does not satisfy ConsoleWritable.
//     console_write("Score: ", score, " of ", uint16_t{500});
//     console_write(right_aligned(count, 6), " at ", hexadecimal(address, 4), 'h');
//     console_write_line(cp437("╔═ "), name, ' ', Text(buffer, count));
#pragma once

#include <textscreen/version.h>

#include <textscreen/short_string.h>

namespace textscreen {

namespace detail {

template <typename T> inline constexpr bool is_integer = false;
template <> inline constexpr bool is_integer<signed char> = true;
template <> inline constexpr bool is_integer<unsigned char> = true;
template <> inline constexpr bool is_integer<short> = true;
template <> inline constexpr bool is_integer<unsigned short> = true;
template <> inline constexpr bool is_integer<int> = true;
template <> inline constexpr bool is_integer<unsigned> = true;
template <> inline constexpr bool is_integer<long> = true;
template <> inline constexpr bool is_integer<unsigned long> = true;
template <> inline constexpr bool is_integer<long long> = true;
template <> inline constexpr bool is_integer<unsigned long long> = true;

struct RightAligned {
    bool negative;
    unsigned long long magnitude;
    uint8_t width;
};
struct Hexadecimal {
    unsigned long long value;
    uint8_t digits;
};

} // namespace detail

// A number of any integer type, signed or unsigned, 8 to 64 bits.
template <typename Number>
concept ConsoleInteger = detail::is_integer<Number>;

template <ConsoleInteger Number>
constexpr detail::RightAligned right_aligned(Number value, uint8_t width) {
    if constexpr (static_cast<Number>(-1) < static_cast<Number>(0)) {
        if (value < 0) return {true, 0ull - static_cast<unsigned long long>(value), width};
    }
    return {false, static_cast<unsigned long long>(value), width};
}

template <ConsoleInteger Number>
constexpr detail::Hexadecimal hexadecimal(Number value, uint8_t digits = 1) {
    // Through the unsigned type of the same width: a negative number's own bits.
    constexpr unsigned long long mask =
        sizeof(Number) >= sizeof(unsigned long long) ? ~0ull : (1ull << (8 * sizeof(Number))) - 1;
    return {static_cast<unsigned long long>(value) & mask, digits};
}

namespace detail {

// Each write item of a given type, or false.
template <typename T> inline constexpr bool is_write_item = false;
template <> inline constexpr bool is_write_item<char> = true;
template <> inline constexpr bool is_write_item<bool> = true;
template <> inline constexpr bool is_write_item<signed char> = true;
template <> inline constexpr bool is_write_item<unsigned char> = true;
template <> inline constexpr bool is_write_item<short> = true;
template <> inline constexpr bool is_write_item<unsigned short> = true;
template <> inline constexpr bool is_write_item<int> = true;
template <> inline constexpr bool is_write_item<unsigned> = true;
template <> inline constexpr bool is_write_item<long> = true;
template <> inline constexpr bool is_write_item<unsigned long> = true;
template <> inline constexpr bool is_write_item<long long> = true;
template <> inline constexpr bool is_write_item<unsigned long long> = true;
template <> inline constexpr bool is_write_item<const char*> = true;
template <> inline constexpr bool is_write_item<char*> = true;
template <size_t Size> inline constexpr bool is_write_item<char[Size]> = true;
template <uint8_t Capacity> inline constexpr bool is_write_item<ShortString<Capacity>> = true;
template <CharRange Range> inline constexpr bool is_write_item<Range> = true;
template <> inline constexpr bool is_write_item<Text> = true;
template <> inline constexpr bool is_write_item<RightAligned> = true;
template <> inline constexpr bool is_write_item<Hexadecimal> = true;

// A number as its sign and magnitude, so that every width shares one routine.
void put_number(bool negative, unsigned long long magnitude);
template <typename Integer> void put_signed(Integer value) {
    put_number(value < 0, value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value));
}

void put_item(char character);
void put_item(bool value);
void put_item(const char* text); // zero-terminated
void put_item(Text text);
void put_item(RightAligned number);
void put_item(Hexadecimal number);
inline void put_item(signed char value) {
    put_signed(value);
}
inline void put_item(short value) {
    put_signed(value);
}
inline void put_item(int value) {
    put_signed(value);
}
inline void put_item(long value) {
    put_signed(value);
}
inline void put_item(long long value) {
    put_signed(value);
}
inline void put_item(unsigned char value) {
    put_number(false, value);
}
inline void put_item(unsigned short value) {
    put_number(false, value);
}
inline void put_item(unsigned value) {
    put_number(false, value);
}
inline void put_item(unsigned long value) {
    put_number(false, value);
}
inline void put_item(unsigned long long value) {
    put_number(false, value);
}
template <uint8_t Capacity> void put_item(const ShortString<Capacity>& text) {
    put_item(Text(text));
}
template <CharRange Range> void put_item(const Range& text) {
    put_item(Text(text));
}

} // namespace detail

template <typename Item>
concept ConsoleWritable = detail::is_write_item<Item>;

void console_put_line_end(); // CR LF
void console_end_write();    // ends a write statement: cursor shown, break serviced

template <ConsoleWritable... Items> void console_write(const Items&... items) {
    (detail::put_item(items), ...);
    console_end_write();
}
template <ConsoleWritable... Items> void console_write_line(const Items&... items) {
    (detail::put_item(items), ...);
    console_put_line_end();
    console_end_write();
}

} // namespace textscreen
