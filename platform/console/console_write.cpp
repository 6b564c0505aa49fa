// The write statements' items as characters (console_write.h): numbers in
// decimal and hexadecimal, truth values and texts, each character through
// the console's put_item(char), which console.cpp defines.
#include <textscreen/console_write.h>

namespace textscreen {

using namespace detail;

void detail::put_item(bool value) {
    // Both literals decay to const char*, so this picks the text overload below and does not call
    // itself again.
    put_item(value ? "true" : "false");
}

namespace {

// Digits by subtracting powers of ten: no 64-bit division, which a DOS build
// would have to call a library for. Blanks first up to `width` characters.
void put_decimal(bool negative, unsigned long long magnitude, uint8_t width) {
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
    // Stopping at the power 1 leaves zero one digit. For 305, first ends at 17 (the hundreds), so
    // count - first gives three digits.
    size_t first = 0;
    while (powers[first] > magnitude && powers[first] > 1) ++first;
    // The sign counts towards the width: -305 in width 6 has length 4 and gets two blanks. A
    // number longer than its width goes out whole.
    for (size_t length = count - first + (negative ? 1 : 0); length < width; ++length)
        put_item(' ');
    if (negative) put_item('-');
    for (size_t i = first; i < count; ++i) {
        uint8_t digit = '0';
        // What is left is below ten times this power, so at most nine rounds run. 305 gives '3'
        // and leaves 5, then '0' for the tens, then '5'.
        while (magnitude >= powers[i]) {
            magnitude -= powers[i];
            ++digit;
        }
        put_item(static_cast<char>(digit));
    }
}

} // namespace

// Width 0 means no blanks are put in front.
void detail::put_number(bool negative, unsigned long long magnitude) {
    put_decimal(negative, magnitude, 0);
}

void detail::put_item(RightAligned number) {
    put_decimal(number.negative, number.magnitude, number.width);
}

void detail::put_item(Hexadecimal number) {
    // Starting at 1 makes zero print one digit; testing against 16 first keeps the shift at 60
    // bits or less.
    int digits = 1;
    while (digits < 16 && (number.value >> (4 * digits)) != 0) ++digits;
    // number.digits is a minimum: 0x1A3 with 4 gives 01A3, with 2 still 1A3.
    for (int zeros = digits; zeros < number.digits; ++zeros) put_item('0');
    // Highest digit first: three digits use the shifts 8, 4 and 0.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        const uint8_t digit = static_cast<uint8_t>((number.value >> shift) & 0x0F);
        put_item(static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
}

// A null text writes nothing.
void detail::put_item(const char* text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) put_item(*text);
}

// The length alone ends the text, so a zero byte inside it is put out like the others.
void detail::put_item(Text text) {
    for (size_t i = 0; i < text.length; ++i) put_item(static_cast<char>(text.bytes[i]));
}

} // namespace textscreen
