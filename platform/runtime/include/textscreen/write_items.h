// The items of write statements and their formatting, for every statement
// that writes them: the console's (console_write.h) and the text files'
// (files.h). Each item goes out as runs of code page 437 bytes to a sink,
// the statement's destination.
//
// An item is
//   - a character: char, written as its code page 437 byte;
//   - a number: any integer type, signed or unsigned, 8 to 64 bits, in
//     decimal at its natural width ("-7", "65535"). int8_t and uint8_t are
//     numbers too: the library's colours, columns and keys are uint8_t.
//     Write a byte as a character with static_cast<char>(byte);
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
// which needs cp437()) does not satisfy WriteItem.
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
concept WriteInteger = detail::is_integer<Number>;

template <WriteInteger Number>
constexpr detail::RightAligned right_aligned(Number value, uint8_t width) {
    if constexpr (static_cast<Number>(-1) < static_cast<Number>(0)) {
        if (value < 0) return {true, 0ull - static_cast<unsigned long long>(value), width};
    }
    return {false, static_cast<unsigned long long>(value), width};
}

template <WriteInteger Number>
constexpr detail::Hexadecimal hexadecimal(Number value, uint8_t digits = 1) {
    // Through the unsigned type of the same width: a negative number's own bits.
    constexpr unsigned long long mask =
        sizeof(Number) >= sizeof(unsigned long long) ? ~0ull : (1ull << (8 * sizeof(Number))) - 1;
    return {static_cast<unsigned long long>(value) & mask, digits};
}

namespace detail {

// Each write item of a given type (every integer type), or false.
template <typename T> inline constexpr bool is_write_item = is_integer<T>;
template <> inline constexpr bool is_write_item<char> = true;
template <> inline constexpr bool is_write_item<bool> = true;
template <> inline constexpr bool is_write_item<const char*> = true;
template <> inline constexpr bool is_write_item<char*> = true;
template <size_t Size> inline constexpr bool is_write_item<char[Size]> = true;
template <uint8_t Capacity> inline constexpr bool is_write_item<ShortString<Capacity>> = true;
template <CharRange Range> inline constexpr bool is_write_item<Range> = true;
template <> inline constexpr bool is_write_item<Text> = true;
template <> inline constexpr bool is_write_item<RightAligned> = true;
template <> inline constexpr bool is_write_item<Hexadecimal> = true;

// Where a statement's bytes go: put(context, bytes, count), a run at a time.
struct WriteSink {
    void (*put)(void* context, const uint8_t* bytes, size_t count);
    void* context;
};

// A number as its sign and magnitude, so that every width shares one routine.
void write_number(const WriteSink& sink, bool negative, unsigned long long magnitude);
template <typename Integer> void write_signed(const WriteSink& sink, Integer value) {
    write_number(sink, value < 0,
                 value < 0 ? 0ull - static_cast<unsigned long long>(value)
                           : static_cast<unsigned long long>(value));
}

void write_item(const WriteSink& sink, char character);
void write_item(const WriteSink& sink, bool value);
void write_item(const WriteSink& sink, const char* text); // zero-terminated
void write_item(const WriteSink& sink, Text text);
void write_item(const WriteSink& sink, RightAligned number);
void write_item(const WriteSink& sink, Hexadecimal number);
inline void write_item(const WriteSink& sink, signed char value) {
    write_signed(sink, value);
}
inline void write_item(const WriteSink& sink, short value) {
    write_signed(sink, value);
}
inline void write_item(const WriteSink& sink, int value) {
    write_signed(sink, value);
}
inline void write_item(const WriteSink& sink, long value) {
    write_signed(sink, value);
}
inline void write_item(const WriteSink& sink, long long value) {
    write_signed(sink, value);
}
inline void write_item(const WriteSink& sink, unsigned char value) {
    write_number(sink, false, value);
}
inline void write_item(const WriteSink& sink, unsigned short value) {
    write_number(sink, false, value);
}
inline void write_item(const WriteSink& sink, unsigned value) {
    write_number(sink, false, value);
}
inline void write_item(const WriteSink& sink, unsigned long value) {
    write_number(sink, false, value);
}
inline void write_item(const WriteSink& sink, unsigned long long value) {
    write_number(sink, false, value);
}
template <uint8_t Capacity>
void write_item(const WriteSink& sink, const ShortString<Capacity>& text) {
    write_item(sink, Text(text));
}
template <CharRange Range> void write_item(const WriteSink& sink, const Range& text) {
    write_item(sink, Text(text));
}

} // namespace detail

// A type that write statements take as an item.
template <typename Item>
concept WriteItem = detail::is_write_item<Item>;

} // namespace textscreen
