// A number in decimal for the test programs and the DOS tools, which run
// without a C library.
#pragma once

#include <stdint.h>

// Appends `value` in decimal at `at`; returns the end.
inline char* put_decimal(char* at, uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *at++ = digits[--count];
    return at;
}
