// The write statements' items as bytes (write_items.h): numbers in decimal
// and hexadecimal, truth values and texts, each as few runs to the sink as
// it takes.
#include <textscreen/write_items.h>

namespace textscreen {

using namespace detail;

namespace {

// Callers pass local arrays here, so the sink has to consume the bytes before it returns; a
// pointer kept for later would dangle.
void put(const WriteSink& sink, const uint8_t* bytes, size_t count) {
    sink.put(sink.context, bytes, count);
}

// `count` copies of the byte that fills `run`, in runs of its length.
void put_repeated(const WriteSink& sink, const uint8_t (&run)[16], size_t count) {
    // The strict comparison leaves 1 to 16 bytes for the last run: 40 copies go out as 16, 16 and
    // 8, and exactly 16 as a single run.
    for (; count > sizeof run; count -= sizeof run) put(sink, run, sizeof run);
    if (count != 0) put(sink, run, count);
}

constexpr uint8_t blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr uint8_t zeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0',
                               '0', '0', '0', '0', '0', '0', '0', '0'};

// Digits by subtracting powers of ten: no 64-bit division, which a DOS build
// would have to call a library for. Blanks first up to `width` characters.
void put_decimal(const WriteSink& sink, bool negative, unsigned long long magnitude,
                 uint8_t width) {
    // The table starts at the largest power of ten that fits in 64 bits, so its 20 entries cover
    // the longest magnitude.
    static constexpr unsigned long long powers[] = {10000000000000000000ull,
                                                    1000000000000000000ull,
                                                    100000000000000000ull,
                                                    10000000000000000ull,
                                                    1000000000000000ull,
                                                    100000000000000ull,
                                                    10000000000000ull,
                                                    1000000000000ull,
                                                    100000000000ull,
                                                    10000000000ull,
                                                    1000000000ull,
                                                    100000000ull,
                                                    10000000ull,
                                                    1000000ull,
                                                    100000ull,
                                                    10000ull,
                                                    1000ull,
                                                    100ull,
                                                    10ull,
                                                    1ull};
    constexpr size_t count = sizeof powers / sizeof powers[0];
    // The search stops at the power 1 even when the magnitude is 0, so zero still gives one digit.
    size_t first = 0;
    while (powers[first] > magnitude && powers[first] > 1) ++first;
    // The sign counts towards the width: -42 in width 6 has first = 18 and length 3, so three
    // blanks precede "-42". A number longer than the width is written whole, and the comparison
    // keeps the unsigned subtraction from wrapping.
    const size_t length = count - first + (negative ? 1 : 0);
    if (length < width) put_repeated(sink, blanks, width - length);
    uint8_t text[count + 1];
    size_t used = 0;
    if (negative) text[used++] = '-';
    for (size_t i = first; i < count; ++i) {
        uint8_t digit = '0';
        // What remains is below ten times this power, so at most nine subtractions are made and
        // the digit stays within '0' to '9'.
        while (magnitude >= powers[i]) {
            magnitude -= powers[i];
            ++digit;
        }
        text[used++] = digit;
    }
    put(sink, text, used);
}

} // namespace

void detail::write_item(const WriteSink& sink, char character) {
    const uint8_t byte = static_cast<uint8_t>(character);
    put(sink, &byte, 1);
}

void detail::write_item(const WriteSink& sink, bool value) {
    // Both literals decay to const char*, which picks the text overload and not this one again.
    write_item(sink, value ? "true" : "false");
}

void detail::write_number(const WriteSink& sink, bool negative, unsigned long long magnitude) {
    put_decimal(sink, negative, magnitude, 0);
}

void detail::write_item(const WriteSink& sink, RightAligned number) {
    put_decimal(sink, number.negative, number.magnitude, number.width);
}

void detail::write_item(const WriteSink& sink, Hexadecimal number) {
    // Testing digits < 16 first keeps the shift at 60 or less. Zero keeps its one digit.
    int digits = 1;
    while (digits < 16 && (number.value >> (4 * digits)) != 0) ++digits;
    // The requested digits are a minimum: 0x2F with 4 asked for gives "00" and then "2F", while a
    // longer value is not cut.
    if (digits < number.digits) put_repeated(sink, zeros, number.digits - digits);
    uint8_t text[16];
    size_t used = 0;
    // The shift is signed so that it can drop to -4 and end the loop after the lowest digit.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        const uint8_t digit = static_cast<uint8_t>((number.value >> shift) & 0x0F);
        text[used++] = static_cast<uint8_t>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    }
    put(sink, text, used);
}

void detail::write_item(const WriteSink& sink, const char* text) {
    write_item(sink, Text(text));
}

void detail::write_item(const WriteSink& sink, Text text) {
    // An empty text makes no call to the sink at all.
    if (text.length != 0) put(sink, text.bytes, text.length);
}

} // namespace textscreen
